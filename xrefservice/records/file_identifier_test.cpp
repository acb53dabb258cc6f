/*
 * Checks the ordering, the clearing and moving, and the filing of a record key. The filing tests
 * write an identifier to an in-memory filer and read it back from the same one, looking at the
 * kinds of the items as well as at the values. Broken input is made by filing too few items or one
 * of the wrong kind, and FailingFiler makes a chosen call fail to show where filing stops.
 */
#include "xrefservice/records/file_identifier.h"

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include "host/db/dwg_filer.h"

namespace {

using Attachment::FileIdentifier;
using Attachment::FileType;
using Kind = KrDbMemoryFiler::ItemKind;

KrDbObjectId Id(std::uint64_t value) { return KrDbObjectId::fromValue(value); }

// An id of 0 gives the null id, which is how the tables below ask for one; leaving out the type
// gives an unset type.
FileIdentifier Ident(std::uint64_t id, boost::optional<FileType::Enum> type = boost::none) {
  return FileIdentifier(Id(id), type);
}

TEST(FileIdentifierTest, OrderAndEquality) {
  struct Case {
    char const* what;
    FileIdentifier a;
    FileIdentifier b;
    bool aBeforeB;
    bool bBeforeA;
  };
  // Two rows depend on signedness. The id 0x8000000000000000 has its top bit set and would sort
  // before 1 if ids were compared as signed. The type -1 would sort after ActiveDwg, which is 0,
  // if types were compared as unsigned.
  Case const cases[] = {
      {"ids decide when both are set", Ident(1, FileType::Other), Ident(2, FileType::Xref), true, false},
      {"same id, other type: equal", Ident(5, FileType::Xref), Ident(5, FileType::RasterImage), false, false},
      {"same id, one type unset: equal", Ident(5), Ident(5, FileType::PLModel), false, false},
      {"ids compare unsigned", Ident(1), Ident(0x8000000000000000ull), true, false},
      {"null ids: by type", Ident(0, FileType::Xref), Ident(0, FileType::RasterImage), true, false},
      {"null ids, same type: equal", Ident(0, FileType::DgnUnderlay), Ident(0, FileType::DgnUnderlay), false, false},
      {"null id matches any id of its type", Ident(0, FileType::Xref), Ident(9, FileType::Xref), false, false},
      {"null id against another type", Ident(9, FileType::PdfUnderlay), Ident(0, FileType::Xref), false, true},
      {"unset type counts as 0", Ident(0), Ident(0, FileType::ActiveDwg), false, false},
      {"unset type before a set one", Ident(0), Ident(0, FileType::Xref), true, false},
      {"types compare signed", Ident(0, static_cast<FileType::Enum>(-1)), Ident(0, FileType::ActiveDwg), true,
       false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.a < c.b, c.aBeforeB) << c.what;
    EXPECT_EQ(c.b < c.a, c.bBeforeA) << c.what;
    // Equality has no column of its own: it must hold exactly when neither side sorts before the
    // other, and in both directions.
    bool const equal = !c.aBeforeB && !c.bBeforeA;
    EXPECT_EQ(c.a == c.b, equal) << c.what;
    EXPECT_EQ(c.b == c.a, equal) << c.what;
    // No identifier may sort before itself, whatever its id and type.
    EXPECT_FALSE(c.a < c.a) << c.what;
  }
}

TEST(FileIdentifierTest, ClearAndTypeAccessors) {
  FileIdentifier identifier = Ident(4, FileType::DataLink);
  EXPECT_TRUE(identifier.IsFileTypeSet());
  EXPECT_EQ(identifier.FileType(), FileType::DataLink);
  identifier.ClearFileType();
  EXPECT_FALSE(identifier.IsFileTypeSet());
  EXPECT_EQ(identifier.FileType(), FileType::ActiveDwg);
  identifier.SetFileType(FileType::Other);
  // The type was set again just above, so clear() has both an id and a type to remove.
  identifier.clear();
  EXPECT_TRUE(identifier.KrdbObjectId().isNull());
  EXPECT_FALSE(identifier.GetFileType_());

  // Moving copies.
  FileIdentifier source = Ident(8, FileType::Xref);
  FileIdentifier const moved(std::move(source));
  EXPECT_EQ(moved.KrdbObjectId().value(), 8u);
  EXPECT_EQ(source.GetFileType_(), boost::make_optional(FileType::Xref));  // NOLINT(bugprone-use-after-move)
}

TEST(FileIdentifierTest, FilingKeepsTheTypeExceptInADrawingFile) {
  // readerBefore is the type held by the identifier that reads, so a row can tell a type left
  // alone from one overwritten by the filed value.
  struct Case {
    KrDb::FilerType filer;
    boost::optional<FileType::Enum> written;
    boost::optional<FileType::Enum> readerBefore;
    std::vector<Kind> items;
    boost::optional<FileType::Enum> readerAfter;
  };
  Case const cases[] = {
      // A drawing file keeps only the id: the reader's type stays as it was.
      {KrDb::kFileFiler, FileType::PdfUnderlay, boost::none, {Kind::kUInt32, Kind::kInt32, Kind::kBool}, boost::none},
      {KrDb::kFileFiler, FileType::PdfUnderlay, FileType::Xref, {Kind::kUInt32, Kind::kInt32, Kind::kBool},
       FileType::Xref},
      {KrDb::kUndoFiler, FileType::PdfUnderlay, boost::none, {Kind::kUInt32, Kind::kInt32, Kind::kInt32},
       FileType::PdfUnderlay},
      // An unset type files as 0 and reads back as set.
      {KrDb::kUndoFiler, boost::none, FileType::Xref, {Kind::kUInt32, Kind::kInt32, Kind::kInt32},
       FileType::ActiveDwg},
      {KrDb::kCopyFiler, FileType::PLModel, boost::none, {Kind::kUInt32, Kind::kInt32, Kind::kInt32},
       FileType::PLModel},
  };
  // Both halves matter: the high one has its top bit set.
  std::uint64_t const value = 0x89ABCDEF01234567ull;
  for (Case const& c : cases) {
    KrDbMemoryFiler filer(c.filer);
    ASSERT_EQ(FileIdentifier(Id(value), c.written).dwgOutFields(&filer), Korv::eOk);
    ASSERT_EQ(filer.itemCount(), c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(filer.itemKind(i), c.items[i]) << c.filer << " item " << i;
    }

    // Starts with id 1, different from the filed one, so that an id left unread would show.
    FileIdentifier read(Id(1), c.readerBefore);
    EXPECT_EQ(read.dwgInFields(&filer), Korv::eOk);
    EXPECT_EQ(read.KrdbObjectId().value(), value) << c.filer;
    EXPECT_EQ(read.GetFileType_(), c.readerAfter) << c.filer;
    // The reader must take as many items as the writer filed, the unused boolean included, or
    // whatever is filed next would be read out of step.
    EXPECT_EQ(filer.itemsLeft(), 0u);
  }

  // The items themselves: low half, high half, then false for a file.
  KrDbMemoryFiler filer(KrDb::kFileFiler);
  Ident(value, FileType::Xref).dwgOutFields(&filer);
  std::uint32_t low = 0;
  std::int32_t high = 0;
  // Starts true, so the false expected below must have come from the filer.
  bool flag = true;
  filer.readUInt32(&low);
  filer.readInt32(&high);
  filer.readBool(&flag);
  EXPECT_EQ(low, 0x01234567u);
  // The high half is filed as a signed item and comes back as -1985229329; the cast recovers the
  // bits 0x89ABCDEF.
  EXPECT_EQ(static_cast<std::uint32_t>(high), 0x89ABCDEFu);
  EXPECT_FALSE(flag);
}

TEST(FileIdentifierTest, FailedReadReportsAndKeepsWhatWasNotRead) {
  // Only the low half was filed.
  KrDbMemoryFiler shortFiler(KrDb::kUndoFiler);
  shortFiler.writeUInt32(5);
  FileIdentifier identifier = Ident(3, FileType::Xref);
  EXPECT_EQ(identifier.dwgInFields(&shortFiler), Korv::eFilerEndOfData);
  // The low half 5 was read, but the id must not become a mix of the new low half and the old high
  // half, so it stays 3.
  EXPECT_EQ(identifier.KrdbObjectId().value(), 3u);
  EXPECT_EQ(identifier.GetFileType_(), boost::make_optional(FileType::Xref));

  // A drawing file's items read through an undo filer: the type item is a
  // boolean, not a number.
  KrDbMemoryFiler fileItems(KrDb::kUndoFiler);
  fileItems.writeUInt32(5);
  fileItems.writeInt32(0);
  fileItems.writeBool(false);
  EXPECT_EQ(identifier.dwgInFields(&fileItems), Korv::eFilerWrongItemKind);
  // Here both halves were read before the type item failed, so the id moves from 3 to 5 while the
  // type stays Xref.
  EXPECT_EQ(identifier.KrdbObjectId().value(), 5u);
  EXPECT_EQ(identifier.GetFileType_(), boost::make_optional(FileType::Xref));

  EXPECT_EQ(identifier.dwgInFields(nullptr), Korv::eInvalidInput);
  EXPECT_EQ(identifier.dwgOutFields(nullptr), Korv::eInvalidInput);
}

// A filer whose n-th call (counting from 0) fails; it counts every call.
class FailingFiler final : public KrDbDwgFiler {
 public:
  FailingFiler(KrDb::FilerType type, int failingCall) : type_(type), failingCall_(failingCall) {}
  KrDb::FilerType filerType() const override { return type_; }
  int calls() const { return calls_; }

  Korv::ErrorStatus writeWideString(std::wstring const&) override { return Next(); }
  Korv::ErrorStatus writeBool(bool) override { return Next(); }
  Korv::ErrorStatus writeInt16(std::int16_t) override { return Next(); }
  Korv::ErrorStatus writeInt32(std::int32_t) override { return Next(); }
  Korv::ErrorStatus writeUInt32(std::uint32_t) override { return Next(); }
  Korv::ErrorStatus writeInt64(std::int64_t) override { return Next(); }
  Korv::ErrorStatus writeDouble(double) override { return Next(); }
  Korv::ErrorStatus writeObjectId(KrDbObjectId) override { return Next(); }
  // The reads report a status without touching the output, so a caller goes on with whatever its
  // variable held before.
  Korv::ErrorStatus readWideString(std::wstring*) override { return Next(); }
  Korv::ErrorStatus readBool(bool*) override { return Next(); }
  Korv::ErrorStatus readInt16(std::int16_t*) override { return Next(); }
  Korv::ErrorStatus readInt32(std::int32_t*) override { return Next(); }
  Korv::ErrorStatus readUInt32(std::uint32_t*) override { return Next(); }
  Korv::ErrorStatus readInt64(std::int64_t*) override { return Next(); }
  Korv::ErrorStatus readDouble(double*) override { return Next(); }
  Korv::ErrorStatus readObjectId(KrDbObjectId*) override { return Next(); }

  // The tests expect this exact value back, which shows that the filer's status is passed on and
  // not replaced by another error.
  static constexpr auto kFailure = static_cast<Korv::ErrorStatus>(1234);

 private:
  // Compares the index of the current call and then counts it, so a failing call is counted too.
  // With failingCall_ 1 the first call answers eOk, the second fails, and calls() is then 2.
  Korv::ErrorStatus Next() { return calls_++ == failingCall_ ? kFailure : Korv::eOk; }

  KrDb::FilerType type_;
  int failingCall_;
  int calls_ = 0;
};

TEST(FileIdentifierTest, FilingStopsAtTheFirstFailingItem) {
  for (KrDb::FilerType type : {KrDb::kFileFiler, KrDb::kUndoFiler}) {
    // An identifier files three items for either filer type, so 0 to 2 makes each of them fail
    // once.
    for (int failing = 0; failing < 3; ++failing) {
      FailingFiler out(type, failing);
      EXPECT_EQ(Ident(7, FileType::Xref).dwgOutFields(&out), FailingFiler::kFailure);
      // No call may follow the failing one: if item 1, the high half, fails, exactly 2 calls were
      // made.
      EXPECT_EQ(out.calls(), failing + 1) << type;

      // Reading needs a filer of its own, because the call count of the first has already passed
      // the failing index.
      FailingFiler in(type, failing);
      FileIdentifier identifier;
      EXPECT_EQ(identifier.dwgInFields(&in), FailingFiler::kFailure);
      EXPECT_EQ(in.calls(), failing + 1) << type;
    }
  }
}

}  // namespace
