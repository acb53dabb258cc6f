#pragma once

// What `korv repath` asks of its client module, KorvClient.krx: which saved
// paths of a drawing would change, worked out through the reference
// service's requests and saved-path operations. The change itself is made by
// the client's host command REPATH (apps/korv/client/repath_references.h),
// which korv runs in each document like any host command, so that it is one
// step of the host's undo. The client exports kRepathInterfaceSymbol, a
// function that gives the one RepathClient.

#include <string>
#include <vector>

class KrApDocument;

namespace Korv::Cli {

inline constexpr char kRepathInterfaceSymbol[] = "korvRepathInterface";
// The client's command, and the keywords of its last question.
inline constexpr wchar_t kRepathCommand[] = L"REPATH";
inline constexpr wchar_t kRepathRelative[] = L"Relative";
inline constexpr wchar_t kRepathAsGiven[] = L"As-given";

struct RepathRequest {
  // Host paths (either separator): saved paths that are `from` or lie
  // below it get `to` in its place.
  std::wstring from;
  std::wstring to;
  // Make the new path relative to the drawing's folder, as the host does
  // when its reference path setting asks for relative paths.
  bool relative = false;
};

struct RepathChange {
  int type = 0;           // Attachment::FileType::Enum
  std::wstring name;      // the reference's name in the drawing
  std::wstring oldPath;   // the saved path now
  std::wstring newPath;   // the saved path it gets
  // A file is at the new path (a relative one taken against the drawing's
  // folder). Where there is none, an attached drawing shows as not found
  // unless the host's search finds it by name elsewhere.
  bool fileThere = false;
};

class RepathClient {
 public:
  // The changes REPATH would make to the document's own references (not
  // those of drawings attached to it: their paths are saved in their own
  // files), in the service's order of kinds. The document must be the
  // current one. Changes nothing, leaves nothing open.
  virtual std::vector<RepathChange> Plan(KrApDocument& document, RepathRequest const& request) const = 0;

  virtual ~RepathClient() = default;
};

using RepathInterfaceFunction = RepathClient const* (*)();

}  // namespace Korv::Cli
