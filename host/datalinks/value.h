#pragma once

// A value of a table cell or of a data link's custom data: nothing, a 32-bit
// or 64-bit integer, a real or a text. The kind is part of the value: an
// integer of one width is never read as the other, so that a reader can
// tell a stored 64-bit date from any other number.

#include <cstdint>
#include <string>
#include <variant>

#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDwgFiler;

class KORV_HOST_API KrValue {
 public:
  enum DataType : int {
    kUnknown = 0,
    kLong = 1,  // 32-bit integer
    kDouble = 2,
    kString = 4,
    kInt64 = 8,
  };

  KrValue() = default;
  explicit KrValue(std::int32_t value) : value_(value) {}
  explicit KrValue(std::int64_t value) : value_(value) {}
  explicit KrValue(double value) : value_(value) {}
  explicit KrValue(std::wstring value) : value_(std::move(value)) {}
  explicit KrValue(const wchar_t* value) : value_(std::wstring(value != nullptr ? value : L"")) {}

  DataType dataType() const noexcept;
  bool isEmpty() const noexcept { return value_.index() == 0; }

  // Each get answers true and sets `out` when the value is of that kind;
  // false, `out` untouched, otherwise.
  bool get(std::int32_t& out) const noexcept;
  bool get(std::int64_t& out) const noexcept;
  bool get(double& out) const noexcept;
  bool get(std::wstring& out) const;

  // The value as a table shows it: a real with up to 15 significant digits
  // and no trailing zeros, an integer in decimal, nothing as "".
  std::wstring format() const;

  bool operator==(KrValue const& other) const { return value_ == other.value_; }

  // Filing: the kind as an int16, then the value (nothing for kUnknown).
  Korv::ErrorStatus dwgOut(KrDbDwgFiler* filer) const;
  // Leaves the value as it was when the filer fails or names an unknown kind
  // (eInvalidInput, also recorded in the filer's status).
  Korv::ErrorStatus dwgIn(KrDbDwgFiler* filer);

 private:
  std::variant<std::monostate, std::int32_t, std::int64_t, double, std::wstring> value_;
};
