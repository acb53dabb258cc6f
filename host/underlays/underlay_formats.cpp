#include "host/underlays/underlay_formats.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <tuple>

#include <poppler-document.h>
#include <poppler-global.h>
#include <zip.h>

#include "host/underlays/attached_file.h"
#include "host/underlays/underlay_status.h"
#include "host/util/strings.h"

namespace Korv::Underlays {
namespace {

// poppler writes its complaints to standard error; the host reports its own.
void QuietPoppler() {
  static bool const quiet = [] {
    poppler::set_debug_error_function([](std::string const&, void*) {}, nullptr);
    return true;
  }();
  (void)quiet;
}

UnderlayItems Failure(ErrorStatus status, std::wstring cause) {
  UnderlayItems result;
  result.status = status;
  result.cause = std::move(cause);
  return result;
}

struct ZipCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

// What a PDF file held when it was last read, by the file's identity and
// state: many drawings of a project show the same sheet set, and opening a
// document with poppler costs far more than looking the answer up. A file
// changed on disk has another modification or change time, and is read
// again. Bounded: the cache is emptied when it is full.
struct PdfKey {
  dev_t device;
  ino_t inode;
  off_t size;
  long long modified;
  long long changed;
  std::string password;
  bool operator<(PdfKey const& other) const {
    return std::tie(device, inode, size, modified, changed, password) <
           std::tie(other.device, other.inode, other.size, other.modified, other.changed, other.password);
  }
};

constexpr std::size_t kMaxRememberedPdfs = 4096;

std::map<PdfKey, UnderlayItems>& RememberedPdfs() {
  static std::map<PdfKey, UnderlayItems> remembered;
  return remembered;
}

long long Nanoseconds(struct timespec const& time) { return time.tv_sec * 1000000000LL + time.tv_nsec; }

UnderlayItems ReadPdfPagesFromFile(std::string const& native, std::string const& password);

}  // namespace

UnderlayItems ReadPdfPages(std::string const& native, std::string const& password) {
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadPdfPagesFromFile(native, password);
  PdfKey key{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim), password};
  auto& remembered = RememberedPdfs();
  if (auto const found = remembered.find(key); found != remembered.end()) return found->second;
  UnderlayItems result = ReadPdfPagesFromFile(native, password);
  // A file that could not be read may be readable in a moment; only what
  // the file itself says is remembered.
  if (result.status == eOk || result.status == eNotThatFormat || result.status == ePasswordNeeded) {
    if (remembered.size() >= kMaxRememberedPdfs) remembered.clear();
    remembered.emplace(std::move(key), result);
  }
  return result;
}

namespace {

UnderlayItems ReadPdfPagesFromFile(std::string const& native, std::string const& password) {
  QuietPoppler();
  std::vector<unsigned char> head;
  if (ReadFilePrefix(native, 5, head) != eOk) return Failure(eFileUnreadable, L"cannot be read");
  if (head.empty()) return Failure(eNotThatFormat, L"is empty");
  std::unique_ptr<poppler::document> const document(poppler::document::load_from_file(native, password, password));
  if (!document) return Failure(eNotThatFormat, L"is not a PDF file, or is damaged");
  if (document->is_locked()) return Failure(ePasswordNeeded, L"is protected by a password");
  int const pages = document->pages();
  if (pages <= 0) return Failure(eNotThatFormat, L"has no pages");
  UnderlayItems result;
  result.itemsKnown = true;
  for (int page = 1; page <= pages; ++page) result.items.push_back(std::to_wstring(page));
  return result;
}

}  // namespace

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
    if (name == nullptr) continue;
    std::string const part = name;
    static constexpr std::string_view kPage = ".fpage";
    if (part.size() <= kPage.size() || part.compare(part.size() - kPage.size(), kPage.size(), kPage) != 0) continue;
    std::size_t const slash = part.find_last_of('/');
    std::size_t const start = slash == std::string::npos ? 0 : slash + 1;
    std::string const sheet = part.substr(start, part.size() - kPage.size() - start);
    if (!sheet.empty()) result.items.push_back(Util::MakeWideString(sheet));
  }
  if (result.items.empty()) return Failure(eNotThatFormat, L"is a zip package without sheets");
  return result;
}

}  // namespace Korv::Underlays
