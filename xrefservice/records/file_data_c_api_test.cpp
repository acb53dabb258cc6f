/*
 * Checks that the C functions and the FileData members agree on the same record. The first test
 * runs a table in which a C setter writes and both the member and the C getter read back. The
 * second looks at where returned pointers lead and how long they last, and the third passes null
 * records and null arguments.
 */
#include "xrefservice/records/file_data_c_api.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

using Attachment::FileData;
using Attachment::FileIdentifier;
using Attachment::FileType;

// Takes year, month, day, while setDate wants month, day, year: MakeDate(2024, 4, 5) calls
// setDate(4, 5, 2024). The time is fixed at noon, so two calls with the same day give equal dates.
KrDbDate MakeDate(int year, int month, int day) {
  KrDbDate date;
  date.setDate(month, day, year);
  date.setTime(12, 0, 0, 0);
  return date;
}

// Each C setter, then the member and the C getter that read what it set.
TEST(FileDataCApiTest, SettersAndGettersMatchTheMembers) {
  // One row of the table: a write through the C interface and two independent reads. With both
  // reads, a setter and getter that were wrong in the same way could not hide each other.
  struct Case {
    char const* what;
    std::function<void(FileData*)> set;
    std::function<bool(FileData const&)> memberSees;
    std::function<bool(FileData const*)> cSees;
  };
  KrDbDate const date = MakeDate(2024, 4, 5);
  // The id has bits set far above the low 32, so a cut to 32 bits anywhere on the way would leave
  // 0xF and fail.
  FileIdentifier const identifier(KrDbObjectId::fromValue(0xF00000000000000Full), FileType::DgnUnderlay);
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so 101, 1, 3 means 3 February 2001, which
  // the "tm" row reads back as 2001, 2 and 3.
  time.tm_year = 101;
  time.tm_mon = 1;
  time.tm_mday = 3;
  // Some rows also check what a setter changes besides its own field: a date or checksum makes
  // Local true, modified makes InMemory true, and most recent 3 makes both true. The checksum
  // -9000000000 does not fit in 32 bits, so it shows narrowing. Lambdas with [&] refer to the
  // locals above, which must outlive the loop.
  Case const cases[] = {
      {"id", [](FileData* r) { AttachmentFileData_SetKrdbObjectId(r, KrDbObjectId::fromValue(0xF00000000000000Full)); },
       [](FileData const& r) { return r.KrdbObjectId().value() == 0xF00000000000000Full; },
       [](FileData const* r) { return AttachmentFileData_KrdbObjectId(r) == 0xF00000000000000Full; }},
      {"identifier", [&](FileData* r) { AttachmentFileData_SetIdentifier(r, &identifier); },
       [&](FileData const& r) { return r.Identifier() == identifier && r.FileType() == FileType::DgnUnderlay; },
       [](FileData const* r) { return AttachmentFileData_GetFileType(r) == FileType::DgnUnderlay; }},
      {"type", [](FileData* r) { AttachmentFileData_SetFileType(r, FileType::PointCloudEx); },
       [](FileData const& r) { return r.FileType() == FileType::PointCloudEx; },
       [](FileData const* r) { return AttachmentFileData_GetFileType(r) == FileType::PointCloudEx; }},
      {"full name", [](FileData* r) { AttachmentFileData_SetFullFileName(r, L"C:\\a\\b.dwg"); },
       [](FileData const& r) { return r.FullFileName() == L"C:\\a\\b.dwg" && r.AbsoluteFilePathExists(); },
       [](FileData const* r) {
         // Wrapping the result in std::wstring compares the text; == on two wchar_t pointers would
         // compare addresses.
         return std::wstring(AttachmentFileData_GetFullFileName(r)) == L"C:\\a\\b.dwg" &&
                std::wstring(AttachmentFileData_GetFileName(r)) == L"b.dwg";
       }},
      {"relative name", [](FileData* r) { AttachmentFileData_SetFullFileName(r, L"a\\b.dwg"); },
       [](FileData const& r) { return !r.AbsoluteFilePathExists(); },
       [](FileData const* r) { return std::wstring(AttachmentFileData_GetFileName(r)) == L"b.dwg"; }},
      {"display name", [](FileData* r) { AttachmentFileData_SetDisplayName(r, L"b"); },
       [](FileData const& r) { return r.DisplayName() == L"b"; },
       [](FileData const* r) { return std::wstring(AttachmentFileData_GetDisplayName(r)) == L"b"; }},
      {"local", [](FileData* r) { AttachmentFileData_SetLocal(r, true); },
       [](FileData const& r) { return r.Local(); }, [](FileData const* r) { return AttachmentFileData_GetLocal(r); }},
      {"date", [&](FileData* r) { AttachmentFileData_SetKrDbLocalTime(r, &date); },
       [&](FileData const& r) { return r.LocalTime() == date && r.Local(); },
       [&](FileData const* r) { return *AttachmentFileData_GetLocalTime(r) == date; }},
      {"tm", [&](FileData* r) { AttachmentFileData_SetLocalTime(r, &time); },
       [](FileData const& r) { return r.LocalTime().year() == 2001 && r.LocalTime().month() == 2; },
       [](FileData const* r) { return AttachmentFileData_GetLocalTime(r)->day() == 3; }},
      {"clear time",
       [&](FileData* r) {
         // A date is stored first so that the clear has something to remove; otherwise a clear
         // that did nothing could pass.
         AttachmentFileData_SetKrDbLocalTime(r, &date);
         AttachmentFileData_ClearLocalTime(r);
       },
       [](FileData const& r) { return !r.GetFileDataInfo().localTime; },
       [](FileData const* r) { return AttachmentFileData_GetLocalTime(r)->isZero(); }},
      {"checksum", [](FileData* r) { AttachmentFileData_SetLocalCheckSum(r, -9000000000LL); },
       [](FileData const& r) { return r.LocalCheckSum() == -9000000000LL && r.Local(); },
       [](FileData const* r) { return AttachmentFileData_GetLocalCheckSum(r) == -9000000000LL; }},
      {"in memory", [](FileData* r) { AttachmentFileData_SetInMemory(r, true); },
       [](FileData const& r) { return r.InMemory(); },
       [](FileData const* r) { return AttachmentFileData_GetInMemory(r); }},
      {"modified", [](FileData* r) { AttachmentFileData_SetModified(r, true); },
       [](FileData const& r) { return r.Modified() && r.InMemory(); },
       [](FileData const* r) { return AttachmentFileData_IsModified(r) && AttachmentFileData_GetInMemory(r); }},
      {"most recent", [](FileData* r) { AttachmentFileData_SetMostRecent(r, 3); },
       [](FileData const& r) { return r.MostRecent() == 3 && r.InMemory() && r.Local(); },
       [](FileData const* r) { return AttachmentFileData_GetMostRecent(r) == 3; }},
  };
  for (Case const& c : cases) {
    // A new record for each row, so that a flag raised by one setter cannot satisfy the check of a
    // later row.
    FileData record;
    c.set(&record);
    EXPECT_TRUE(c.memberSees(record)) << c.what;
    EXPECT_TRUE(c.cSees(&record)) << c.what;
  }
}

TEST(FileDataCApiTest, PointersPointIntoTheRecord) {
  FileData record(std::wstring(L"C:\\a\\b.dwg"));
  record.SetDisplayName(L"b");
  KrDbDate const date = MakeDate(2020, 1, 1);
  record.SetLocalTime(date);
  // These three compare addresses, not text or dates. A getter that returned an equal copy would
  // fail here.
  EXPECT_EQ(AttachmentFileData_GetFullFileName(&record), record.FullFileName().c_str());
  EXPECT_EQ(AttachmentFileData_GetDisplayName(&record), record.DisplayName().c_str());
  EXPECT_EQ(AttachmentFileData_GetLocalTime(&record), &*record.GetFileDataInfo().localTime);

  // The file name is not a field; it stays valid while the full name changes,
  // until the next call on the record.
  wchar_t const* name = AttachmentFileData_GetFileName(&record);
  // The new name is longer than the old one, which may make the string move to new storage. A file
  // name that merely pointed into the full name would then no longer read b.dwg.
  record.SetFullFileName(L"D:\\other\\longer-name-than-before.dwg");
  EXPECT_EQ(std::wstring(name), L"b.dwg");
  EXPECT_EQ(std::wstring(AttachmentFileData_GetFileName(&record)), L"longer-name-than-before.dwg");
  // A second record answers with its own text, and asking it leaves the first record's answer as
  // it was.
  FileData other(std::wstring(L"E:\\c.dwg"));
  wchar_t const* otherName = AttachmentFileData_GetFileName(&other);
  EXPECT_EQ(std::wstring(otherName), L"c.dwg");
  EXPECT_EQ(std::wstring(AttachmentFileData_GetFileName(&record)), L"longer-name-than-before.dwg");

  // Copies carry the record's data, not its file-name text.
  FileData const copy(record);
  // The call works on a const copy on which no file name has been asked for yet, so the text must
  // be made on demand from the copied full name.
  EXPECT_EQ(std::wstring(AttachmentFileData_GetFileName(&copy)), L"longer-name-than-before.dwg");
}

// The first half passes a null record, the second a real record with null arguments.
TEST(FileDataCApiTest, NullArgumentsAreSafe) {
  EXPECT_EQ(AttachmentFileData_KrdbObjectId(nullptr), 0u);
  EXPECT_EQ(AttachmentFileData_GetFileType(nullptr), 0);
  EXPECT_EQ(std::wstring(AttachmentFileData_GetFullFileName(nullptr)), L"");
  EXPECT_EQ(std::wstring(AttachmentFileData_GetDisplayName(nullptr)), L"");
  EXPECT_EQ(std::wstring(AttachmentFileData_GetFileName(nullptr)), L"");
  EXPECT_FALSE(AttachmentFileData_GetLocal(nullptr));
  EXPECT_TRUE(AttachmentFileData_GetLocalTime(nullptr)->isZero());
  EXPECT_EQ(AttachmentFileData_GetLocalCheckSum(nullptr), 0);
  EXPECT_FALSE(AttachmentFileData_GetInMemory(nullptr));
  EXPECT_FALSE(AttachmentFileData_IsModified(nullptr));
  EXPECT_EQ(AttachmentFileData_GetMostRecent(nullptr), 0);
  // There is nothing to compare after these setters; the check is that they return without
  // touching the null record.
  AttachmentFileData_SetKrdbObjectId(nullptr, KrDbObjectId::fromValue(1));
  AttachmentFileData_SetFullFileName(nullptr, L"x");
  AttachmentFileData_SetMostRecent(nullptr, 1);
  AttachmentFileData_ClearLocalTime(nullptr);

  FileData record(std::wstring(L"C:\\a.dwg"));
  // With a known date in place, the comparison below can tell a null that was ignored from one
  // that cleared or replaced the date.
  record.SetLocalTime(MakeDate(2020, 1, 1));
  AttachmentFileData_SetIdentifier(&record, nullptr);
  AttachmentFileData_SetKrDbLocalTime(&record, nullptr);
  AttachmentFileData_SetLocalTime(&record, nullptr);
  EXPECT_EQ(record.LocalTime(), MakeDate(2020, 1, 1));
  // A null string is the empty string.
  AttachmentFileData_SetFullFileName(&record, nullptr);
  EXPECT_EQ(record.FullFileName(), L"");
  // An empty name is expected to keep this true, unlike a relative name such as a\b.dwg in the
  // table above.
  EXPECT_TRUE(record.AbsoluteFilePathExists());
  AttachmentFileData_SetDisplayName(&record, nullptr);
  EXPECT_EQ(record.DisplayName(), L"");
}

}  // namespace
