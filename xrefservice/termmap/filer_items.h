#pragma once

// Filing of single items that the host's DWG filer has no one operation
// for, as the system's objects file them: a wide string, and a signed
// 64-bit value as two 32-bit items (the low half unsigned, then the high
// half signed). Reading uses the same operations as writing. Exported for
// other modules' objects.

#include <cstdint>
#include <string>

#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbDwgFiler;

namespace krdb {

// The filer's status for the write.
KRX_API Korv::ErrorStatus writeItem(KrDbDwgFiler* filer, std::wstring const& value);
// On success the string read; the argument is unchanged on failure.
KRX_API Korv::ErrorStatus readItem(KrDbDwgFiler* filer, std::wstring& value);

// The first failing status of the two halves, else the last one's.
KRX_API Korv::ErrorStatus writeItem(KrDbDwgFiler* filer, std::int64_t value);
// eOk and low | high * 2^32 when both halves were read; else the first
// failing status, and the argument is unchanged.
KRX_API Korv::ErrorStatus readItem(KrDbDwgFiler* filer, std::int64_t& value);

}  // namespace krdb
