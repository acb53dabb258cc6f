/*
 * Walks a block table by driving the host's table iterator and opening the record it stands on.
 * Construction and stepping both finish in getRecord, which replaces the held record and leaves
 * the outcome in status_. The range classes make their begin and end iterators on demand and hand
 * out references to the kept objects.
 */
#include "xrefservice/references/block_table_iterator.h"

#include <limits>

#include "host/db/object.h"

namespace krdb {

using Iterator = ConstBlockTableIterator::iterator;

Iterator::iterator(const Data& data, KrDb::OpenMode mode, bool atEnd) : data_(data), mode_(mode) {
  KrDbBlockTableIterator* made = nullptr;
  status_ = data_.table != nullptr ? data_.table->newIterator(made, true, true) : Korv::eNullObjectPointer;
  // tableIterator_ stays null here, so done() is true and begin and end of such a range compare
  // equal.
  if (status_ != Korv::eOk) return;
  tableIterator_.reset(made);
  tableIterator_->start(true, data_.skipErased);
  if (!atEnd) {
    getRecord();
    return;
  }
  // The end: the host iterator run to its end. No record is opened on the
  // way: nothing of one would be kept.
  for (std::int64_t steps = 0; !tableIterator_->done() && steps < std::numeric_limits<std::int32_t>::max();
       ++steps) {
    tableIterator_->step(true, data_.skipErased);
  }
  // status_ takes whatever the host answers at the end position; equal() does not look at it
  // there, since two finished iterators match whatever their status.
  getRecord();
}

void Iterator::advance(std::int64_t n) {
  // A count of 0 or less does nothing. With two records left, counting the current one,
  // advance(100) steps twice and stops.
  for (; n >= 1 && !done(); --n) increment();
}

bool Iterator::done() const { return tableIterator_ == nullptr || tableIterator_->done(); }

void Iterator::increment() {
  if (tableIterator_ == nullptr) return;
  record_.reset();
  tableIterator_->step(true, data_.skipErased);
  getRecord();
}

void Iterator::getRecord() {
  // Let go before either early return, so that a failure never leaves the previous record behind a
  // bad status.
  record_.reset();
  KrDbObjectId id;
  status_ = tableIterator_->getRecordId(id);
  if (status_ != Korv::eOk) return;
  KrDbBlockTableRecord* opened = nullptr;
  status_ = krdbOpenObject(opened, id, mode_, data_.openErased);
  if (status_ != Korv::eOk) return;
  // The deleter closes the record rather than deleting it, and runs when the last iterator copy
  // sharing it lets go.
  record_.reset(opened, [](KrDbBlockTableRecord* record) { record->close(); });
}

bool Iterator::equal(const iterator& other) const {
  if (tableIterator_ == nullptr || other.tableIterator_ == nullptr) {
    return tableIterator_ == nullptr && other.tableIterator_ == nullptr;
  }
  bool const atEnd = tableIterator_->done();
  // Being finished is settled before status or record: a finished iterator equals another finished
  // one and differs from one still on a record.
  if (atEnd || other.tableIterator_->done()) return atEnd && other.tableIterator_->done();
  // Opened records are compared by object id. Two iterators that both failed to open are equal
  // even when they stand on different records, as neither has a record to compare.
  if (status_ == Korv::eOk) {
    return other.status_ == Korv::eOk && record_ != nullptr && other.record_ != nullptr &&
           record_->objectId() == other.record_->objectId();
  }
  return other.status_ != Korv::eOk;
}

ConstBlockTableIterator::ConstBlockTableIterator(const KrDbBlockTable& table, bool skipErased, bool openErased)
    : data_{&table, skipErased, openErased} {}

ConstBlockTableIterator::~ConstBlockTableIterator() = default;

ConstBlockTableIterator::iterator& ConstBlockTableIterator::begin() const {
  // The kept iterator goes on holding the first record after a copy has moved on, so that record
  // stays open until the range and its copies are gone or the kept iterator is itself stepped.
  if (begin_ == nullptr) begin_.reset(new iterator(data_, KrDb::kForRead, false));
  return *begin_;
}

const ConstBlockTableIterator::iterator& ConstBlockTableIterator::end() const {
  if (end_ == nullptr) end_.reset(new iterator(data_, KrDb::kForRead, true));
  return *end_;
}

MutableBlockTableIterator::MutableBlockTableIterator(const KrDbBlockTable& table, bool skipErased,
                                                     bool openErased)
    : data_{&table, skipErased, openErased} {}

MutableBlockTableIterator::~MutableBlockTableIterator() = default;

MutableBlockTableIterator::iterator& MutableBlockTableIterator::begin() const {
  // As in the const range, the kept iterator holds its first record, here open for write, which
  // can block other opens of it while the range lives.
  if (begin_ == nullptr) begin_.reset(new iterator(data_, false));
  return *begin_;
}

const MutableBlockTableIterator::iterator& MutableBlockTableIterator::end() const {
  if (end_ == nullptr) end_.reset(new iterator(data_, true));
  return *end_;
}

}  // namespace krdb
