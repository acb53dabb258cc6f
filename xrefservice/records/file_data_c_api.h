#pragma once

// Flat C functions on a file record, for callers that cannot use the class:
// AttachmentFileData_<member>. Each takes the record first and does what the
// member of the same meaning does (records/file_data.h). Strings are
// NUL-terminated wide strings.
//
// Pointers that the getters return point into the record and stay valid
// until that field of the record changes or the record is destroyed; the
// caller never frees them. GetFileName's text is kept in the record itself
// and stays valid until the next GetFileName on the same record or the
// record's destruction.
//
// A null record is not an error the C caller can be told of, so it gets the
// answers of an empty record: 0, false, empty text, the zero date; setters
// given a null record do nothing. A null identifier or date pointer makes
// its setter do nothing; a null string sets the empty string.

#include <cstdint>
#include <ctime>

#include "host/db/date.h"
#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/records/file_identifier.h"

// The id's 64-bit value.
KRX_C_API std::uint64_t AttachmentFileData_KrdbObjectId(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetKrdbObjectId(Attachment::FileData* record, KrDbObjectId id);
KRX_C_API void AttachmentFileData_SetIdentifier(Attachment::FileData* record,
                                                Attachment::FileIdentifier const* identifier);

// The stored type value (0 when unset).
KRX_C_API std::int32_t AttachmentFileData_GetFileType(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetFileType(Attachment::FileData* record, std::int32_t type);

KRX_C_API wchar_t const* AttachmentFileData_GetFullFileName(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetFullFileName(Attachment::FileData* record, wchar_t const* name);
KRX_C_API wchar_t const* AttachmentFileData_GetDisplayName(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetDisplayName(Attachment::FileData* record, wchar_t const* name);
// FileName(): the last component of the full name.
KRX_C_API wchar_t const* AttachmentFileData_GetFileName(Attachment::FileData const* record);

KRX_C_API bool AttachmentFileData_GetLocal(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetLocal(Attachment::FileData* record, bool local);
// The stored date; the zero date (a static one) when the local time is absent.
KRX_C_API KrDbDate const* AttachmentFileData_GetLocalTime(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetKrDbLocalTime(Attachment::FileData* record, KrDbDate const* date);
KRX_C_API void AttachmentFileData_SetLocalTime(Attachment::FileData* record, std::tm const* time);
KRX_C_API void AttachmentFileData_ClearLocalTime(Attachment::FileData* record);
KRX_C_API std::int64_t AttachmentFileData_GetLocalCheckSum(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetLocalCheckSum(Attachment::FileData* record, std::int64_t checkSum);

KRX_C_API bool AttachmentFileData_GetInMemory(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetInMemory(Attachment::FileData* record, bool inMemory);
KRX_C_API bool AttachmentFileData_IsModified(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetModified(Attachment::FileData* record, bool modified);

KRX_C_API std::int32_t AttachmentFileData_GetMostRecent(Attachment::FileData const* record);
KRX_C_API void AttachmentFileData_SetMostRecent(Attachment::FileData* record, std::int32_t mostRecent);
