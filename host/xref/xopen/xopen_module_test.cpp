// KrXopen.qrx loaded as modules load it: through the host's dynamic linker
// from the module path, its function found by service and symbol name.

#include <string>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/dynamic_linker.h"
#include "host/app/session.h"
#include "host/app/system_registry.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object_id_array.h"
#include "host/platform/path_mapping.h"
#include "host/testing/no_open_objects.h"
#include "host/util/path.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_settings.h"

namespace {

using OpenXrefFile = Korv::ErrorStatus (*)(const KrDbObjectIdArray& ids, bool makeCurrent);

// The linker searches the folder named by KORV_XOPEN_DIR, a native path that is turned into a host
// path first because modulePath holds host paths.
Korv::App::SessionSettings ModuleFolder() {
  Korv::App::SessionSettings settings;
  settings.modulePath = std::vector<std::wstring>{Korv::Platform::ToHostPath(KORV_XOPEN_DIR).value_or(L"")};
  return settings;
}

// Gives a null id when the block table cannot be opened. The table is closed before returning, so
// no object stays open between test steps.
KrDbObjectId BlockId(KrDbDatabase const& database, const wchar_t* name) {
  KrDbBlockTable* table = nullptr;
  KrDbObjectId id;
  if (database.getBlockTable(table, KrDb::kForRead) != Korv::eOk) return id;
  table->getAt(name, id);
  table->close();
  return id;
}

// Null when the record cannot be opened or has no loaded drawing. The record is closed before its
// database is handed out, and the caller does not own that database.
KrDbDatabase* LoadedFor(KrDbObjectId block) {
  KrDbBlockTableRecord* record = nullptr;
  if (krdbOpenObject(record, block, KrDb::kForRead) != Korv::eOk) return nullptr;
  KrDbDatabase* const loaded = record->xrefDatabase();
  record->close();
  return loaded;
}

class XopenModule : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // One reference for each situation: A is loaded and brings C with it, U has a file but is
    // unloaded, and M names a file that is not written.
    project_.Drawing("host.dwg")
        .Attach(L"A", L"a.dwg")
        .Attach(L"U", L"parts\\u.dwg", {.unloaded = true})
        .Attach(L"M", L"missing.dwg");
    project_.Drawing("a.dwg").Attach(L"C", L"c.dwg");
    project_.Drawing("c.dwg");
    project_.Drawing("parts/u.dwg");
    project_.Write();
    KrApDocument* document = nullptr;
    ASSERT_EQ(session_.documents().openDocument(project_.Host("host.dwg").c_str(), document), Korv::eOk);
    host_ = document;
    ASSERT_TRUE(krrxLoadModule(L"KrXopen.qrx", false, true));
    ASSERT_TRUE(krrxServiceIsRegistered(L"KorvXopen"));
    // The cast is unchecked, so OpenXrefFile must match the exported function's signature exactly.
    open_ = reinterpret_cast<OpenXrefFile>(session_.linker().getSymbolAddress(L"KorvXopen", L"krdbOpenXrefFile"));
    ASSERT_NE(open_, nullptr);
  }

  std::wstring CurrentFile() const {
    return Util::Path::GetFileName(session_.documents().curDocument()->fileName());
  }

  Korv::Testing::ProjectBuilder project_;
  // Declared after project_, so the session is destroyed before the project it has files open
  // from.
  Korv::App::Session session_{ModuleFolder()};
  KrApDocument* host_ = nullptr;
  OpenXrefFile open_ = nullptr;
};

TEST_F(XopenModule, OpensTheReferencedDrawingsAsDocuments) {
  KrDbDatabase const& host = *host_->database();
  KrDbObjectId const a = BlockId(host, L"A");
  KrDbObjectId const u = BlockId(host, L"U");
  ASSERT_NE(LoadedFor(a), nullptr);
  // C is a block of a.dwg, so it is looked up in the database loaded for A and not in the host
  // drawing.
  KrDbObjectId const c = BlockId(*LoadedFor(a), L"C");
  // Loaded (A), nested (C, a block of a.dwg's loaded copy), not loaded (U:
  // its file is searched for).
  ASSERT_EQ(open_(KrDbObjectIdArray{a, c, u}, true), Korv::eOk);
  // The host drawing plus a.dwg, c.dwg and u.dwg.
  EXPECT_EQ(session_.documents().documentCount(), 4u);
  EXPECT_EQ(CurrentFile(), L"u.dwg") << "the last one opened is current";

  // A file shown already is not opened again; without makeCurrent the
  // current document stays.
  session_.documents().setCurDocument(host_, KrAp::kDocLockNone, true);
  ASSERT_EQ(open_(KrDbObjectIdArray{a}, false), Korv::eOk);
  EXPECT_EQ(session_.documents().documentCount(), 4u);
  EXPECT_EQ(CurrentFile(), L"host.dwg");
  // The file is open already, so makeCurrent only switches to its document.
  ASSERT_EQ(open_(KrDbObjectIdArray{a}, true), Korv::eOk);
  EXPECT_EQ(CurrentFile(), L"a.dwg");
}

TEST_F(XopenModule, ChecksEveryIdBeforeOpeningAny) {
  KrDbDatabase const& host = *host_->database();
  KrDbObjectId const a = BlockId(host, L"A");
  struct Case {
    KrDbObjectIdArray ids;
    Korv::ErrorStatus status;
  };
  // The second ids are a null id, a block that is not a reference, and a reference whose file
  // cannot be found.
  Case const cases[] = {
      {{a, KrDbObjectId()}, Korv::eNullObjectId},
      {{a, host.modelSpaceId()}, Korv::Xref::eXrefNotAReference},
      {{a, BlockId(host, L"M")}, Korv::eDrawingFileNotFound},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(open_(c.ids, true), c.status);
    EXPECT_EQ(session_.documents().documentCount(), 1u) << "nothing opened";
    EXPECT_EQ(CurrentFile(), L"host.dwg");
  }
  // An empty list is a success with nothing to do, not an error.
  EXPECT_EQ(open_(KrDbObjectIdArray{}, true), Korv::eOk);
}

}  // namespace
