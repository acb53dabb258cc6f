#pragma once

// A workbook package (.xlsx) opened from bytes: its parts by name, inflated
// within one budget for the whole package, so that a part that claims a
// small size and inflates without end, or many parts that each inflate a
// little, stop at the budget. Host-internal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/rx/error_status.h"

struct zip;

namespace Korv::DataLinks {

class XlsxPackage {
 public:
  // Not a zip package: status() is eDataLinkNotASpreadsheet.
  XlsxPackage(std::string_view bytes, std::uint64_t unpackedBudget);
  XlsxPackage(XlsxPackage const&) = delete;
  XlsxPackage& operator=(XlsxPackage const&) = delete;
  ~XlsxPackage();

  Korv::ErrorStatus status() const noexcept { return status_; }
  std::wstring const& message() const noexcept { return message_; }

  bool Has(std::string const& name) const;
  // The part's bytes; nothing when it is missing or fails (status() and
  // message() then say why: eDataLinkNotASpreadsheet for a damaged part,
  // eDataLinkSourceTooLarge past the budget). A missing part is no failure.
  std::optional<std::string> Read(std::string const& name);

  // The package may be rewritten: the caller's bytes were copied.
  zip* Handle() const noexcept { return zip_; }

 private:
  zip* zip_ = nullptr;
  std::string bytes_;
  std::uint64_t budget_;
  Korv::ErrorStatus status_ = Korv::eOk;
  std::wstring message_;
};

}  // namespace Korv::DataLinks
