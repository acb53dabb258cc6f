/*
 * Reads just enough of a PDF, DWF or DWFx file to say whether it can be used and which items it
 * holds. Both readers look at a short prefix first, so an unreadable or empty file gets its own
 * cause before a library opens it. They answer with one UnderlayItems: either a failure status
 * with its cause, or the item names with itemsKnown set. A plain DWF file is the exception, as it
 * succeeds with no items and itemsKnown left at its default. A cause is a sentence without its
 * subject, to be printed after a file name.
 */
#include "host/underlays/underlay_formats.h"

#include <memory>
#include <string_view>

#include <poppler-document.h>
#include <poppler-global.h>
#include <zip.h>

#include "host/underlays/attached_file.h"
#include "host/underlays/underlay_status.h"
#include "host/util/strings.h"

namespace Korv::Underlays {
namespace {

// A one-page PDF, kept open for the life of the process: poppler sets up
// its global state when the first document opens and takes it down when
// the last one closes, which costs twenty times the reading of a small
// file. With this document open, every later file is only read.
constexpr std::string_view kResidentPdf =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// poppler writes its complaints to standard error; the host reports its own.
void PreparePoppler() {
  // A function-local static is initialised once, even with concurrent callers, so later calls cost
  // a check. The error function is replaced first, so that opening the resident document already
  // prints nothing.
  static std::unique_ptr<poppler::document> const resident = [] {
    poppler::set_debug_error_function([](std::string const&, void*) {}, nullptr);
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_raw_data(kResidentPdf.data(), static_cast<int>(kResidentPdf.size())));
  }();
  (void)resident;
}

UnderlayItems Failure(ErrorStatus status, std::wstring cause) {
  UnderlayItems result;
  result.status = status;
  result.cause = std::move(cause);
  return result;
}

// zip_discard closes an archive without writing anything back and reports no failure, which suits
// a deleter.
struct ZipCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

}  // namespace

UnderlayItems ReadPdfPages(std::string const& native, std::string const& password) {
  PreparePoppler();
  std::vector<unsigned char> head;
  if (ReadFilePrefix(native, 5, head) != eOk) return Failure(eFileUnreadable, L"cannot be read");
  if (head.empty()) return Failure(eNotThatFormat, L"is empty");
  // The one password is given as both the owner's and the user's, so either kind opens the file.
  std::unique_ptr<poppler::document> const document(poppler::document::load_from_file(native, password, password));
  if (!document) return Failure(eNotThatFormat, L"is not a PDF file, or is damaged");
  // A missing or wrong password still yields a document, only a locked one, so this is asked
  // before the pages are counted.
  if (document->is_locked()) return Failure(ePasswordNeeded, L"is protected by a password");
  int const pages = document->pages();
  if (pages <= 0) return Failure(eNotThatFormat, L"has no pages");
  UnderlayItems result;
  result.itemsKnown = true;
  for (int page = 1; page <= pages; ++page) result.items.push_back(std::to_wstring(page));
  return result;
}

UnderlayItems ReadDwfSheets(std::string const& native) {
  std::vector<unsigned char> head;
  if (ReadFilePrefix(native, 12, head) != eOk) return Failure(eFileUnreadable, L"cannot be read");
  if (head.empty()) return Failure(eNotThatFormat, L"is empty");
  if (HasDwfSignature(head.data(), head.size())) return UnderlayItems{};
  if (!HasZipSignature(head.data(), head.size())) return Failure(eNotThatFormat, L"is not a DWF or DWFx file");

  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> const archive(zip_open(native.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return Failure(eNotThatFormat, L"is not a readable DWFx package (damaged or cut short)");
  UnderlayItems result;
  result.itemsKnown = true;
  zip_int64_t const count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* const name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // An entry whose name cannot be had is passed over and does not fail the package.
    if (name == nullptr) continue;
    std::string const part = name;
    static constexpr std::string_view kPage = ".fpage";
    if (part.size() <= kPage.size() || part.compare(part.size() - kPage.size(), kPage.size(), kPage) != 0) continue;
    std::size_t const slash = part.find_last_of('/');
    std::size_t const start = slash == std::string::npos ? 0 : slash + 1;
    // "Documents/1/Pages/S-1.fpage" has 27 characters and its last slash at 17, so start is 18 and
    // the length 27 - 6 - 18 = 3: "S-1". A part such as "Pages/.fpage" leaves an empty name and is
    // dropped below.
    std::string const sheet = part.substr(start, part.size() - kPage.size() - start);
    if (!sheet.empty()) result.items.push_back(Util::MakeWideString(sheet));
  }
  if (result.items.empty()) return Failure(eNotThatFormat, L"is a zip package without sheets");
  return result;
}

}  // namespace Korv::Underlays
