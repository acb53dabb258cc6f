/*
 * Checks a file record through its public calls: how it is built, what its getters answer while
 * fields are absent, and which setters change a second field as well. Many fields are optionals,
 * and the plain getters fold an absent value into false, zero or an empty string. The tests
 * therefore look at GetFileDataInfo() when absent and false must be told apart, and write through
 * it when a state has to be planted without running a setter's rules. MakeDate, FullRecord and
 * ExpectSameInfo supply the dates, the filled record and the field by field comparison that the
 * tests share.
 */
#include "xrefservice/records/file_data.h"

#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

using Attachment::FileData;
using Attachment::FileDataInfo;
using Attachment::FileIdentifier;
using Attachment::FileType;
using Status = Coffra::FileDataStatus;

// Takes the date as year, month, day, while setDate wants month, day, year. The last argument of
// setTime is fixed at 0, so dates made from the same parts compare equal.
KrDbDate MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  KrDbDate date;
  date.setDate(month, day, year);
  date.setTime(hour, minute, second, 0);
  return date;
}

// Every field of the data block, compared one by one so that a failure names
// the field.
void ExpectSameInfo(FileDataInfo const& a, FileDataInfo const& b) {
  EXPECT_EQ(a.objectId, b.objectId);
  // fileType, inMemory, status, local and mostRecent are optionals compared whole: an absent value
  // does not equal a present false or zero.
  EXPECT_EQ(a.fileType, b.fileType);
  EXPECT_EQ(a.inMemory, b.inMemory);
  EXPECT_EQ(a.modified, b.modified);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.fullFileName, b.fullFileName);
  // Must stay an ASSERT: it guards the dereference of b's path below, because past it both paths
  // are present or both are absent. It leaves only this helper, not the calling test, so after a
  // mismatch the remaining fields go uncompared while the test runs on.
  ASSERT_EQ(a.absoluteFilePath.is_initialized(), b.absoluteFilePath.is_initialized());
  if (a.absoluteFilePath) {
    EXPECT_EQ(a.absoluteFilePath->str(), b.absoluteFilePath->str());
  }
  EXPECT_EQ(a.displayName, b.displayName);
  EXPECT_EQ(a.localStatusDone, b.localStatusDone);
  EXPECT_EQ(a.local, b.local);
  EXPECT_EQ(a.localTime.is_initialized(), b.localTime.is_initialized());
  EXPECT_TRUE(a.localTime == b.localTime);
  EXPECT_EQ(a.localCheckSum, b.localCheckSum);
  EXPECT_EQ(a.mostRecent, b.mostRecent);
  EXPECT_EQ(a.HaveCoffraData, b.HaveCoffraData);
  EXPECT_EQ(a.Coffraed, b.Coffraed);
  EXPECT_EQ(a.LibraryFile, b.LibraryFile);
  EXPECT_EQ(a.CheckedOut, b.CheckedOut);
  EXPECT_EQ(a.LatestVersion, b.LatestVersion);
  EXPECT_EQ(a.CoffraCheckSum, b.CoffraCheckSum);
}

// A record with every field set to something other than its default.
FileData FullRecord() {
  FileData record(KrDbObjectId::fromValue(77));
  record.SetFileType(FileType::PdfUnderlay);
  // SetModified(true) also sets inMemory, and the time, the non-zero checksum and the most recent
  // value 6 each set local. That is why neither field has a call of its own here.
  record.SetModified(true);
  record.SetFileDataStatus(Status::Loaded);
  record.SetFullFileName(L"C:\\plans\\site.pdf");
  record.SetDisplayName(L"site");
  record.SetLocalTime(MakeDate(2024, 3, 1, 10, 20, 30));
  record.SetLocalCheckSum(-123456789012345);
  record.SetMostRecent(6);
  // The remaining fields are written straight into the data block, through the reference that
  // GetFileDataInfo returns on a non-const record.
  FileDataInfo& info = record.GetFileDataInfo();
  info.localStatusDone = true;
  info.HaveCoffraData = true;
  info.Coffraed = true;
  info.LibraryFile = false;
  info.CheckedOut = true;
  info.LatestVersion = 12;
  info.CoffraCheckSum = 99;
  return record;
}

TEST(FileDataTest, StaticRecords) {
  FileDataInfo const& null = FileData::kNull.GetFileDataInfo();
  EXPECT_TRUE(null.objectId.isNull());
  // Presence is what tells the two static records apart by type: an unset type reads through
  // FileType() as ActiveDwg, the very type kActiveDwg has set.
  EXPECT_FALSE(null.fileType);
  // kNull has a path that is present but empty. An absent path also reads as an empty string, so
  // the text alone would not show the difference and presence is checked first.
  EXPECT_TRUE(FileData::kNull.AbsoluteFilePathExists());
  EXPECT_EQ(FileData::kNull.AbsoluteFilePath().str(), L"");
  EXPECT_EQ(null.fullFileName, L"");

  FileDataInfo const& active = FileData::kActiveDwg.GetFileDataInfo();
  EXPECT_TRUE(active.objectId.isNull());
  EXPECT_EQ(active.fileType, boost::make_optional(FileType::ActiveDwg));
  EXPECT_FALSE(FileData::kActiveDwg.AbsoluteFilePathExists());
}

TEST(FileDataTest, ConstructorsSetIdTypeAndNames) {
  FileData const byId(KrDbObjectId::fromValue(5));
  EXPECT_EQ(byId.KrdbObjectId().value(), 5u);
  // An id alone leaves both the type and the absolute path absent, not merely empty.
  EXPECT_FALSE(byId.IsFileTypeSet());
  EXPECT_FALSE(byId.AbsoluteFilePathExists());

  FileData const byName(std::wstring(L"C:\\a\\b.dwg"), true);
  EXPECT_TRUE(byName.KrdbObjectId().isNull());
  EXPECT_EQ(byName.FullFileName(), L"C:\\a\\b.dwg");
  EXPECT_EQ(byName.AbsoluteFilePath().str(), L"C:\\a\\b.dwg");

  // A path is taken as absolute even when its text is relative.
  FileData const byPath(Util::AbsoluteFilePath(std::wstring(L"rel\\x.dwg")));
  // SetFullFileName treats such a name differently: there a relative text leaves the absolute path
  // absent.
  EXPECT_EQ(byPath.FullFileName(), L"rel\\x.dwg");
  EXPECT_TRUE(byPath.AbsoluteFilePathExists());
  EXPECT_EQ(byPath.AbsoluteFilePath().str(), L"rel\\x.dwg");

  FileData const byIdentifier(FileIdentifier(KrDbObjectId::fromValue(9), FileType::RasterImage));
  EXPECT_EQ(byIdentifier.KrdbObjectId().value(), 9u);
  EXPECT_EQ(byIdentifier.GetFileDataInfo().fileType, boost::make_optional(FileType::RasterImage));
  // An identifier without a type must not turn into a typed record on the way in. IsFileTypeSet
  // shows this, where FileType() would answer ActiveDwg either way.
  FileData const byUntypedIdentifier(FileIdentifier(KrDbObjectId::fromValue(9)));
  EXPECT_FALSE(byUntypedIdentifier.IsFileTypeSet());

  FileData const byType(FileType::DataLink, 3);
  EXPECT_TRUE(byType.KrdbObjectId().isNull());
  EXPECT_EQ(byType.FileType(), FileType::DataLink);
}

TEST(FileDataTest, AbsentFieldsReadAsFalseZeroAndTheZeroDate) {
  FileData const record;
  // The type reads as ActiveDwg although none is set, so a caller who needs to know must ask
  // IsFileTypeSet. The status works alike: it reads as None while IsFileDataStatusSet is false.
  EXPECT_EQ(record.FileType(), FileType::ActiveDwg);
  EXPECT_FALSE(record.InMemory());
  EXPECT_FALSE(record.Modified());
  EXPECT_FALSE(record.Local());
  EXPECT_TRUE(record.LocalTime().isZero());
  EXPECT_EQ(record.MostRecent(), 0);
  EXPECT_FALSE(record.Coffraed());
  EXPECT_FALSE(record.LibraryFile());
  EXPECT_FALSE(record.CheckedOut());
  EXPECT_EQ(record.CoffraCheckSum(), 0);
  EXPECT_EQ(record.FileDataStatus(), Status::None);
  EXPECT_FALSE(record.IsFileDataStatusSet());
  EXPECT_FALSE(record.HaveCoffraData());
  EXPECT_EQ(record.LatestVersion(), 0);
  EXPECT_EQ(record.LocalCheckSum(), 0);
  EXPECT_FALSE(record.GetFileDataInfo().localStatusDone);
}

TEST(FileDataTest, SetFullFileNameDecidesTheAbsolutePath) {
  // The expected path is an empty string both for a present empty path and for an absent one, so
  // pathPresent carries the difference.
  struct Case {
    std::wstring name;
    bool pathPresent;
    std::wstring path;
    std::wstring fileName;
    std::wstring withoutExtension;
  };
  // An empty name gives a present, empty path. A drive letter with a colon, a leading slash or
  // backslash, or a URL makes the path present with the same text, even for C:a.dwg, which has no
  // separator after the colon. Other names leave it absent. The file name starts after the last
  // separator, the drive colon included, and only the last extension is cut: b.v2.dwg becomes
  // b.v2.
  Case const cases[] = {
      {L"", true, L"", L"", L""},
      {L"C:\\plans\\a.dwg", true, L"C:\\plans\\a.dwg", L"a.dwg", L"a"},
      {L"C:a.dwg", true, L"C:a.dwg", L"a.dwg", L"a"},
      {L"\\\\server\\share\\b.v2.dwg", true, L"\\\\server\\share\\b.v2.dwg", L"b.v2.dwg", L"b.v2"},
      {L"/plans/c.dwg", true, L"/plans/c.dwg", L"c.dwg", L"c"},
      {L"https://host/d.pdf", true, L"https://host/d.pdf", L"d.pdf", L"d"},
      {L"plans\\e.dwg", false, L"", L"e.dwg", L"e"},
      {L"..\\f", false, L"", L"f", L"f"},
  };
  for (Case const& c : cases) {
    // Start from each earlier state: a relative name (path absent) and a
    // rooted one (path present), so neither state leaks into the result.
    for (std::wstring const& before : {std::wstring(L"rel.dwg"), std::wstring(L"Z:\\old.dwg")}) {
      FileData record{std::wstring(before)};
      record.SetFullFileName(c.name);
      EXPECT_EQ(record.FullFileName(), c.name);
      EXPECT_EQ(record.AbsoluteFilePathExists(), c.pathPresent) << c.name;
      EXPECT_EQ(record.AbsoluteFilePath().str(), c.path) << c.name;
      EXPECT_EQ(record.FileName(), c.fileName) << c.name;
      EXPECT_EQ(record.FileNameWithoutExtension(), c.withoutExtension) << c.name;
    }
  }

  FileData record(std::wstring(L"C:\\a.dwg"));
  // Giving a record its own name back must leave both the name and the path as they were.
  record.SetFullFileName(record.FullFileName());
  EXPECT_EQ(record.FullFileName(), L"C:\\a.dwg");
  EXPECT_EQ(record.AbsoluteFilePath().str(), L"C:\\a.dwg");
}

TEST(FileDataTest, SettersMakeMemoryAndLocalStatePresent) {
  // In the two expected fields boost::none means that the setter left the field absent, which is
  // not the same as setting it to false.
  struct Case {
    char const* what;
    std::function<void(FileData&)> act;
    boost::optional<bool> inMemory;
    boost::optional<bool> local;
  };
  // Declared ahead of the table because the "local time" row captures it by reference and runs
  // only in the loop below.
  KrDbDate const someDate = MakeDate(2023, 11, 5, 8, 0, 0);
  // These setters turn inMemory or local on but do not turn them off: a false, a zero checksum or
  // a zero date leaves an earlier false, or an absent field, alone. The most recent values act as
  // bits, 1 for memory and 2 for local. So 3 sets both, 4 sets neither, and 6, being 4 + 2, sets
  // local only.
  Case const cases[] = {
      {"modified true", [](FileData& r) { r.SetModified(true); }, true, boost::none},
      {"modified false", [](FileData& r) { r.SetModified(false); }, boost::none, boost::none},
      {"modified false keeps memory false",
       [](FileData& r) {
         r.SetInMemory(false);
         r.SetModified(false);
       },
       false, boost::none},
      {"most recent 1", [](FileData& r) { r.SetMostRecent(1); }, true, boost::none},
      {"most recent 2", [](FileData& r) { r.SetMostRecent(2); }, boost::none, true},
      {"most recent 3", [](FileData& r) { r.SetMostRecent(3); }, true, true},
      {"most recent 4", [](FileData& r) { r.SetMostRecent(4); }, boost::none, boost::none},
      {"most recent 6", [](FileData& r) { r.SetMostRecent(6); }, boost::none, true},
      {"checksum 0", [](FileData& r) { r.SetLocalCheckSum(0); }, boost::none, boost::none},
      {"checksum 0 keeps local false",
       [](FileData& r) {
         r.SetLocal(false);
         r.SetLocalCheckSum(0);
       },
       boost::none, false},
      {"checksum non-zero", [](FileData& r) { r.SetLocalCheckSum(-1); }, boost::none, true},
      {"local time", [&](FileData& r) { r.SetLocalTime(someDate); }, boost::none, true},
      {"zero local time", [](FileData& r) { r.SetLocalTime(KrDbDate(KrDbDate::kInitZero)); }, boost::none,
       boost::none},
      {"zero local time keeps local false",
       [](FileData& r) {
         r.SetLocal(false);
         r.SetLocalTime(KrDbDate());
       },
       boost::none, false},
  };
  for (Case const& c : cases) {
    // Each row gets a fresh record, so a field found present was set by that row's own action.
    FileData record;
    c.act(record);
    EXPECT_EQ(record.GetFileDataInfo().inMemory, c.inMemory) << c.what;
    EXPECT_EQ(record.GetFileDataInfo().local, c.local) << c.what;
  }
}

TEST(FileDataTest, StoredValuesOfTheSideEffectSetters) {
  FileData record;
  record.SetMostRecent(4);
  // The value is stored even when, as with 4, it touches neither inMemory nor local.
  EXPECT_EQ(record.GetFileDataInfo().mostRecent, boost::make_optional(std::int32_t{4}));
  record.SetLocalCheckSum(0);
  EXPECT_EQ(record.LocalCheckSum(), 0);
  record.SetLocalCheckSum(42);
  EXPECT_EQ(record.LocalCheckSum(), 42);

  // A real date also sets local to true, which is why local is put back to false before the zero
  // date is tried.
  record.SetLocalTime(MakeDate(2022, 2, 2));
  EXPECT_EQ(record.LocalTime(), MakeDate(2022, 2, 2));
  // The zero date removes the time and nothing else.
  record.SetLocal(false);
  record.SetLocalTime(KrDbDate());
  EXPECT_FALSE(record.GetFileDataInfo().localTime);
  // Still the false set above: removing the time neither clears local nor turns it on.
  EXPECT_EQ(record.GetFileDataInfo().local, boost::make_optional(false));
}

TEST(FileDataTest, SetLocalTimeFromTmCountsMonthsFromZeroAndYearsFrom1900) {
  std::tm time{};
  // Year 124 is 1900 + 124 = 2024 and month 0 is January. The day counts from 1 in both forms, so
  // 31 passes through unshifted.
  time.tm_year = 124;
  time.tm_mon = 0;
  time.tm_mday = 31;
  time.tm_hour = 23;
  time.tm_min = 59;
  time.tm_sec = 58;
  FileData record;
  record.SetLocalTime(time);
  KrDbDate const stored = record.LocalTime();
  EXPECT_EQ(stored, MakeDate(2024, 1, 31, 23, 59, 58));
  // A tm has no part finer than a second, so the stored milliseconds must be 0 and not left over
  // from elsewhere.
  EXPECT_EQ(stored.millisecond(), 0);
  EXPECT_TRUE(record.Local());

  // An all-zero tm is 1900-01-00, not the zero date.
  FileData zero;
  zero.SetLocalTime(std::tm{});
  EXPECT_TRUE(zero.GetFileDataInfo().localTime);
}

TEST(FileDataTest, UnreferencedDoesNotReplaceUnreferencedInUnresolvedTree) {
  struct Case {
    boost::optional<Status::Value> before;
    Status::Value set;
    Status::Value after;
  };
  // Only one pair is held back: a plain Unreferenced arriving on UnreferencedInUnresolvedTree. The
  // more specific status yields to Loaded, and it may itself replace a plain Unreferenced.
  Case const cases[] = {
      {Status::UnreferencedInUnresolvedTree, Status::Unreferenced, Status::UnreferencedInUnresolvedTree},
      {Status::UnreferencedInUnresolvedTree, Status::Loaded, Status::Loaded},
      {Status::Loaded, Status::Unreferenced, Status::Unreferenced},
      {boost::none, Status::Unreferenced, Status::Unreferenced},
      {Status::Unreferenced, Status::UnreferencedInUnresolvedTree, Status::UnreferencedInUnresolvedTree},
  };
  for (Case const& c : cases) {
    FileData record;
    // The earlier status is planted directly, since the setter could not produce the absent one
    // and would apply the rule under test.
    record.GetFileDataInfo().status = c.before;
    record.SetFileDataStatus(c.set);
    EXPECT_EQ(record.GetFileDataInfo().status, boost::make_optional(c.after)) << c.set;
  }
}

TEST(FileDataTest, FileDataStatusReportsNotFoundThroughTheFlag) {
  struct Case {
    boost::optional<Status::Value> stored;
    Status::Value read;
    bool raisesFlag;
  };
  // UnreferencedNotFound is split in two on reading: the status becomes Unreferenced and the flag
  // carries the "not found" half. NotFound raises the flag too but keeps its own value.
  Case const cases[] = {
      {Status::UnreferencedNotFound, Status::Unreferenced, true},
      {Status::NotFound, Status::NotFound, true},
      {Status::Loaded, Status::Loaded, false},
      {Status::Unreferenced, Status::Unreferenced, false},
      {boost::none, Status::None, false},
      // A value this module never produces passes through.
      {static_cast<Status::Value>(21), static_cast<Status::Value>(21), false},
  };
  for (Case const& c : cases) {
    FileData record;
    record.GetFileDataInfo().status = c.stored;
    // Starts false so that a raise can be seen; the second read starts from true to show that a
    // status which does not raise the flag leaves it alone.
    bool flag = false;
    EXPECT_EQ(record.FileDataStatus(&flag), c.read);
    EXPECT_EQ(flag, c.raisesFlag) << c.read;
    // The flag is only ever raised, never lowered.
    bool raised = true;
    record.FileDataStatus(&raised);
    EXPECT_TRUE(raised);
    // The flag is optional: a null pointer is accepted and the status reads the same.
    EXPECT_EQ(record.FileDataStatus(nullptr), c.read);
  }
}

TEST(FileDataTest, CopyAndMoveCopyEveryFieldAndMoveKeepsTheSource) {
  FileData const original = FullRecord();

  FileData copied(original);
  ExpectSameInfo(copied.GetFileDataInfo(), original.GetFileDataInfo());

  FileData assigned;
  assigned = original;
  ExpectSameInfo(assigned.GetFileDataInfo(), original.GetFileDataInfo());
  // The comparison above would also pass if both sides were false, so this pins the copied value
  // to the true that FullRecord sets.
  EXPECT_TRUE(assigned.GetFileDataInfo().localStatusDone);

  FileData source = FullRecord();
  FileData moved(std::move(source));
  ExpectSameInfo(moved.GetFileDataInfo(), original.GetFileDataInfo());
  ExpectSameInfo(source.GetFileDataInfo(), original.GetFileDataInfo());  // NOLINT(bugprone-use-after-move)

  FileData moveAssigned;
  // The same source can be moved from a second time because the first move left its fields in
  // place.
  moveAssigned = std::move(source);
  ExpectSameInfo(moveAssigned.GetFileDataInfo(), original.GetFileDataInfo());
  ExpectSameInfo(source.GetFileDataInfo(), original.GetFileDataInfo());  // NOLINT(bugprone-use-after-move)

  FileData self = FullRecord();
  FileData& alias = self;
  // Self-assignment through a reference; the fields must survive it unchanged.
  self = alias;
  ExpectSameInfo(self.GetFileDataInfo(), original.GetFileDataInfo());
}

TEST(FileDataTest, ClearGivesTheNullRecordWithoutIdOrType) {
  // Starts from a filled record, so that a field clear() forgot would still hold its old value and
  // fail the comparison with kNull.
  FileData record = FullRecord();
  record.clear();
  FileDataInfo const& info = record.GetFileDataInfo();
  EXPECT_TRUE(info.objectId.isNull());
  EXPECT_FALSE(info.fileType);
  EXPECT_TRUE(record.AbsoluteFilePathExists());
  EXPECT_EQ(record.AbsoluteFilePath().str(), L"");
  ExpectSameInfo(info, FileData::kNull.GetFileDataInfo());
}

TEST(FileDataTest, IdentifierCarriesTypePresence) {
  FileData record(KrDbObjectId::fromValue(3));
  EXPECT_FALSE(record.Identifier().IsFileTypeSet());
  record.SetFileType(FileType::Xref);
  FileIdentifier const identifier = record.Identifier();
  EXPECT_EQ(identifier.KrdbObjectId().value(), 3u);
  EXPECT_EQ(identifier.GetFileType_(), boost::make_optional(FileType::Xref));

  // The new identifier has no type, so the Xref set earlier must go away: SetIdentifier replaces
  // id and type together instead of merging them.
  record.SetIdentifier(FileIdentifier(KrDbObjectId::fromValue(4)));
  EXPECT_EQ(record.KrdbObjectId().value(), 4u);
  EXPECT_FALSE(record.IsFileTypeSet());

  record.SetFileType(FileType::Other);
  record.ClearFileType();
  EXPECT_FALSE(record.IsFileTypeSet());
}

TEST(FileDataTest, CoffraedIsTheOneRepositoryFieldSetHere) {
  FileData record;
  EXPECT_FALSE(record.GetCoffraed());
  record.SetCoffraed(false);
  // Three states are kept apart: absent, present false and present true. Clearing goes back to
  // absent, not to false.
  EXPECT_EQ(record.GetCoffraed(), boost::make_optional(false));
  record.SetCoffraed(true);
  EXPECT_TRUE(record.Coffraed());
  record.ClearCoffraed();
  EXPECT_FALSE(record.GetCoffraed());
  // Setting Coffraed, in either direction, does not mark the record as having Coffra data.
  EXPECT_FALSE(record.HaveCoffraData());
}

}  // namespace
