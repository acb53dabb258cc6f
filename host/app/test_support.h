/*
 * Gives tests a way to compare host events as plain text. EditorLog and DocumentLog turn each
 * callback they override into one line and append it to a Log supplied by the test; when both
 * share a Log, its order shows how editor and document events interleave. AddEntity and Hex work
 * together too: one makes an entity in a drawing, the other spells its id for a command line.
 */
#pragma once

// Helpers for the host application's tests: reactors that write what they
// hear into one shared log, and the fixture modules' folder. Test-only.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/document_manager.h"
#include "host/app/editor.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/platform/path_mapping.h"
#include "host/util/strings.h"

namespace Korv::App::Testing {

using Log = std::vector<std::wstring>;

// A new entity in the model space of `database`.
inline KrDbObjectId AddEntity(KrDbDatabase& database) {
  KrDbBlockTableRecord* space = nullptr;
  KrDbObjectId id;
  // A failed expectation is recorded but does not stop the test, so the null check below is still
  // needed before the space is used.
  EXPECT_EQ(krdbOpenObject(space, database.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
  if (space == nullptr) return id;
  auto* const entity = new KrDbEntity;
  EXPECT_EQ(space->appendKrDbEntity(id, entity), Korv::eOk);
  // The entity is still open after it is appended, so it is closed here as well as the space;
  // otherwise later opens could find them in use.
  entity->close();
  space->close();
  return id;
}

// An id as ERASE takes it: hexadecimal.
inline std::wstring Hex(KrDbObjectId id) {
  // A 64-bit value takes at most 16 hexadecimal digits, so 32 characters leave room for the
  // terminator. An id of 255 gives ff.
  wchar_t text[32];
  std::swprintf(text, 32, L"%llx", static_cast<unsigned long long>(id.value()));
  return text;
}

// Writes the event's name followed by its text argument, so a start of LINE is logged as
// "commandWillStart LINE". Database pointers and the flag of sysVarChanged are dropped. The object
// does not add itself to the editor; the test must do that, and must keep the Log alive as long as
// this object, which holds only a reference.
class EditorLog : public KrEditorReactor {
 public:
  explicit EditorLog(Log& log) : log_(log) {}
  void commandWillStart(const wchar_t* name) override { Add(L"commandWillStart ", name); }
  void commandEnded(const wchar_t* name) override { Add(L"commandEnded ", name); }
  void commandCancelled(const wchar_t* name) override { Add(L"commandCancelled ", name); }
  void commandFailed(const wchar_t* name) override { Add(L"commandFailed ", name); }
  void lispWillStart(const wchar_t* text) override { Add(L"lispWillStart ", text); }
  void lispEnded() override { Add(L"lispEnded", L""); }
  void lispCancelled() override { Add(L"lispCancelled", L""); }
  void beginDwgOpen(const wchar_t* name) override { Add(L"beginDwgOpen ", name); }
  void endDwgOpen(const wchar_t* name, KrDbDatabase*) override { Add(L"endDwgOpen ", name); }
  void databaseConstructed(KrDbDatabase*) override { Add(L"databaseConstructed", L""); }
  void databaseToBeDestroyed(KrDbDatabase*) override { Add(L"databaseToBeDestroyed", L""); }
  void sysVarWillChange(const wchar_t* name) override { Add(L"sysVarWillChange ", name); }
  void sysVarChanged(const wchar_t* name, bool) override { Add(L"sysVarChanged ", name); }
  void beginDocClose(KrDbDatabase*) override { Add(L"beginDocClose", L""); }
  void beginSave(KrDbDatabase*, const wchar_t* name) override { Add(L"beginSave ", name); }
  void saveComplete(KrDbDatabase*, const wchar_t* name) override { Add(L"saveComplete ", name); }
  void abortSave(KrDbDatabase*) override { Add(L"abortSave", L""); }
  void modelessOperationWillStart(const wchar_t* text) override { Add(L"modelessWillStart ", text); }
  void modelessOperationEnded(const wchar_t* text) override { Add(L"modelessEnded ", text); }

 private:
  void Add(const wchar_t* what, const wchar_t* text) { log_.push_back(std::wstring(what) + text); }
  Log& log_;
};

// Documents are logged by title, so expected lines can be written as text: a document titled
// Drawing1.dwg gives "created Drawing1.dwg". The Log must outlive this object.
class DocumentLog : public KrApDocManagerReactor {
 public:
  explicit DocumentLog(Log& log) : log_(log) {}
  void documentCreateStarted(KrApDocument* d) override { Add(L"createStarted ", d); }
  void documentCreated(KrApDocument* d) override { Add(L"created ", d); }
  void documentCreateCanceled(KrApDocument* d) override { Add(L"createCanceled ", d); }
  void documentToBeDestroyed(KrApDocument* d) override { Add(L"toBeDestroyed ", d); }
  void documentDestroyed(const wchar_t* name) override { log_.push_back(std::wstring(L"destroyed ") + name); }
  void documentBecameCurrent(KrApDocument* d) override { Add(L"becameCurrent ", d); }
  void documentToBeActivated(KrApDocument* d) override { Add(L"toBeActivated ", d); }
  void documentToBeDeactivated(KrApDocument* d) override { Add(L"toBeDeactivated ", d); }
  void documentActivated(KrApDocument* d) override { Add(L"activated ", d); }

 private:
  // The title is read during the callback, so the log keeps no pointer to a document that may be
  // destroyed later.
  void Add(const wchar_t* what, KrApDocument* document) { log_.push_back(what + document->title()); }
  Log& log_;
};

// The folder the fixture modules are built into, as a host path.
inline std::wstring FixtureFolder() {
#ifdef KORV_FIXTURE_DIR
  return Korv::Platform::ToHostPath(KORV_FIXTURE_DIR).value_or(L"");
#else
  // Lets the header compile in builds that do not define the fixture folder.
  return L"";
#endif
}

}  // namespace Korv::App::Testing
