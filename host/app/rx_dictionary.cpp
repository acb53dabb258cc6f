/*
 * Keeps named objects in a sorted map of unique pointers, which own them until atPut or remove
 * releases one to the caller.
 */
#include "host/app/rx_dictionary.h"

KORV_RX_DEFINE_MEMBERS(KrRxDictionary, KrRxObject, 0, 0, Korv::Rx::Construct<KrRxDictionary>, L"")

KrRxDictionary::~KrRxDictionary() {
  // Each entry is taken out before it is destroyed, so that an object whose
  // destructor looks into the dictionary never finds itself half destroyed.
  while (!entries_.empty()) {
    // Goes in reverse key order: with keys A, B and C, C is destroyed first, while A and B can
    // still be found.
    auto last = std::prev(entries_.end());
    std::unique_ptr<KrRxObject> object = std::move(last->second);
    entries_.erase(last);
    object.reset();
  }
}

KrRxObject* KrRxDictionary::at(const wchar_t* key) const {
  if (key == nullptr) return nullptr;
  auto const found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second.get();
}

KrRxObject* KrRxDictionary::atPut(const wchar_t* key, KrRxObject* object) {
  if (key == nullptr || *key == L'\0' || object == nullptr) return object;
  std::unique_ptr<KrRxObject>& slot = entries_[key];
  // A new key has just been given an empty slot, so this is null; for a key in use, reset alone
  // would delete the old object.
  KrRxObject* const previous = slot.release();
  slot.reset(object);
  return previous;
}

KrRxObject* KrRxDictionary::remove(const wchar_t* key) {
  if (key == nullptr) return nullptr;
  auto const found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  // Released first, because erasing the entry would otherwise destroy the object with it.
  KrRxObject* const object = found->second.release();
  entries_.erase(found);
  return object;
}

std::vector<std::wstring> KrRxDictionary::keys() const {
  std::vector<std::wstring> result;
  result.reserve(entries_.size());
  for (auto const& entry : entries_) result.push_back(entry.first);
  return result;
}
