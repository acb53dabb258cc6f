#pragma once

// Test support for the underlay and point-cloud commands: a host session
// whose current drawing is saved in a scratch folder (so that files beside
// it are found by name), a way to run a script line, and look-ups of what
// the drawing holds. The open-object ledger is checked when the test ends.
// Header-only, for test executables.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/app/input.h"
#include "host/app/session.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"

namespace Korv::Underlays::Testing {

class CommandTest : public Korv::Testing::LedgerTest {
 protected:
  virtual Korv::App::SessionSettings Settings() const { return {}; }

  void SetUp() override {
    LedgerTest::SetUp();
    session_.emplace(Settings());
    ASSERT_EQ(Run(L"NEW"), kEdNormal);
    ASSERT_EQ(Run(L"SAVEAS \"" + folder_.Host(L"host.dwg") + L"\""), kEdNormal) << Util::MakeNarrowString(output_);
  }
  void TearDown() override {
    session_.reset();
    LedgerTest::TearDown();
  }

  KrDbDatabase& Drawing() const { return *session_->documents().curDocument()->database(); }

  // Runs one line; answers the command's result. The command line's text
  // is kept in output_.
  int Run(std::wstring const& line) {
    Korv::App::CommandLine::Clear();
    int const result = Korv::App::CommandProcessor::RunLine(line);
    output_ = Korv::App::CommandLine::Text();
    return result;
  }

  // The entries (key -> id, not erased) of the named-objects dictionary's
  // dictionary `key`, in order.
  std::vector<std::pair<std::wstring, KrDbObjectId>> Entries(const wchar_t* key) const {
    std::vector<std::pair<std::wstring, KrDbObjectId>> entries;
    KrDbDictionary* named = nullptr;
    if (Drawing().getNamedObjectsDictionary(named, KrDb::kForRead) != Korv::eOk) return entries;
    KrDbObject* object = nullptr;
    Korv::ErrorStatus const found = named->getAt(key, object, KrDb::kForRead);
    named->close();
    if (found != Korv::eOk) return entries;
    for (KrDbDictionary::Entry const& entry : KrDbDictionary::cast(object)->entries()) {
      if (!entry.id.isErased()) entries.emplace_back(entry.key, entry.id);
    }
    object->close();
    return entries;
  }

  // The model space entities of class `cls` (not erased).
  std::vector<KrDbObjectId> ModelSpace(KrRxClass const* cls) const {
    std::vector<KrDbObjectId> ids;
    KrDbBlockTableRecord* space = nullptr;
    if (krdbOpenObject(space, Drawing().modelSpaceId(), KrDb::kForRead) != Korv::eOk) return ids;
    for (KrDbObjectId const id : space->entityIds()) {
      if (!id.isErased() && id.objectClass() != nullptr && id.objectClass()->isDerivedFrom(cls)) ids.push_back(id);
    }
    space->close();
    return ids;
  }

  Korv::Platform::Testing::ScratchFolder folder_;
  std::optional<Korv::App::Session> session_;
  std::wstring output_;
};

}  // namespace Korv::Underlays::Testing
