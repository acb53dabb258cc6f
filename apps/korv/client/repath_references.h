#pragma once

// Repathing a drawing's references the way the data-management add-in does
// it: every saved path of the drawing's own references that is a given
// folder or file, or lies below it, is rewritten to lie below another, with
// the reference service's saved-path operations, and each reference is
// reloaded from its new place.
//
// The work is the host command REPATH, which the client puts on the host's
// command stack, so that it runs as one command with one undo group:
//
//   REPATH <old> <new> <Relative | As-given>
//
// On the current document's drawing. A reference that cannot take its new
// path fails the command, and the host then takes back all it changed.
// Covered: attached drawings (KrxUtil::ModifyXrefSavedPath), raster images
// and DWF, DGN and PDF underlays (the service's image and underlay infos),
// point clouds of both generations, models, data links and data
// extractions (their definitions or the data-link handler, as korv pack
// rewrites them: reference_saved_path.h). A loaded reference that does not
// load from its new place fails the command.

#include <optional>
#include <string>
#include <vector>

#include "apps/korv/repath_client.h"

class KrApDocument;

namespace Korv::Cli {

// `savedPath` with `from` in its place replaced by `to`, when `savedPath`
// is `from` or lies below it; nothing otherwise. Paths are compared as the
// host compares file names (case ignored) with either separator; `from`
// matches whole components only ("C:\old" is not a start of "C:\older\a").
// Separators at the end of `from` and `to` are not counted. An empty
// `from` matches nothing.
std::optional<std::wstring> ReplacePathStart(std::wstring const& savedPath, std::wstring const& from,
                                             std::wstring const& to);

// The changes REPATH makes to the document's own references (the document
// is the current one). Leaves nothing open, changes nothing.
std::vector<RepathChange> PlanRepath(KrApDocument& document, RepathRequest const& request);

// Puts REPATH on the host's command stack, and takes it off.
void AddRepathCommand();
void RemoveRepathCommand();

}  // namespace Korv::Cli
