// The model-review file header: right files of both kinds read, and each
// way a file can be wrong told apart by its status.

#include "host/models/pellano_file_header.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "host/models/model_status.h"
#include "host/models/testing/model_file.h"
#include "host/platform/scratch_folder.h"

namespace {

using Korv::Models::ModelFileKind;
using Korv::Models::ReadPellanoHeader;
using Korv::Models::Testing::ModelFile;

// Passes the exact size, so a test cuts a file short just by shortening the string.
Korv::Models::PellanoHeaderResult Read(std::string const& bytes, std::optional<ModelFileKind> kind) {
  return ReadPellanoHeader(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), kind);
}

TEST(PellanoFileHeader, ReadsBothKinds) {
  auto const model = Read(ModelFile{}.Bytes(), ModelFileKind::kModel);
  ASSERT_EQ(model.status, Korv::eOk) << model.error;
  EXPECT_EQ(model.header->kind, ModelFileKind::kModel);
  EXPECT_EQ(model.header->elementCount, 12u);
  // Index 4 is the maximum y, as the three minimums come first.
  EXPECT_EQ(model.header->bounds[4], 20.0);
  EXPECT_EQ(model.header->title, "Office building");

  auto const collection = Read(Korv::Models::Testing::Collection().Bytes(), ModelFileKind::kCollection);
  ASSERT_EQ(collection.status, Korv::eOk) << collection.error;
  EXPECT_EQ(collection.header->kind, ModelFileKind::kCollection);
  EXPECT_EQ(collection.header->title, "Site survey");

  // An empty title is allowed, and bytes after the header are ignored, since the model's own data
  // follows there.
  ModelFile untitled;
  untitled.title.clear();
  EXPECT_EQ(Read(untitled.Bytes() + "trailing bytes are the model's", ModelFileKind::kModel).status, Korv::eOk);
}

TEST(PellanoFileHeader, TellsWrongFilesApart) {
  // Starts from a valid file and changes one field, so the status can be put down to that change
  // alone.
  auto with = [](auto change) {
    ModelFile file;
    change(file);
    return file.Bytes();
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  std::string const full = ModelFile{}.Bytes();
  // Two of the cases turn on sizes: 40 bytes fall short of the fixed 64, and dropping the last
  // byte leaves 14 for a title of 15. The title size of 0xFFFFFFFF is refused by the limit, before
  // it is compared with the data.
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<ModelFileKind> expected;
    Korv::ErrorStatus status;
  } const cases[] = {
      {"empty", "", ModelFileKind::kModel, Korv::Models::eModelFileNotAModel},
      {"another format", "%PDF-1.7\n", ModelFileKind::kModel, Korv::Models::eModelFileNotAModel},
      {"a collection named .PLD", Korv::Models::Testing::Collection().Bytes(), ModelFileKind::kModel,
       Korv::Models::eModelFileNotAModel},
      {"a model named .PLC", full, ModelFileKind::kCollection, Korv::Models::eModelFileNotAModel},
      {"cut in the fixed part", full.substr(0, 40), ModelFileKind::kModel, Korv::Models::eModelFileInvalid},
      {"cut in the title", full.substr(0, full.size() - 1), ModelFileKind::kModel, Korv::Models::eModelFileInvalid},
      {"newer version", with([](ModelFile& f) { f.version = 2; }), ModelFileKind::kModel,
       Korv::Models::eModelFileVersion},
      {"wrong header size", with([](ModelFile& f) { f.headerSize = 60; }), ModelFileKind::kModel,
       Korv::Models::eModelFileInvalid},
      {"title size past any file", with([](ModelFile& f) { f.titleSizeField = 0xFFFFFFFF; }), ModelFileKind::kModel,
       Korv::Models::eModelFileInvalid},
      {"bounds not finite", with([nan](ModelFile& f) { f.bounds[1] = nan; }), ModelFileKind::kModel,
       Korv::Models::eModelFileInvalid},
      {"bounds inside out", with([](ModelFile& f) { f.bounds[0] = 11; }), ModelFileKind::kModel,
       Korv::Models::eModelFileInvalid},
  };
  for (Case const& c : cases) {
    auto const result = Read(c.bytes, c.expected);
    EXPECT_EQ(result.status, c.status) << c.what;
    // A refusal must carry a reason and no header, so a caller cannot pick up half-read fields.
    EXPECT_FALSE(result.header) << c.what;
    EXPECT_FALSE(result.error.empty()) << c.what;
  }
}

TEST(PellanoFileHeader, ReadsFilesByTheirExtension) {
  Korv::Platform::Testing::ScratchFolder folder;
  // Written as "office.PlD" and read as "OFFICE.pld": neither finding the file nor telling its
  // kind may depend on case.
  folder.Write("m/office.PlD", ModelFile{}.Bytes());
  // The same bytes as the file above, so only the extension can cause the refusal.
  folder.Write("m/office.plc", ModelFile{}.Bytes());
  // A folder with a model's extension exists but cannot be read as a file, which must be told
  // apart from a missing one.
  folder.MakeFolder("m/folder.pld");
  EXPECT_EQ(Korv::Models::ReadPellanoHeaderFile(folder.Host(L"m\\OFFICE.pld")).status, Korv::eOk);
  EXPECT_EQ(Korv::Models::ReadPellanoHeaderFile(folder.Host(L"m\\office.plc")).status,
            Korv::Models::eModelFileNotAModel);
  EXPECT_EQ(Korv::Models::ReadPellanoHeaderFile(folder.Host(L"m\\folder.pld")).status,
            Korv::Models::eModelFileUnreadable);
  EXPECT_EQ(Korv::Models::ReadPellanoHeaderFile(folder.Host(L"m\\missing.pld")).status,
            Korv::Models::eModelFileNotFound);
  // An extension that names neither kind gives no value, which is how the attach command turns
  // away a drawing.
  EXPECT_EQ(Korv::Models::ModelFileKindOf(L"a.dwg"), std::nullopt);
}

}  // namespace
