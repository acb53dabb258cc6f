#pragma once

// A host session whose module path holds the folder of KrBIMUnderlayZdx.zdx
// (KORV_BIM_DIR, set by the build for the tests that link this), with a
// drawing open in a scratch project and helpers to make model-review files
// and look at what the drawing holds. Header-only, for tests.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/models/pellano_model.h"
#include "host/models/pellano_model_def.h"
#include "host/models/pellano_model_def_factory.h"
#include "host/models/testing/model_file.h"
#include "host/platform/path_mapping.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"
#include "host/xref/testing/project_builder.h"

namespace Korv::Models::Testing {

inline App::SessionSettings ModelModuleSettings(bool withModule = true) {
  App::SessionSettings settings;
  if (withModule) settings.modulePath = std::vector<std::wstring>{Platform::ToHostPath(KORV_BIM_DIR).value_or(L"")};
  return settings;
}

// A definition's name and state, as the tests compare them.
struct ModelState {
  std::wstring name;
  std::wstring source;
  bool loaded = false;
  int references = 0;
  bool operator==(ModelState const&) const = default;
};

inline void PrintTo(ModelState const& state, std::ostream* out) {
  *out << Util::MakeNarrowString(state.name) << " " << Util::MakeNarrowString(state.source)
       << (state.loaded ? " loaded " : " unloaded ") << state.references;
}

class ModelSessionTest : public Korv::Testing::LedgerTest {
 protected:
  virtual bool WithModule() const { return true; }

  void SetUp() override {
    LedgerTest::SetUp();
    session_.emplace(ModelModuleSettings(WithModule()));
    project_.Drawing("host.dwg");
    project_.Write();
    project_.WriteText("models/office.pld", ModelFile{}.Bytes());
    project_.WriteText("models/survey.plc", Collection().Bytes());
    project_.WriteText("models/fake.pld", "%PDF-1.7 not a model\n");
    ASSERT_EQ(App::CommandProcessor::RunLine(L"OPEN \"" + project_.Host("host.dwg") + L"\""), kEdNormal);
  }
  void TearDown() override {
    session_.reset();
    LedgerTest::TearDown();
  }

  KrDbDatabase& Drawing() const { return *session_->documents().curDocument()->database(); }

  // Runs a script line; answers what it printed.
  std::wstring Run(std::wstring const& line, int expected = kEdNormal) {
    App::CommandLine::Clear();
    int const result = App::CommandProcessor::RunLine(line);
    std::wstring const printed = App::CommandLine::Text();
    EXPECT_EQ(result, expected) << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(printed);
    return printed;
  }

  // The drawing's models in dictionary order, with their references.
  std::vector<ModelState> Models() const {
    std::vector<ModelState> states;
    KrDbDictionary* dictionary = nullptr;
    KrDbObjectId const dictionaryId = PellanoModelDefFactory::getDefinitionDictionaryId(&Drawing());
    if (krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != eOk) return states;
    for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
      KrDbPellanoModelDef* definition = nullptr;
      if (krdbOpenObject(definition, entry.id, KrDb::kForRead) != eOk) continue;
      states.push_back({entry.key, definition->sourceFileName(), definition->isLoaded(), definition->entityCount()});
      definition->close();
    }
    dictionary->close();
    return states;
  }

  KrDbObjectId ModelId(const wchar_t* name) const {
    KrDbDictionary* dictionary = nullptr;
    KrDbObjectId id;
    if (krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(&Drawing()), KrDb::kForRead) ==
        eOk) {
      dictionary->getAt(name, id);
      dictionary->close();
    }
    return id;
  }

  // A block of the drawing by name, made when missing.
  KrDbObjectId BlockNamed(const wchar_t* name) const {
    KrDbBlockTable* table = nullptr;
    KrDbObjectId id;
    EXPECT_EQ(Drawing().getBlockTable(table, KrDb::kForWrite), eOk);
    if (table == nullptr) return id;
    if (table->getAt(name, id) != eOk) {
      auto* const block = new KrDbBlockTableRecord;
      block->setName(name);
      EXPECT_EQ(table->add(id, block), eOk);
      block->close();
    }
    table->close();
    return id;
  }

  // A new model reference of `definition` in `block` (made through the
  // registered class, as a drawing read makes it).
  KrDbObjectId AddReference(KrDbObjectId block, KrDbObjectId definition) const {
    KrRxObject* const made = KrDbPellanoModel::desc()->create();
    auto* const reference = KrDbPellanoModel::cast(made);
    KrDbObjectId id;
    KrDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(krdbOpenObject(record, block, KrDb::kForWrite), eOk);
    if (reference == nullptr || record == nullptr) {
      delete made;
      if (record != nullptr) record->close();
      return id;
    }
    reference->setDefinitionId(definition);
    EXPECT_EQ(record->appendKrDbEntity(id, reference), eOk);
    reference->close();
    record->close();
    return id;
  }

  Korv::Testing::ProjectBuilder project_;
  std::optional<App::Session> session_;
};

}  // namespace Korv::Models::Testing
