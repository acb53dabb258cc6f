#pragma once

// A dictionary of host objects by name, the shape of the host's system
// registry and of its service dictionary. Keys are compared exactly (case
// matters) and kept in key order.
//
// The dictionary owns its entries: putting an object in hands it over, and
// destroying the dictionary destroys what it still holds. Taking an entry out
// (remove, or atPut over an existing key) hands that object back to the
// caller, who deletes it. Not copyable. Main thread only.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/rx_object.h"

class KORV_HOST_API KrRxDictionary : public KrRxObject {
  KORV_RX_DECLARE_MEMBERS(KrRxDictionary);

 public:
  KrRxDictionary() = default;
  KrRxDictionary(KrRxDictionary const&) = delete;
  KrRxDictionary& operator=(KrRxDictionary const&) = delete;
  ~KrRxDictionary() override;

  // The object under `key`, or null (also for a null key).
  KrRxObject* at(const wchar_t* key) const;
  bool has(const wchar_t* key) const { return at(key) != nullptr; }

  // Puts `object` under `key` and takes it over. Answers the object that was
  // there before, which is the caller's now, or null. A null or empty key,
  // or a null object, changes nothing and answers `object` back (still the
  // caller's), so nothing is lost or leaked silently.
  KrRxObject* atPut(const wchar_t* key, KrRxObject* object);

  // Takes the entry out and hands its object to the caller; null when there
  // is none.
  KrRxObject* remove(const wchar_t* key);

  std::size_t numEntries() const noexcept { return entries_.size(); }
  // The keys, in key order.
  std::vector<std::wstring> keys() const;

 private:
  std::map<std::wstring, std::unique_ptr<KrRxObject>> entries_;
};
