#pragma once

// What the Coffra add-in tells the most-recent request of the repository:
// whether it is logged in, each record's repository fields, and (when it
// has a rule of its own) how the local file compares with the repository's
// copy. The add-in implements it and passes it by pointer (null for none).
// The module never deletes one: the destructor is protected and not virtual,
// so the three operations keep the first three slots.

#include <cstdint>

#include "xrefservice/export.h"

class KrApDocument;

namespace Attachment {
class FileData;
}

namespace Request {

class KRX_API IMostRecent {
 public:
  // Logged in to the repository.
  virtual bool IsAuthenticated() const = 0;
  // Fills the record's repository fields (HaveCoffraData, Coffraed,
  // LibraryFile, CheckedOut, LatestVersion, CoffraCheckSum).
  virtual void FillCoffraFileData(KrApDocument const& document, Attachment::FileData& record) const = 0;
  // A most-recent bit set (FileData::kMostRecent...) comparing the local
  // file with the repository's copy.
  virtual std::int32_t CompareCoffraAndLocalEx(Attachment::FileData& record) const = 0;

 protected:
  IMostRecent() = default;
  IMostRecent(IMostRecent const&) = default;
  IMostRecent& operator=(IMostRecent const&) = default;
  ~IMostRecent() = default;
};

}  // namespace Request
