#pragma once

// A block table as a range of records: each record is opened as the walk
// reaches it and closed when the walk moves on, so a walk holds at most the
// current record open (plus one per copy that still holds an older one).
//
//   KrDbBlockTable* table = ...;  // open for read, outlives the range
//   krdb::ConstBlockTableIterator range(*table, true, false);
//   for (auto it = range.begin(); it != range.end(); ++it) {
//     if (it.errorStatus() != Korv::eOk) continue;  // could not be opened
//     use(*it);
//   }
//
// Failures are never thrown: a record that cannot be opened leaves the
// iterator on it with errorStatus() set and no record; dereferencing such
// an iterator is not allowed. A table whose host iterator could not be
// made gives a range whose begin() equals its end().
//
// Copies of an iterator share the host's iterator and the current record:
// stepping one copy moves the others' host iterator too. So the iterators
// are single pass (every copy but one should be left alone once one
// steps); the range keeps its begin and end iterators, made on first use.
// The last holder of a record closes it; the last holder of the host's
// iterator deletes it. Main thread only.

#include <cstdint>
#include <memory>

#include <boost/iterator/iterator_facade.hpp>

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/open_mode.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"

namespace krdb {

class KRX_API ConstBlockTableIterator {
 public:
  class KRX_API iterator : public boost::iterator_facade<iterator, const KrDbBlockTableRecord,
                                                         boost::single_pass_traversal_tag,
                                                         const KrDbBlockTableRecord&, std::int64_t> {
   public:
    // The walk's settings.
    struct Data {
      const KrDbBlockTable* table = nullptr;
      bool skipErased = true;
      bool openErased = false;
    };

    // An iterator on no table: equal to every other such iterator.
    iterator() = default;

    // Steps n times, stopping early at the end.
    void advance(std::int64_t n);
    // Does nothing: the walk goes forward only.
    void decrement() noexcept {}
    // How opening the current record went; eOk on a record that is open.
    Korv::ErrorStatus errorStatus() const noexcept { return status_; }

   protected:
    iterator(const Data& data, KrDb::OpenMode mode, bool atEnd);
    KrDbBlockTableRecord* current() const noexcept { return record_.get(); }

   private:
    friend class boost::iterator_core_access;
    friend class ConstBlockTableIterator;

    const KrDbBlockTableRecord& dereference() const { return *record_; }
    void increment();
    bool equal(const iterator& other) const;
    bool done() const;
    void getRecord();

    std::shared_ptr<KrDbBlockTableRecord> record_;
    std::shared_ptr<KrDbBlockTableIterator> tableIterator_;
    Data data_;
    KrDb::OpenMode mode_ = KrDb::kForRead;
    Korv::ErrorStatus status_ = Korv::eOk;
  };

  ConstBlockTableIterator(const KrDbBlockTable& table, bool skipErased, bool openErased);
  ConstBlockTableIterator(const ConstBlockTableIterator&) = default;
  ConstBlockTableIterator(ConstBlockTableIterator&&) = default;
  ConstBlockTableIterator& operator=(const ConstBlockTableIterator&) = default;
  ConstBlockTableIterator& operator=(ConstBlockTableIterator&&) = default;
  ~ConstBlockTableIterator();

  // Made on the first call and kept. Making the end walks the whole table
  // once (without opening records).
  iterator& begin() const;
  const iterator& end() const;

 protected:
  iterator::Data data_;
  mutable std::shared_ptr<iterator> begin_;
  mutable std::shared_ptr<iterator> end_;
};

// The same walk with the records opened for write: the caller may change
// them (the table itself need only be open for read).
class KRX_API MutableBlockTableIterator {
 public:
  class KRX_API iterator : public ConstBlockTableIterator::iterator {
   public:
    iterator() = default;
    KrDbBlockTableRecord& operator*() const { return *current(); }
    KrDbBlockTableRecord* operator->() const { return current(); }

   protected:
    iterator(const Data& data, bool atEnd) : ConstBlockTableIterator::iterator(data, KrDb::kForWrite, atEnd) {}

   private:
    friend class MutableBlockTableIterator;
  };

  MutableBlockTableIterator(const KrDbBlockTable& table, bool skipErased, bool openErased);
  MutableBlockTableIterator(const MutableBlockTableIterator&) = default;
  MutableBlockTableIterator(MutableBlockTableIterator&&) = default;
  MutableBlockTableIterator& operator=(const MutableBlockTableIterator&) = default;
  MutableBlockTableIterator& operator=(MutableBlockTableIterator&&) = default;
  ~MutableBlockTableIterator();

  iterator& begin() const;
  const iterator& end() const;

 private:
  iterator::Data data_;
  mutable std::shared_ptr<iterator> begin_;
  mutable std::shared_ptr<iterator> end_;
};

}  // namespace krdb
