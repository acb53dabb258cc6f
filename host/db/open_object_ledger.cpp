/*
 * Keeps a process-wide set of the objects that are open and a tally of those destroyed while still
 * in it. Opened and Closed maintain the set, and Destroyed moves an object from the set to the
 * tally. The set holds only pointers, and mode and reader counts are read from the objects when a
 * description is asked for, so an object must leave the set before its memory goes.
 */
#include "host/db/open_object_ledger.h"

#include <algorithm>
#include <unordered_set>

#include "host/db/object.h"
#include "host/platform/never_destroyed.h"

namespace Korv::Db {
namespace {

// The ledger is never destroyed, so that objects a late teardown destroys
// (a session held in a static, closed by the exit handlers) are still
// counted.
std::unordered_set<KrDbObject const*>& OpenSet() {
  static Korv::Platform::NeverDestroyed<std::unordered_set<KrDbObject const*>> open;
  return *open;
}

struct AbandonedObjects {
  std::size_t count = 0;
  std::vector<std::wstring> latest;  // at most kKept descriptions
};
constexpr std::size_t kKept = 32;

AbandonedObjects& Abandoned() {
  static Korv::Platform::NeverDestroyed<AbandonedObjects> abandoned;
  return *abandoned;
}

// Two readers of an object with id 7 give "KrDbEntity 7: read x2".
std::wstring Line(OpenObjectEntry const& entry) {
  std::wstring text = entry.className + L" " + std::to_wstring(entry.id.value()) + L":";
  if (entry.forWrite) text += L" write";
  if (entry.readers > 0) text += L" read x" + std::to_wstring(entry.readers);
  if (entry.forNotify) text += L" notify";
  return text + L"\n";
}

OpenObjectEntry EntryOf(KrDbObject const* object) {
  OpenObjectEntry entry;
  entry.id = object->objectId();
  KrRxClass const* const cls = object->isA();
  entry.className = cls == nullptr ? L"?" : cls->name();
  entry.readers = object->readerCount();
  entry.forWrite = object->isWriteEnabled();
  entry.forNotify = object->isNotifyEnabled();
  return entry;
}

}  // namespace

std::size_t OpenObjectLedger::AbandonedCount() noexcept { return Abandoned().count; }

std::wstring OpenObjectLedger::DescribeAbandoned() {
  std::wstring text;
  for (std::wstring const& line : Abandoned().latest) text += line;
  return text;
}

// Must be called while the object is still whole, because EntryOf calls its virtual isA. An object
// that is not open is ignored.
void OpenObjectLedger::Destroyed(KrDbObject const* object) noexcept {
  auto const found = OpenSet().find(object);
  if (found == OpenSet().end()) return;
  OpenSet().erase(found);
  AbandonedObjects& abandoned = Abandoned();
  ++abandoned.count;
  try {
    // With 32 lines kept, the oldest makes room for the new one, while the count goes on rising.
    if (abandoned.latest.size() == kKept) abandoned.latest.erase(abandoned.latest.begin());
    abandoned.latest.push_back(Line(EntryOf(object)));
  } catch (...) {
    // The count is what matters; a description that cannot be made is left out.
  }
}

std::size_t OpenObjectLedger::OpenCount() noexcept { return OpenSet().size(); }

std::vector<OpenObjectEntry> OpenObjectLedger::OpenObjects() {
  std::vector<OpenObjectEntry> entries;
  for (KrDbObject const* const object : OpenSet()) entries.push_back(EntryOf(object));
  // The hash set has no fixed order; sorting by id keeps the text of Describe repeatable.
  std::sort(entries.begin(), entries.end(),
            [](OpenObjectEntry const& a, OpenObjectEntry const& b) { return a.id < b.id; });
  return entries;
}

std::wstring OpenObjectLedger::Describe() {
  std::wstring text;
  for (OpenObjectEntry const& entry : OpenObjects()) text += Line(entry);
  return text;
}

// Inserting an object twice changes nothing, so one with several readers counts once, and Closed
// must wait for its last close.
void OpenObjectLedger::Opened(KrDbObject const* object) { OpenSet().insert(object); }

void OpenObjectLedger::Closed(KrDbObject const* object) noexcept { OpenSet().erase(object); }

}  // namespace Korv::Db
