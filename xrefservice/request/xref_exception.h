#pragma once

// A reference operation failed. The add-in builds and throws it; the module
// defines and exports it so that both sides share one type. The code is a
// small classification of the module's own (0 to 6, named in the message).

#include "host/db/xref_status.h"
#include "host/rx/error_status.h"
#include "host/util/exceptions.h"
#include "xrefservice/export.h"

namespace Request::Exceptions {

class KRX_API XRefException : public Util::Exceptions::ApplicationException {
 public:
  enum Code : int {
    eOk = 0,
    eXrefFileInaccessible = 1,
    eXrefOperationFailed = 2,
    eXrefInvalid = 3,
    eXrefUnloaded = 4,
    eXrefUnresolved = 5,
    eXrefUnreferenced = 6,
  };

  // eOk from eOk; eXrefFileInaccessible from the host's file-access
  // statuses 71, 72 and 73; eXrefOperationFailed from any other status.
  explicit XRefException(Korv::ErrorStatus status);
  // From a reference's load state: not an xref -> eXrefInvalid, unloaded ->
  // eXrefUnloaded, unreferenced -> eXrefUnreferenced, file not found ->
  // eXrefFileInaccessible, unresolved -> eXrefUnresolved; resolved (and any
  // other value) -> eXrefOperationFailed.
  explicit XRefException(KrDb::XrefStatus status);

  // Moving copies.
  XRefException(XRefException const& other);
  XRefException(XRefException&& other);
  XRefException& operator=(XRefException const& other);
  XRefException& operator=(XRefException&& other);
  ~XRefException() override;

  int code() const noexcept { return code_; }

 protected:
  // The message: "XRefException: " and the code's name (nothing after the
  // colon for a code outside 0 to 6).
  void SayWhat();

 private:
  int code_;
};

}  // namespace Request::Exceptions
