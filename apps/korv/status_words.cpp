/*
 * Turns status codes into fixed words for two audiences: the tree's text output shows StatusWord,
 * where near-equal statuses share a word, while its JSON output uses StatusName and
 * HostStatusName, which keep the listed values apart. ReadSubstatusWords adds why a drawing could
 * not be read. The results are string literals, so they stay valid for the whole run and are never
 * freed.
 */
#include "apps/korv/dependency_tree.h"

#include "host/xref/xref_settings.h"

namespace Korv::Cli {

// Loaded and LoadedAlternate give the same word, so WriteTreeText adds up its counts by word: 2 of
// the one and 1 of the other show as "3 loaded". An empty word leaves the status column blank.
char const* StatusWord(Coffra::FileDataStatus::Value status) {
  using S = Coffra::FileDataStatus;
  switch (status) {
    case S::None: return "";
    case S::Loaded: return "loaded";
    case S::Unloaded: return "unloaded";
    case S::NeedsReload: return "needs reload";
    case S::NotFound: return "not found";
    case S::UnreferencedInUnresolvedTree: return "unreferenced, in an unresolved tree";
    case S::Unreferenced: return "unreferenced";
    case S::Unresolved: return "unresolved";
    case S::NoneAlternate: return "";
    case S::LoadedAlternate: return "loaded";
    case S::UnloadedAlternate: return "unloaded";
    case S::NotAnXref: return "not a reference";
    case S::UnloadedNotFound: return "unloaded, not found";
    case S::ReadFailure1: return "read failure 1";
    case S::ReadFailure2: return "read failure 2";
    case S::ReadFailure3: return "read failure 3";
    case S::ReadFailure4: return "read failure 4";
    case S::ReadFailure5: return "read failure 5";
    case S::UnreferencedNotFound: return "unreferenced, not found";
  }
  // Reached only by a number outside the cases above; without a default label a compiler can warn
  // of an enumerator left out.
  return "unknown";
}

// The names become keys of the JSON summary's byStatus object, so no two statuses may share one.
char const* StatusName(Coffra::FileDataStatus::Value status) {
  using S = Coffra::FileDataStatus;
  switch (status) {
    case S::None: return "None";
    case S::Loaded: return "Loaded";
    case S::Unloaded: return "Unloaded";
    case S::NeedsReload: return "NeedsReload";
    case S::NotFound: return "NotFound";
    case S::UnreferencedInUnresolvedTree: return "UnreferencedInUnresolvedTree";
    case S::Unreferenced: return "Unreferenced";
    case S::Unresolved: return "Unresolved";
    case S::NoneAlternate: return "NoneAlternate";
    case S::LoadedAlternate: return "LoadedAlternate";
    case S::UnloadedAlternate: return "UnloadedAlternate";
    case S::NotAnXref: return "NotAnXref";
    case S::UnloadedNotFound: return "UnloadedNotFound";
    case S::ReadFailure1: return "ReadFailure1";
    case S::ReadFailure2: return "ReadFailure2";
    case S::ReadFailure3: return "ReadFailure3";
    case S::ReadFailure4: return "ReadFailure4";
    case S::ReadFailure5: return "ReadFailure5";
    case S::UnreferencedNotFound: return "UnreferencedNotFound";
  }
  return "Unknown";
}

char const* HostStatusName(KrDb::XrefStatus status) {
  switch (status) {
    case KrDb::kNotAnXref: return "notAnXref";
    case KrDb::kResolved: return "resolved";
    case KrDb::kUnloaded: return "unloaded";
    case KrDb::kUnreferenced: return "unreferenced";
    case KrDb::kFileNotFound: return "fileNotFound";
    case KrDb::kUnresolved: return "unresolved";
  }
  return "unknown";
}

char const* ReadSubstatusWords(Korv::ErrorStatus substatus) {
  // The codes come from both Korv and Korv::Xref, so they are compared as plain ints; two of equal
  // value would not compile.
  switch (static_cast<int>(substatus)) {
    case Korv::eDrawingFileNotFound: return "no file at any place searched";
    case Korv::eDrawingFileUnreadable: return "the file cannot be read";
    case Korv::eDrawingFileNotADrawing: return "not a drawing";
    case Korv::eDrawingFileVersion: return "a drawing version this host does not read";
    case Korv::eDrawingFileInvalid: return "a malformed drawing";
    case static_cast<int>(Korv::Xref::eXrefNestingTooDeep): return "nested deeper than the host loads";
    case static_cast<int>(Korv::Xref::eXrefBadPath): return "the saved path cannot name a file";
    // Empty means no words for this code, not success: Notes then writes "read status" and the
    // number.
    default: return "";
  }
}

}  // namespace Korv::Cli
