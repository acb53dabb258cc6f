/*
 * Opens a zip archive held in memory and inflates its parts on request, all under one shared byte
 * budget. The constructor opens the archive, and Read then returns a part's whole content. A
 * failure is kept in status_ and message_ and makes later reads return nothing, so a caller that
 * gets nothing checks the status to tell a missing part from a failed one.
 */
#include "host/datalinks/xlsx_package.h"

#include <zip.h>

#include "host/util/strings.h"

namespace Korv::DataLinks {

XlsxPackage::XlsxPackage(std::string_view bytes, std::uint64_t unpackedBudget)
    : bytes_(bytes), budget_(unpackedBudget) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the memory with its owner: libzip reads it in place, so it must stay valid until
  // the archive is discarded.
  zip_source_t* const source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (source != nullptr) {
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // A successful open takes the source over; after a failed one it is still ours to free.
    if (zip_ == nullptr) zip_source_free(source);
  }
  if (zip_ == nullptr) {
    status_ = Korv::eDataLinkNotASpreadsheet;
    message_ = L"not a workbook package (" + Util::MakeWideString(zip_error_strerror(&error)) + L")";
  }
  zip_error_fini(&error);
}

XlsxPackage::~XlsxPackage() {
  if (zip_ != nullptr) zip_discard(zip_);
}

bool XlsxPackage::Has(std::string const& name) const {
  return zip_ != nullptr && zip_name_locate(zip_, name.c_str(), 0) >= 0;
}

std::optional<std::string> XlsxPackage::Read(std::string const& name) {
  if (zip_ == nullptr || status_ != Korv::eOk) return std::nullopt;
  zip_int64_t const index = zip_name_locate(zip_, name.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_file_t* const file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  std::wstring const part = Util::MakeWideString(name);
  if (file == nullptr) {
    status_ = Korv::eDataLinkNotASpreadsheet;
    message_ = L"the part " + part + L" cannot be read (" + Util::MakeWideString(zip_strerror(zip_)) + L")";
    return std::nullopt;
  }
  // The sizes the package states are not trusted: the inflated bytes are
  // counted as they come.
  std::string content;
  char buffer[1 << 16];
  while (true) {
    zip_int64_t const got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      status_ = Korv::eDataLinkNotASpreadsheet;
      message_ = L"the part " + part + L" is damaged (" + Util::MakeWideString(zip_file_strerror(file)) + L")";
      break;
    }
    if (got == 0) break;
    // The budget carries over from part to part: with 100000 left, a chunk of 65536 leaves 34464,
    // and a next chunk of 40000 stops the read. Comparing first keeps the unsigned subtraction
    // from wrapping.
    if (static_cast<std::uint64_t>(got) > budget_) {
      status_ = Korv::eDataLinkSourceTooLarge;
      message_ = L"the package inflates to more than the limit of its parts (at " + part + L")";
      break;
    }
    budget_ -= static_cast<std::uint64_t>(got);
    content.append(buffer, static_cast<std::size_t>(got));
  }
  zip_fclose(file);
  if (status_ != Korv::eOk) return std::nullopt;
  return content;
}

}  // namespace Korv::DataLinks
