#pragma once

// Opening the files of attached drawings as documents of their own, through
// the host module that does it ("KrXopen.qrx", service "KorvXopen"), loaded
// on first use. Main thread only.

#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"

namespace krdb {

// The function the host module exports under kOpenXrefFileSymbol: it opens
// the files of the references named by `ids` (block table record ids); what
// `flag` asks of it is the host module's to say.
using OpenXrefFileFunction = Korv::ErrorStatus (*)(const KrDbObjectIdArray& ids, bool flag);
inline constexpr const wchar_t* kOpenXrefModule = L"KrXopen.qrx";
inline constexpr const wchar_t* kOpenXrefService = L"KorvXopen";
inline constexpr const wchar_t* kOpenXrefFileSymbol = L"krdbOpenXrefFile";

// Status 364: the host module, the host's dynamic linker or the module's
// function is not available; nothing was opened.
inline constexpr Korv::ErrorStatus kXrefOpenerUnavailable = static_cast<Korv::ErrorStatus>(364);

// The host module's status, or kXrefOpenerUnavailable.
KRX_API Korv::ErrorStatus OpenXrefFiles(const KrDbObjectIdArray& ids, bool flag);
// eNullObjectId (16) for a null id; else OpenXrefFiles of that one id.
KRX_API Korv::ErrorStatus OpenXrefFile(const KrDbObjectId& id, bool flag);

}  // namespace krdb
