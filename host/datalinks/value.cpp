/*
 * Reports, formats and files whichever alternative a value holds. The switches on the variant's
 * index depend on the order of its types in the header, so that order and the case numbers must
 * change together. Filing goes by the DataType number instead: dwgOut writes it ahead of the
 * value, and dwgIn uses it to choose what to read next.
 */
#include "host/datalinks/value.h"

#include <cmath>
#include <cstdio>

#include "host/db/dwg_filer.h"

KrValue::DataType KrValue::dataType() const noexcept {
  switch (value_.index()) {
    case 1:
      return kLong;
    case 2:
      return kInt64;
    case 3:
      return kDouble;
    case 4:
      return kString;
    default:
      return kUnknown;
  }
}

bool KrValue::get(std::int32_t& out) const noexcept {
  if (auto const* v = std::get_if<std::int32_t>(&value_)) {
    out = *v;
    return true;
  }
  return false;
}

bool KrValue::get(std::int64_t& out) const noexcept {
  if (auto const* v = std::get_if<std::int64_t>(&value_)) {
    out = *v;
    return true;
  }
  return false;
}

bool KrValue::get(double& out) const noexcept {
  if (auto const* v = std::get_if<double>(&value_)) {
    out = *v;
    return true;
  }
  return false;
}

bool KrValue::get(std::wstring& out) const {
  if (auto const* v = std::get_if<std::wstring>(&value_)) {
    out = *v;
    return true;
  }
  return false;
}

std::wstring KrValue::format() const {
  switch (value_.index()) {
    case 1:
      return std::to_wstring(std::get<std::int32_t>(value_));
    case 2:
      return std::to_wstring(std::get<std::int64_t>(value_));
    case 3: {
      double const v = std::get<double>(value_);
      // Infinities and NaN get fixed spellings here instead of those of the C library; the sign of
      // a NaN is dropped.
      if (!std::isfinite(v)) return std::isnan(v) ? L"NaN" : (v < 0 ? L"-Inf" : L"Inf");
      wchar_t text[64];
      // Fifteen digits hide binary rounding, so 0.1 + 0.2 shows as 0.3. Large values turn to
      // exponent form: 1e20 shows as 1e+20.
      std::swprintf(text, 64, L"%.15g", v);
      return text;
    }
    case 4:
      return std::get<std::wstring>(value_);
    default:
      return {};
  }
}

Korv::ErrorStatus KrValue::dwgOut(KrDbDwgFiler* filer) const {
  // The number filed is not the variant index: a 64-bit integer has index 2 but is filed as 8,
  // while a filed 2 means a double. Renumbering DataType would make data already filed read as
  // another kind.
  filer->writeInt16(static_cast<std::int16_t>(dataType()));
  switch (value_.index()) {
    case 1:
      filer->writeInt32(std::get<std::int32_t>(value_));
      break;
    case 2:
      filer->writeInt64(std::get<std::int64_t>(value_));
      break;
    case 3:
      filer->writeDouble(std::get<double>(value_));
      break;
    case 4:
      filer->writeWideString(std::get<std::wstring>(value_));
      break;
    default:
      break;
  }
  return filer->filerStatus();
}

Korv::ErrorStatus KrValue::dwgIn(KrDbDwgFiler* filer) {
  std::int16_t kind = 0;
  if (Korv::ErrorStatus const status = filer->readInt16(&kind); status != Korv::eOk) return status;
  switch (kind) {
    case kUnknown:
      value_ = std::monostate();
      return Korv::eOk;
    case kLong: {
      std::int32_t v = 0;
      Korv::ErrorStatus const status = filer->readInt32(&v);
      // The read goes into a local and is stored only on success, which is how a failed read
      // leaves the old value in place; the other kinds do the same.
      if (status == Korv::eOk) value_ = v;
      return status;
    }
    case kInt64: {
      std::int64_t v = 0;
      Korv::ErrorStatus const status = filer->readInt64(&v);
      if (status == Korv::eOk) value_ = v;
      return status;
    }
    case kDouble: {
      double v = 0;
      Korv::ErrorStatus const status = filer->readDouble(&v);
      if (status == Korv::eOk) value_ = v;
      return status;
    }
    case kString: {
      std::wstring v;
      Korv::ErrorStatus const status = filer->readWideString(&v);
      if (status == Korv::eOk) value_ = std::move(v);
      return status;
    }
    default:
      // The size of an unknown kind's value can't be known, so reading can't go on past it.
      filer->setFilerStatus(Korv::eInvalidInput);
      return Korv::eInvalidInput;
  }
}
