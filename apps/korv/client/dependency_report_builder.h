#pragma once

// Builds `korv deps`'s report of a document's drawing
// (apps/korv/dependency_report.h) through the module's requests, as the
// add-in asks them: inside one AutoEnableRequestCache, each drawing's
// children by the children request, named and typed by the
// file-name-and-type request, then the local status of every file at once
// (with a repository folder, the most-recent request, which asks the local
// status on the way, the folder playing the repository).

#include <string>

#include "apps/korv/dependency_report.h"

class KrApDocument;

namespace Korv::Cli {

// The document must be the current one; `repository` a native folder, or
// empty for none (Korv::Repository::FolderRepository; its errors pass as
// std::runtime_error). Leaves no host object open.
DependencyReport BuildDependencyReport(KrApDocument& document, std::string const& repository);

}  // namespace Korv::Cli
