/*
 * Checks how the three request exceptions turn a host status, a reference state or a status text
 * into a code and a message. Tables of raw numbers cover the mappings, including values outside
 * the known range. The remaining tests check that copies keep their content and that the host
 * library's base type catches them.
 */
#include <gtest/gtest.h>

#include <string>

#include "xrefservice/request/coffra_status_exception.h"
#include "xrefservice/request/kr_reload_exception.h"
#include "xrefservice/request/xref_exception.h"
#include "host/platform/win_types.h"

namespace {

using Request::Exceptions::CoffraStatusException;
using Request::Exceptions::KrReloadException;
using Request::Exceptions::XRefException;

// The platform's 32-bit generic failure, negative as a signed value: not
// +2147500037, which is what 0x80004005 becomes in a 64-bit long.
constexpr long kGenericFailure = E_FAIL;
static_assert(kGenericFailure < 0);

TEST(RequestExceptions, XRefExceptionNamesItsCodeFromAHostStatus) {
  struct Case {
    int status;
    const char* message;
  };
  // 71 to 73 share one message. Their neighbours 70 and 74, and the negative value, fall to the
  // general failure, which fixes both ends of the range.
  const Case cases[] = {
      {0, "XRefException: eOk"},
      {71, "XRefException: eXrefFileInaccessible"},
      {72, "XRefException: eXrefFileInaccessible"},
      {73, "XRefException: eXrefFileInaccessible"},
      {74, "XRefException: eXrefOperationFailed"},
      {70, "XRefException: eXrefOperationFailed"},
      {-1, "XRefException: eXrefOperationFailed"},
  };
  for (Case const& c : cases) {
    XRefException const e(static_cast<Korv::ErrorStatus>(c.status));
    EXPECT_STREQ(e.what(), c.message) << "status " << c.status;
    EXPECT_EQ(e.ResultCode(), kGenericFailure);
  }
}

TEST(RequestExceptions, XRefExceptionNamesItsCodeFromAReferenceState) {
  struct Case {
    int state;
    int code;
    const char* message;
  };
  // The code is not the state's own number: state 0 gives code 3 and state 4 gives code 1. State 9
  // is outside the known ones and gets code 2, the same as state 1.
  const Case cases[] = {
      {0, 3, "XRefException: eXrefInvalid"},          {1, 2, "XRefException: eXrefOperationFailed"},
      {2, 4, "XRefException: eXrefUnloaded"},         {3, 6, "XRefException: eXrefUnreferenced"},
      {4, 1, "XRefException: eXrefFileInaccessible"}, {5, 5, "XRefException: eXrefUnresolved"},
      {9, 2, "XRefException: eXrefOperationFailed"},
  };
  for (Case const& c : cases) {
    XRefException const e(static_cast<KrDb::XrefStatus>(c.state));
    EXPECT_EQ(e.code(), c.code) << "state " << c.state;
    EXPECT_STREQ(e.what(), c.message) << "state " << c.state;
  }
}

TEST(RequestExceptions, CopiesKeepCodeMessageAndData) {
  XRefException const original(static_cast<Korv::ErrorStatus>(72));
  // Starts with a different status, so the assignment has to replace both code and message for the
  // checks to pass.
  XRefException copy(static_cast<Korv::ErrorStatus>(0));
  copy = original;
  XRefException const moved(std::move(copy));
  EXPECT_EQ(moved.code(), XRefException::eXrefFileInaccessible);
  EXPECT_STREQ(moved.what(), original.what());

  CoffraStatusException status(L"Checked out by \u00e9milie");
  CoffraStatusException const statusCopy(status);
  EXPECT_EQ(statusCopy.status(), L"Checked out by \u00e9milie");
  // The status stays wide text while the message is UTF-8, where U+00E9 becomes the two bytes C3
  // A9.
  EXPECT_STREQ(statusCopy.what(), "CoffraStatusException: Checked out by \xc3\xa9milie");

  KrReloadException const reload(static_cast<Korv::ErrorStatus>(2));
  KrReloadException reloadCopy(static_cast<Korv::ErrorStatus>(0));
  reloadCopy = reload;
  // The message is the same for every status, so only the error value, 2 instead of the initial 0,
  // shows that the assignment worked.
  EXPECT_EQ(reloadCopy.error(), 2);
  EXPECT_STREQ(reloadCopy.what(), "KrReloadException");

  EXPECT_EQ(statusCopy.ResultCode(), kGenericFailure);
  EXPECT_EQ(reloadCopy.ResultCode(), kGenericFailure);
  EXPECT_EQ(moved.ResultCode(), kGenericFailure);
}

TEST(RequestExceptions, CoffraStatusExceptionWithEmptyStatus) {
  // The prefix stays whole, with its colon and space, when there is no text to follow it.
  EXPECT_STREQ(CoffraStatusException(L"").what(), "CoffraStatusException: ");
}

TEST(RequestExceptions, AreCaughtAsTheHostLibrarysApplicationException) {
  try {
    throw KrReloadException(static_cast<Korv::ErrorStatus>(2));
  } catch (Util::Exceptions::ApplicationException const& e) {
    EXPECT_STREQ(e.what(), "KrReloadException");
    // Leaves the test on success; falling out of the try block without an exception reaches the
    // failure below.
    return;
  }
  ADD_FAILURE() << "not caught as ApplicationException";
}

}  // namespace
