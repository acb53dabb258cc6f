/*
 * Passes flat C calls on to the members of FileData and adds the null checks that a member call
 * cannot make on its own object. A function tests its pointers first and then hands the work to
 * the record, so rules such as which flags a setter also raises stay in the class. Text and date
 * getters return addresses inside the record, or of the two constants below when there is nothing
 * to point to, so their callers need no null check. Nothing is kept here between calls.
 */
#include "xrefservice/records/file_data_c_api.h"

#include <string>

using Attachment::FileData;

namespace {

// What a null record answers.
constexpr KrDbDate kZeroDate{};
// Static storage keeps this pointer good after the getter returns; a local array or string would
// be gone by then.
constexpr wchar_t kEmptyText[] = L"";

// Building a std::wstring from a null pointer is undefined, so null must be caught before the
// constructor runs.
std::wstring TextOf(wchar_t const* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

std::uint64_t AttachmentFileData_KrdbObjectId(FileData const* record) {
  return record != nullptr ? record->KrdbObjectId().value() : 0;
}

void AttachmentFileData_SetKrdbObjectId(FileData* record, KrDbObjectId id) {
  if (record != nullptr) {
    record->SetKrdbObjectId(id);
  }
}

void AttachmentFileData_SetIdentifier(FileData* record, Attachment::FileIdentifier const* identifier) {
  if (record != nullptr && identifier != nullptr) {
    record->SetIdentifier(*identifier);
  }
}

std::int32_t AttachmentFileData_GetFileType(FileData const* record) {
  return record != nullptr ? static_cast<std::int32_t>(record->FileType()) : 0;
}

void AttachmentFileData_SetFileType(FileData* record, std::int32_t type) {
  if (record != nullptr) {
    // The number is cast as it comes, with no range check here; the caller is expected to pass a
    // FileType value.
    record->SetFileType(static_cast<Attachment::FileType::Enum>(type));
  }
}

wchar_t const* AttachmentFileData_GetFullFileName(FileData const* record) {
  // This relies on FullFileName() handing out the record's own string. Were it to return a copy,
  // the pointer would dangle as soon as the function returned.
  return record != nullptr ? record->FullFileName().c_str() : kEmptyText;
}

void AttachmentFileData_SetFullFileName(FileData* record, wchar_t const* name) {
  if (record != nullptr) {
    record->SetFullFileName(TextOf(name));
  }
}

wchar_t const* AttachmentFileData_GetDisplayName(FileData const* record) {
  return record != nullptr ? record->DisplayName().c_str() : kEmptyText;
}

void AttachmentFileData_SetDisplayName(FileData* record, wchar_t const* name) {
  if (record != nullptr) {
    record->SetDisplayName(TextOf(name));
  }
}

wchar_t const* AttachmentFileData_GetFileName(FileData const* record) {
  // The name is worked out from the full name, so the record keeps the text to give c_str()
  // something lasting to point at.
  return record != nullptr ? record->CachedFileName_().c_str() : kEmptyText;
}

bool AttachmentFileData_GetLocal(FileData const* record) { return record != nullptr && record->Local(); }

void AttachmentFileData_SetLocal(FileData* record, bool local) {
  if (record != nullptr) {
    record->SetLocal(local);
  }
}

KrDbDate const* AttachmentFileData_GetLocalTime(FileData const* record) {
  // The record is tested before the optional, and the optional before it is dereferenced below;
  // dereferencing an empty one is undefined.
  if (record == nullptr || !record->GetFileDataInfo().localTime) {
    return &kZeroDate;
  }
  // This is the address of the date held inside the optional, so clearing the local time ends its
  // life.
  return &*record->GetFileDataInfo().localTime;
}

void AttachmentFileData_SetKrDbLocalTime(FileData* record, KrDbDate const* date) {
  if (record != nullptr && date != nullptr) {
    record->SetLocalTime(*date);
  }
}

void AttachmentFileData_SetLocalTime(FileData* record, std::tm const* time) {
  if (record != nullptr && time != nullptr) {
    record->SetLocalTime(*time);
  }
}

void AttachmentFileData_ClearLocalTime(FileData* record) {
  if (record != nullptr) {
    record->ClearLocalTime();
  }
}

std::int64_t AttachmentFileData_GetLocalCheckSum(FileData const* record) {
  return record != nullptr ? record->LocalCheckSum() : 0;
}

void AttachmentFileData_SetLocalCheckSum(FileData* record, std::int64_t checkSum) {
  if (record != nullptr) {
    record->SetLocalCheckSum(checkSum);
  }
}

bool AttachmentFileData_GetInMemory(FileData const* record) { return record != nullptr && record->InMemory(); }

void AttachmentFileData_SetInMemory(FileData* record, bool inMemory) {
  if (record != nullptr) {
    record->SetInMemory(inMemory);
  }
}

bool AttachmentFileData_IsModified(FileData const* record) { return record != nullptr && record->Modified(); }

void AttachmentFileData_SetModified(FileData* record, bool modified) {
  if (record != nullptr) {
    record->SetModified(modified);
  }
}

std::int32_t AttachmentFileData_GetMostRecent(FileData const* record) {
  return record != nullptr ? record->MostRecent() : 0;
}

void AttachmentFileData_SetMostRecent(FileData* record, std::int32_t mostRecent) {
  if (record != nullptr) {
    record->SetMostRecent(mostRecent);
  }
}
