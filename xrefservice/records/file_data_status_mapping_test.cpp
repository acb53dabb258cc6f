/*
 * Checks the status mappings and the storing of local file facts with tables of inputs and
 * expected results. The tests go from the plain reference status, to a graph node with its
 * refinements, to a record whose stored status is read and rewritten. A separate test covers the
 * ActiveDwg record, which must keep its status, and the last one checks when local and the local
 * time become present, true or absent.
 */
#include "xrefservice/records/file_data_status_mapping.h"

#include <cstdint>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include "host/db/xref_graph_node.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Status = Coffra::FileDataStatus;

TEST(FileDataStatusMappingTest, FromReferenceStatus) {
  struct Case {
    KrDb::XrefStatus in;
    Status::Value out;
  };
  // The last row casts 6, which is none of the host's statuses, to reach the None that follows the
  // switch.
  Case const cases[] = {
      {KrDb::kNotAnXref, Status::NotAnXref},   {KrDb::kResolved, Status::Loaded},
      {KrDb::kUnloaded, Status::Unloaded},     {KrDb::kUnreferenced, Status::Unreferenced},
      {KrDb::kFileNotFound, Status::NotFound}, {KrDb::kUnresolved, Status::Unresolved},
      {static_cast<KrDb::XrefStatus>(6), Status::None},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Attachment::GetFileDataStatus(c.in), c.out) << c.in;
  }
}

TEST(FileDataStatusMappingTest, FromGraphNode) {
  // One node state and its expected status. The substatus is a plain int so that rows can hold any
  // number, including ones that no refinement knows.
  struct Case {
    KrDb::XrefStatus status;
    int readSubstatus;
    std::uint32_t marks;
    int notification;
    Status::Value out;
  };
  constexpr std::uint32_t kUnresolvedTree = KrDbXrefGraphNode::kInUnresolvedTree;
  // The rows with notification 3 and 5 are the neighbours of this value, 4. They must stay Loaded,
  // which shows that the test is for equality and not for a threshold.
  constexpr int kNewer = KrDbXrefGraphNode::kNotifyNewerVersionAvailable;
  // Several rows carry an input that would refine a different status, to show that each refinement
  // looks only at its own: the NotAnXref row has substatus 1, the tree mark and the newer-version
  // notice, and still comes out unchanged. Substatus 76 sits between 72-75 and 77 and must match
  // neither group.
  Case const cases[] = {
      // Not found and unresolved are refined by the read substatus.
      {KrDb::kFileNotFound, 1, 0, 0, Status::ReadFailure1},
      {KrDb::kFileNotFound, 37, 0, 0, Status::ReadFailure2},
      {KrDb::kUnresolved, 434, 0, 0, Status::ReadFailure2},
      {KrDb::kUnresolved, 435, 0, 0, Status::ReadFailure2},
      {KrDb::kFileNotFound, 190, 0, 0, Status::ReadFailure3},
      {KrDb::kUnresolved, 314, 0, 0, Status::ReadFailure3},
      {KrDb::kFileNotFound, 72, 0, 0, Status::ReadFailure4},
      {KrDb::kFileNotFound, 75, 0, 0, Status::ReadFailure4},
      {KrDb::kUnresolved, 73, 0, 0, Status::ReadFailure4},
      {KrDb::kFileNotFound, 77, 0, 0, Status::ReadFailure5},
      {KrDb::kUnresolved, 433, 0, 0, Status::ReadFailure5},
      {KrDb::kFileNotFound, 500, 0, 0, Status::ReadFailure5},
      {KrDb::kUnresolved, 502, 0, 0, Status::ReadFailure5},
      {KrDb::kFileNotFound, 2, 0, 0, Status::NotFound},
      {KrDb::kFileNotFound, 0, 0, 0, Status::NotFound},
      {KrDb::kUnresolved, 76, 0, 0, Status::Unresolved},
      // Only not found and unresolved look at the substatus.
      {KrDb::kUnloaded, 1, 0, 0, Status::Unloaded},
      {KrDb::kResolved, 75, 0, 0, Status::Loaded},
      // Unreferenced within an unresolved tree.
      {KrDb::kUnreferenced, 0, kUnresolvedTree, 0, Status::UnreferencedInUnresolvedTree},
      {KrDb::kUnreferenced, 0, kUnresolvedTree | KrDbXrefGraphNode::kFirstLevel, 0,
       Status::UnreferencedInUnresolvedTree},
      {KrDb::kUnreferenced, 0, KrDbXrefGraphNode::kFirstLevel, 0, Status::Unreferenced},
      {KrDb::kUnreferenced, 0, 0, kNewer, Status::Unreferenced},
      {KrDb::kResolved, 0, kUnresolvedTree, 0, Status::Loaded},
      // Loaded with a newer file available.
      {KrDb::kResolved, 0, 0, kNewer, Status::NeedsReload},
      {KrDb::kResolved, 0, 0, 3, Status::Loaded},
      {KrDb::kResolved, 0, 0, 5, Status::Loaded},
      {KrDb::kUnloaded, 0, 0, kNewer, Status::Unloaded},
      {KrDb::kNotAnXref, 1, kUnresolvedTree, kNewer, Status::NotAnXref},
  };
  for (Case const& c : cases) {
    // The name and the id 10 play no part in the mapping, which reads only the status and the
    // three values set below.
    KrDbXrefGraphNode node(L"ref", KrDbObjectId::fromValue(10), c.status);
    node.setXrefReadSubstatus(static_cast<Korv::ErrorStatus>(c.readSubstatus));
    node.setMarkFlags(c.marks);
    node.setXrefNotificationStatus(c.notification);
    EXPECT_EQ(Attachment::GetFileDataStatus(node), c.out)
        << "status " << c.status << " substatus " << c.readSubstatus << " marks " << c.marks << " notification "
        << c.notification;
  }
}

TEST(FileDataStatusMappingTest, FromRecord) {
  // Both inputs are optional so that a row can tell an absent status from a stored None, and an
  // absent most-recent set from a number.
  struct Case {
    boost::optional<Status::Value> stored;
    boost::optional<std::int32_t> mostRecent;
    bool alternate;
    Status::Value out;
  };
  // Wraps a status in an optional, so the comparison at the end of the loop also requires the
  // field to be present.
  auto const some = [](Status::Value v) { return boost::make_optional(v); };
  // Most recent is a set of bits. With 2 or 6 (2 and 4) the local bit is there without the memory
  // bit, so Loaded becomes NeedsReload; 3 has both, while 1 and 4 lack the local bit. Under the
  // alternate form the value 2 still gives NeedsReload, and 14 passes through where 13 is folded
  // into LoadedAlternate.
  Case const cases[] = {
      {Status::UnreferencedNotFound, boost::none, false, Status::Unreferenced},
      {Status::Loaded, 2, false, Status::NeedsReload},
      {Status::Loaded, 6, false, Status::NeedsReload},
      {Status::Loaded, 3, false, Status::Loaded},
      {Status::Loaded, 1, false, Status::Loaded},
      {Status::Loaded, 4, false, Status::Loaded},
      {Status::Loaded, boost::none, false, Status::Loaded},
      {boost::none, boost::none, false, Status::None},
      {Status::Unloaded, 2, false, Status::Unloaded},
      {Status::NotFound, boost::none, false, Status::NotFound},
      {static_cast<Status::Value>(13), boost::none, false, static_cast<Status::Value>(13)},
      // The alternate forms.
      {Status::Loaded, 2, true, Status::NeedsReload},
      {Status::Loaded, 3, true, Status::LoadedAlternate},
      {static_cast<Status::Value>(13), boost::none, true, Status::LoadedAlternate},
      {Status::Unloaded, boost::none, true, Status::UnloadedAlternate},
      {boost::none, boost::none, true, Status::NoneAlternate},
      {Status::None, boost::none, true, Status::NoneAlternate},
      {Status::UnreferencedNotFound, boost::none, true, Status::Unreferenced},
      {Status::Unresolved, boost::none, true, Status::Unresolved},
      {static_cast<Status::Value>(14), boost::none, true, static_cast<Status::Value>(14)},
  };
  for (Case const& c : cases) {
    // The call rewrites the stored status, so a record shared between rows would carry one row's
    // result into the next.
    FileData record(KrDbObjectId::fromValue(3));
    // Without a type the record would read as ActiveDwg, and each row would get None or
    // NoneAlternate whatever it stored.
    record.SetFileType(FileType::Xref);
    // The fields are written directly because a row may need boost::none in them.
    record.GetFileDataInfo().status = c.stored;
    record.GetFileDataInfo().mostRecent = c.mostRecent;
    EXPECT_EQ(Attachment::GetFileDataStatus(record, c.alternate), c.out)
        << "stored " << c.stored << " most recent " << c.mostRecent << " alternate " << c.alternate;
    // What was returned must also be what is stored: the row that starts with no status ends with
    // a present None, and UnreferencedNotFound ends as Unreferenced.
    EXPECT_EQ(record.GetFileDataInfo().status, some(c.out)) << "stored " << c.stored;
  }
}

TEST(FileDataStatusMappingTest, ActiveDrawingRecordGivesNoneAndKeepsItsStatus) {
  // Four combinations run: both forms of the query, each with the type set and with it cleared.
  for (bool alternate : {false, true}) {
    for (bool typeSet : {true, false}) {
      FileData record = FileData::kActiveDwg;
      if (!typeSet) {
        record.ClearFileType();  // an unset type reads as ActiveDwg
      }
      // Loaded is a status that the normal path would return as Loaded or LoadedAlternate, so
      // getting None or NoneAlternate shows that the type was looked at first. Finding Loaded
      // again afterwards shows that nothing was written.
      record.SetFileDataStatus(Status::Loaded);
      EXPECT_EQ(Attachment::GetFileDataStatus(record, alternate), alternate ? Status::NoneAlternate : Status::None);
      EXPECT_EQ(record.GetFileDataInfo().status, boost::make_optional(Status::Loaded));
    }
  }
}

TEST(FileDataStatusMappingTest, SetLocalFileInfo) {
  // SYSTEMTIME lists year, month, day of week, day, hour, minute, second and milliseconds, so this
  // is 15 June 2024, 09:30:00.500. The third value, 0, is the day of the week and not the day.
  SYSTEMTIME const time{2024, 6, 0, 15, 9, 30, 0, 500};
  SYSTEMTIME const zero{};
  // localBefore and localAfter are optional because absent and false are different outcomes: with
  // nothing to store, an absent local must stay absent and a false one must stay false.
  struct Case {
    char const* what;
    SYSTEMTIME time;
    std::int64_t checkSum;
    boost::optional<bool> localBefore;
    boost::optional<bool> localAfter;
    bool timePresent;
  };
  // The checksum -5 shows that any non-zero value counts, not just a positive one.
  Case const cases[] = {
      {"time and checksum", time, 77, boost::none, true, true},
      {"time only", time, 0, false, true, true},
      {"checksum only", zero, -5, false, true, false},
      {"neither", zero, 0, boost::none, boost::none, false},
      {"neither keeps local false", zero, 0, false, false, false},
  };
  for (Case const& c : cases) {
    FileData record;
    record.GetFileDataInfo().local = c.localBefore;
    KrDbDate old;
    // An older date is in place before the call, so the rows with an all-zero time must remove it
    // and the others must replace it.
    old.setDate(1, 1, 2000);
    // Written straight into the field, since SetLocalTime would also make local true and spoil the
    // localBefore set above.
    record.GetFileDataInfo().localTime = old;
    Attachment::SetLocalFileInfo(record, c.time, c.checkSum);
    EXPECT_EQ(record.LocalCheckSum(), c.checkSum) << c.what;
    EXPECT_EQ(record.GetFileDataInfo().local, c.localAfter) << c.what;
    // ASSERT leaves the whole test on failure, so the date below is not read when it is
    // unexpectedly absent, and later rows do not run.
    ASSERT_EQ(record.GetFileDataInfo().localTime.is_initialized(), c.timePresent) << c.what;
    if (c.timePresent) {
      KrDbDate const stored = record.LocalTime();
      EXPECT_EQ(stored.year(), 2024);
      EXPECT_EQ(stored.month(), 6);
      EXPECT_EQ(stored.day(), 15);
      EXPECT_EQ(stored.hour(), 9);
      EXPECT_EQ(stored.minute(), 30);
      // The milliseconds are compared as well, so a conversion that kept only whole seconds would
      // fail.
      EXPECT_EQ(stored.millisecond(), 500);
    }
  }
}

}  // namespace
