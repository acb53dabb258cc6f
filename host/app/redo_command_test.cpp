// REDO and MREDO take undone commands forward again, read from a script.

#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/app/session.h"
#include "host/app/test_support.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/undo_controller.h"
#include "host/testing/no_open_objects.h"

namespace {

using Korv::App::Testing::Hex;

using Korv::App::CommandLine;
using Korv::App::CommandProcessor;

class RedoCommands : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    ASSERT_EQ(CommandProcessor::RunLine(L"NEW"), kEdNormal);
    CommandLine::Clear();
  }

  KrDbDatabase& Database() { return *session_.documents().curDocument()->database(); }

  KrDbObjectId AddEntity() { return Korv::App::Testing::AddEntity(Database()); }

  // Which of the entities are erased, as "1" and "0".
  static std::string Erased(std::initializer_list<KrDbObjectId> ids) {
    std::string flags;
    for (KrDbObjectId const id : ids) flags += id.isErased() ? '1' : '0';
    return flags;
  }

  static bool Printed(const wchar_t* text) { return CommandLine::Text().find(text) != std::wstring::npos; }

  Korv::App::Session session_;
};

TEST_F(RedoCommands, RedoAndMredoFromAScript) {
  KrDbObjectId const a = AddEntity();
  KrDbObjectId const b = AddEntity();
  KrDbObjectId const c = AddEntity();
  KrDbObjectId const d = AddEntity();
  auto run = [](std::wstring const& script) {
    Korv::App::ScriptResult const result = CommandProcessor::RunScript(script);
    EXPECT_EQ(result.ended, result.commands) << "every command ends normally";
  };

  run(L"ERASE " + Hex(a) + L" \"\"\nERASE " + Hex(b) + L" \"\"\nERASE " + Hex(c) + L" \"\"\nUNDO 3\n");
  EXPECT_EQ(Erased({a, b, c}), "000");
  run(L"REDO\n");
  EXPECT_EQ(Erased({a, b, c}), "100") << "one step, the oldest undone first";
  run(L"MREDO x 1\n");  // a wrong answer is asked again
  EXPECT_TRUE(Printed(L"Requires a positive whole number or All."));
  EXPECT_EQ(Erased({a, b, c}), "110");
  run(L"MREDO All\n");
  EXPECT_EQ(Erased({a, b, c}), "111");

  // Nothing left: said so, and no failure of the command.
  CommandLine::Clear();
  EXPECT_EQ(CommandProcessor::RunLine(L"REDO"), kEdNormal);
  EXPECT_TRUE(Printed(L"Nothing to redo."));

  // More asked than there is: all of it, and said so.
  run(L"UNDO 2\nMREDO 5\n");
  EXPECT_EQ(Erased({a, b, c}), "111");
  EXPECT_TRUE(Printed(L"Everything has been redone."));

  // A cancelled command's changes are rolled back, not kept for redo.
  EXPECT_EQ(CommandProcessor::RunLine(L"ERASE " + Hex(d) + L" ^C"), kEdCancel);
  EXPECT_EQ(Database().undoController()->redoGroupCount(), 0u);
  run(L"REDO\n");
  EXPECT_EQ(Erased({d}), "0");

  // A new command drops what was undone.
  run(L"U\nERASE " + Hex(d) + L" \"\"\nREDO\n");
  EXPECT_EQ(Erased({c, d}), "01");
}

TEST_F(RedoCommands, RedoBringsAnUndoneAppendBackUnderItsId) {
  KrDbObjectId const entity = AddEntity();  // its own undo group
  ASSERT_EQ(CommandProcessor::RunLine(L"U"), kEdNormal);
  EXPECT_FALSE(entity.isValid());
  ASSERT_EQ(CommandProcessor::RunLine(L"REDO"), kEdNormal);
  EXPECT_TRUE(entity.isValid());
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, Database().modelSpaceId(), KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(space->entityIds(), (std::vector<KrDbObjectId>{entity}));
  space->close();
}

}  // namespace
