#include "host/db/open_object_ledger.h"

#include <algorithm>
#include <unordered_set>

#include "host/db/object.h"

namespace Korv::Db {
namespace {

std::unordered_set<KrDbObject const*>& OpenSet() {
  static std::unordered_set<KrDbObject const*> open;
  return open;
}

}  // namespace

std::size_t OpenObjectLedger::OpenCount() noexcept { return OpenSet().size(); }

std::vector<OpenObjectEntry> OpenObjectLedger::OpenObjects() {
  std::vector<OpenObjectEntry> entries;
  for (KrDbObject const* const object : OpenSet()) {
    OpenObjectEntry entry;
    entry.id = object->objectId();
    KrRxClass const* const cls = object->isA();
    entry.className = cls == nullptr ? L"?" : cls->name();
    entry.readers = object->readerCount();
    entry.forWrite = object->isWriteEnabled();
    entry.forNotify = object->isNotifyEnabled();
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](OpenObjectEntry const& a, OpenObjectEntry const& b) { return a.id < b.id; });
  return entries;
}

std::wstring OpenObjectLedger::Describe() {
  std::wstring text;
  for (OpenObjectEntry const& entry : OpenObjects()) {
    text += entry.className + L" " + std::to_wstring(entry.id.value()) + L":";
    if (entry.forWrite) text += L" write";
    if (entry.readers > 0) text += L" read x" + std::to_wstring(entry.readers);
    if (entry.forNotify) text += L" notify";
    text += L"\n";
  }
  return text;
}

void OpenObjectLedger::Opened(KrDbObject const* object) { OpenSet().insert(object); }

void OpenObjectLedger::Closed(KrDbObject const* object) noexcept { OpenSet().erase(object); }

}  // namespace Korv::Db
