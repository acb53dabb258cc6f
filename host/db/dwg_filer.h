#pragma once

// The host's DWG filer: the stream an object files its fields to and reads
// them back from, when the host saves it to a drawing file, copies it, or
// records it for undo. An object files the same items in the same order
// whatever the filer; what it files may depend on the filer's type.
//
// Every operation answers a Korv::ErrorStatus. A failed read leaves its out
// value as it was. The filer keeps a status of its own: the first failure of
// any of its operations, until resetFilerStatus(). Objects that ignore the
// status of single items return filerStatus() at the end, so a failure in
// the middle is still reported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/db/object_id.h"
#include "host/export.h"
#include "host/rx/error_status.h"

namespace KrDb {

// What the filer is filing for.
enum FilerType : int {
  kFileFiler = 0,  // a drawing file
  kCopyFiler = 1,  // a copy of the object in memory
  kUndoFiler = 2,  // the undo record of the object
};

}  // namespace KrDb

class KORV_HOST_API KrDbDwgFiler {
 public:
  KrDbDwgFiler() = default;
  KrDbDwgFiler(KrDbDwgFiler const&) = delete;
  KrDbDwgFiler& operator=(KrDbDwgFiler const&) = delete;
  virtual ~KrDbDwgFiler();

  virtual KrDb::FilerType filerType() const = 0;

  // The first failure since the last reset, eOk when there was none.
  Korv::ErrorStatus filerStatus() const noexcept { return status_; }
  // Records a failure. An earlier failure is kept; eOk records nothing
  // (resetFilerStatus() is the only way back to eOk).
  void setFilerStatus(Korv::ErrorStatus status) noexcept;
  void resetFilerStatus() noexcept { status_ = Korv::eOk; }

  virtual Korv::ErrorStatus writeWideString(std::wstring const& value) = 0;
  virtual Korv::ErrorStatus writeBool(bool value) = 0;
  virtual Korv::ErrorStatus writeInt16(std::int16_t value) = 0;
  virtual Korv::ErrorStatus writeInt32(std::int32_t value) = 0;
  virtual Korv::ErrorStatus writeUInt32(std::uint32_t value) = 0;
  virtual Korv::ErrorStatus writeInt64(std::int64_t value) = 0;
  virtual Korv::ErrorStatus writeDouble(double value) = 0;
  // A reference to another object (a hard pointer). In a drawing file it is
  // written as the handle of the object it names, or null when that object
  // is not saved with the drawing (erased, non-persistent, of another
  // database).
  virtual Korv::ErrorStatus writeObjectId(KrDbObjectId value) = 0;

  // Each read stores the next item in `value` and answers eOk, or answers a
  // failure and leaves `value` untouched. A null `value` is a failure
  // (eInvalidInput) that reads nothing.
  virtual Korv::ErrorStatus readWideString(std::wstring* value) = 0;
  virtual Korv::ErrorStatus readBool(bool* value) = 0;
  virtual Korv::ErrorStatus readInt16(std::int16_t* value) = 0;
  virtual Korv::ErrorStatus readInt32(std::int32_t* value) = 0;
  virtual Korv::ErrorStatus readUInt32(std::uint32_t* value) = 0;
  virtual Korv::ErrorStatus readInt64(std::int64_t* value) = 0;
  virtual Korv::ErrorStatus readDouble(double* value) = 0;
  virtual Korv::ErrorStatus readObjectId(KrDbObjectId* value) = 0;

 private:
  Korv::ErrorStatus status_ = Korv::eOk;
};

// A filer that keeps its items in memory, in the order written, each with
// its kind, as the host's copy and undo filers do (and as a test files an
// object without a drawing file). Writes append; reads go from the read
// position, which starts at the first item and is moved back there by
// rewind(). Reading past the end answers eFilerEndOfData, reading an item as
// another kind eFilerWrongItemKind; either records the failure in the filer
// status and leaves the read position and the out value as they were.
// Not copyable.
class KORV_HOST_API KrDbMemoryFiler final : public KrDbDwgFiler {
 public:
  enum class ItemKind { kWideString, kBool, kInt16, kInt32, kUInt32, kInt64, kDouble, kObjectId };

  explicit KrDbMemoryFiler(KrDb::FilerType type) noexcept : type_(type) {}

  KrDb::FilerType filerType() const override { return type_; }

  // Reads start again at the first item; the items and the filer status stay.
  void rewind() noexcept { next_ = 0; }

  std::size_t itemCount() const noexcept { return items_.size(); }
  // The kind of item `index`; throws std::out_of_range unless `index` is
  // below itemCount().
  ItemKind itemKind(std::size_t index) const;
  // Appends the first `count` items (all, when there are fewer) to `to`, as
  // they are: a record cut short, say.
  void copyItemsTo(KrDbMemoryFiler& to, std::size_t count) const;
  // The values of the object-id items, in order (what the object refers to).
  std::vector<KrDbObjectId> objectIds() const;
  // Items not yet read.
  std::size_t itemsLeft() const noexcept { return items_.size() - next_; }

  Korv::ErrorStatus writeWideString(std::wstring const& value) override;
  Korv::ErrorStatus writeBool(bool value) override;
  Korv::ErrorStatus writeInt16(std::int16_t value) override;
  Korv::ErrorStatus writeInt32(std::int32_t value) override;
  Korv::ErrorStatus writeUInt32(std::uint32_t value) override;
  Korv::ErrorStatus writeInt64(std::int64_t value) override;
  Korv::ErrorStatus writeDouble(double value) override;
  Korv::ErrorStatus writeObjectId(KrDbObjectId value) override;

  Korv::ErrorStatus readWideString(std::wstring* value) override;
  Korv::ErrorStatus readBool(bool* value) override;
  Korv::ErrorStatus readInt16(std::int16_t* value) override;
  Korv::ErrorStatus readInt32(std::int32_t* value) override;
  Korv::ErrorStatus readUInt32(std::uint32_t* value) override;
  Korv::ErrorStatus readInt64(std::int64_t* value) override;
  Korv::ErrorStatus readDouble(double* value) override;
  Korv::ErrorStatus readObjectId(KrDbObjectId* value) override;

 private:
  // The alternatives are in ItemKind's order.
  using Item = std::variant<std::wstring, bool, std::int16_t, std::int32_t, std::uint32_t, std::int64_t, double,
                            KrDbObjectId>;

  template <typename T>
  Korv::ErrorStatus Read(T* value);

  KrDb::FilerType type_;
  std::vector<Item> items_;
  std::size_t next_ = 0;
};
