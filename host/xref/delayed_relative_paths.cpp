/*
 * Keeps a process-wide set of marked references and rewrites their saved paths when their drawing
 * is saved. kredMarkForDelayXRefRelativePathResolve fills the set. The save participant then works
 * in a pair of calls: WillSave changes the paths and notes what it did, and SaveEnded uses those
 * notes to drop the marks or put the old paths back.
 */
#include "host/xref/delayed_relative_paths.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/save_participant.h"
#include "host/util/path.h"
#include "host/xref/reference_set.h"
#include "host/xref/relative_path.h"
#include "host/xref/xref_settings.h"
#include "host/platform/never_destroyed.h"

namespace {

// Ids are never reused in the process, so a mark outlives nothing it could
// be confused with: a mark whose block is gone is dropped when met.
std::set<KrDbObjectId>& Marks() {
  // Created on first use and never destroyed, so it can be used during static initialization and
  // shutdown alike.
  static Korv::Platform::NeverDestroyed<std::set<KrDbObjectId>> marks;
  return *marks;
}

// Where the reference's file is: the file of the drawing loaded for it, else
// what the host's search finds, else the saved path as it stands.
std::wstring FullPathOf(KrDbBlockTableRecord const& record) {
  if (KrDbDatabase const* const loaded = record.xrefDatabase(true); loaded != nullptr && !loaded->fileName().empty()) {
    return loaded->fileName();
  }
  // With no parent folder given, a relative path such as "sub\plan.dwg" is looked for by its file
  // name alone, in the folders of the search path.
  Korv::Xref::FoundFile const found = Korv::Xref::FindReferenceFile(record.pathName(), L"");
  return found.found ? found.path : record.pathName();
}

class DelayedRelativePaths final : public Korv::Db::SaveParticipant {
 public:
  DelayedRelativePaths() { Korv::Db::SetSaveParticipant(this); }
  ~DelayedRelativePaths() override { Korv::Db::SetSaveParticipant(nullptr); }

  void WillSave(KrDbDatabase& database, const wchar_t* fileName) override {
    rewritten_.clear();
    TwXREFString const folder(Util::Path::GetDirectoryName(fileName));
    std::set<KrDbObjectId>& marks = Marks();
    for (auto mark = marks.begin(); mark != marks.end();) {
      KrDbBlockTableRecord* record = nullptr;
      if (krdbOpenObject(record, *mark, KrDb::kForRead) != Korv::eOk) {
        // erase returns the next mark, so this branch must skip the increment at the end of the
        // loop.
        mark = marks.erase(mark);
        continue;
      }
      // The set holds marks of every drawing in the process; those of other drawings are left for
      // their own save.
      bool const here = record->database() == &database && record->isFromExternalReference();
      std::wstring const old = record->pathName();
      TwXREFString relative;
      bool const related = here && ConstructRelativePath(TwXREFString(FullPathOf(*record)), folder, relative) != 0;
      // Closed before SetPath opens the same record for write; the old path has been copied by
      // then.
      record->close();
      if (related && relative.text() != old && SetPath(*mark, relative.text())) rewritten_.emplace_back(*mark, old);
      // Noted even when the path could not be related or did not change, so a good save drops that
      // mark too.
      if (here) saving_.push_back(*mark);
      ++mark;
    }
  }

  void SaveEnded(KrDbDatabase& /*database*/, bool saved) override {
    if (saved) {
      // Marks go only now, not in WillSave, so that after a failed save the next one tries again.
      for (KrDbObjectId const& id : saving_) Marks().erase(id);
    } else {
      for (auto const& [id, old] : rewritten_) SetPath(id, old);
    }
    rewritten_.clear();
    saving_.clear();
  }

 private:
  static bool SetPath(KrDbObjectId id, std::wstring const& path) {
    KrDbBlockTableRecord* record = nullptr;
    if (krdbOpenObject(record, id, KrDb::kForWrite) != Korv::eOk) return false;
    Korv::ErrorStatus const status = record->setPathName(path.c_str());
    record->close();
    return status == Korv::eOk;
  }

  // Each changed reference with its path from before the save.
  std::vector<std::pair<KrDbObjectId, std::wstring>> rewritten_;
  std::vector<KrDbObjectId> saving_;
};

// Its constructor registers it with the host, so saves are followed without any further call.
DelayedRelativePaths participant;

}  // namespace

Korv::ErrorStatus kredMarkForDelayXRefRelativePathResolve(KrDbObjectId const& referenceBlock) {
  if (referenceBlock.isNull()) return Korv::eNullObjectId;
  KrDbBlockTableRecord* record = nullptr;
  // An id that cannot be opened gets the same answer as a block that is no reference.
  if (krdbOpenObject(record, referenceBlock, KrDb::kForRead) != Korv::eOk) return Korv::Xref::eXrefNotAReference;
  bool const reference = record->isFromExternalReference();
  record->close();
  if (!reference) return Korv::Xref::eXrefNotAReference;
  Marks().insert(referenceBlock);
  return Korv::eOk;
}

namespace Korv::Xref {

bool IsMarkedForDelayedRelativePath(KrDbObjectId const& referenceBlock) { return Marks().contains(referenceBlock); }

}  // namespace Korv::Xref
