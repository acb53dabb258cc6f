#pragma once

// The reference handlers' tests: a fresh host session per test (which
// checks the open-object ledger at the end), a project of drawing files on
// disk, and helpers to open its drawings as documents and find their
// blocks. Header-only, for the module's tests.
//
//   class MyTest : public KrxTesting::XrefProjectTest {};
//   TEST_F(MyTest, ...) {
//     Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
//     Project().Drawing("a.dwg");
//     KrDbDatabase& host = Open("host.dwg");
//     KrDbObjectId a = Block(host, L"A");
//   }

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "host/app/document_manager.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/xref/testing/project_builder.h"
#include "xrefservice/testing/host_session.h"

namespace KrxTesting {

class XrefProjectTest : public HostTest {
 protected:
  Korv::Testing::ProjectBuilder& Project() { return project_; }

  // Writes the project and opens the drawing as the current document.
  KrDbDatabase& Open(std::string const& relative) {
    project_.Write();
    KrApDocument* document = nullptr;
    Korv::ErrorStatus const status = krDocManagerPtr()->openDocument(project_.Host(relative).c_str(), document);
    EXPECT_EQ(status, Korv::eOk) << relative;
    if (status != Korv::eOk) throw std::runtime_error("cannot open " + relative);
    return *document->database();
  }

  // The id of the block of that name in the database (erased blocks too);
  // null when there is none.
  static KrDbObjectId Block(KrDbDatabase const& database, std::wstring const& name) {
    KrDbObjectId id;
    KrDbBlockTable* table = nullptr;
    if (database.getBlockTable(table, KrDb::kForRead) != Korv::eOk) return id;
    static_cast<void>(table->getAt(name.c_str(), id, true));
    table->close();
    return id;
  }

  // The loaded database of a reference's block (null when not loaded).
  static KrDbDatabase* Loaded(KrDbObjectId block) {
    KrDbBlockTableRecord* record = nullptr;
    if (krdbOpenObject(record, block, KrDb::kForRead, true) != Korv::eOk) return nullptr;
    KrDbDatabase* const database = record->xrefDatabase(true);
    record->close();
    return database;
  }

  static KrDb::XrefStatus StatusOf(KrDbObjectId block) {
    KrDbBlockTableRecord* record = nullptr;
    if (krdbOpenObject(record, block, KrDb::kForRead, true) != Korv::eOk) return KrDb::kNotAnXref;
    KrDb::XrefStatus const status = record->xrefStatus();
    record->close();
    return status;
  }

 private:
  Korv::Testing::ProjectBuilder project_;
};

}  // namespace KrxTesting
