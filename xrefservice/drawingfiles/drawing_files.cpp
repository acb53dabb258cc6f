/*
 * Answers single questions about drawing files and converts single values, with no state kept
 * between calls. The two temporary-name tests look only at the text of the path, so the file need
 * not exist. GetImageFilterString and ValidateSymbolNames ask a host service and turn a missing
 * one into an empty text or false. IsObjectInXref is the one with several steps: it checks that
 * the id can be opened, then looks the object's database up in the reference graph of the current
 * drawing.
 */
#include "xrefservice/drawingfiles/drawing_files.h"

#include "host/app/application_services.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/db/date.h"
#include "host/db/object.h"
#include "host/platform/shell_strings.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace ZdxUtil {

Korv::ErrorStatus readDwgFile(KrDbDatabase& database, std::wstring const& fileName, KrDb::OpenMode /*mode*/,
                              bool /*allowCpConversion*/, std::wstring const& /*password*/) {
  return database.readDwgFile(fileName.c_str());
}

bool IsWblockFile(const wchar_t* fileName) {
  if (fileName == nullptr) return false;
  // Without an extension PathFindExtensionW gives the end of the text, not null, so "plan"
  // compares as an empty extension and is refused.
  if (_wcsicmp(PathFindExtensionW(fileName), L".dwg") != 0) return false;
  // Only a match at position 0 counts: "A$C1F2" has it at 0, "plan_A$C" at 5, and a folder called
  // A$C is cut off before the search.
  return Util::findI(Util::Path::GetFileNameWithoutExtension(fileName), L"A$C") == 0;
}

bool IsAutoSave(const wchar_t* fileName) {
  return fileName != nullptr && _wcsicmp(PathFindExtensionW(fileName), L".sv$") == 0;
}

bool IsSaveToTemp(KrDbDatabase* database, const wchar_t* fileName) {
  if (database == nullptr || fileName == nullptr) return false;
  const wchar_t* own = nullptr;
  if (database->getFilename(own) != Korv::eOk || own == nullptr || *own == L'\0') return false;
  return lstrcmpiW(own, fileName) != 0;
}

SYSTEMTIME UtcToLocalSysTime(Util::DateTime const& time) {
  KrDbDate date;
  date.setTime(Util::ToSystemTime(time));
  date.universalToLocal();
  SYSTEMTIME local{};
  date.getTime(local);
  return local;
}

std::wstring GetImageFilterString() {
  KrTwHostImageAppServices* const services = getTwHostImageAppServices();
  if (services == nullptr) return {};
  const wchar_t* const text = services->fileFilterText(0);
  return text != nullptr ? std::wstring(text) : std::wstring();
}

bool ValidateSymbolNames(std::wstring const& name) {
  KrDbSymbolUtilities const* const services = KrDbSymbolUtilities::servicesPtr();
  return services != nullptr && services->validateSymbolName(name.c_str(), false) == Korv::eOk;
}

namespace {
// The current drawing's database; the host database as a fall-back.
KrDbDatabase const* CurrentDrawing(const KrDbDatabase* fallback) {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  return document != nullptr && document->database() != nullptr ? document->database() : fallback;
}
}  // namespace

bool IsObjectInXref(const KrDbDatabase* hostDatabase, KrDbObjectId const& id) {
  if (id.isNull()) return false;
  KrDbObject* object = nullptr;
  if (krdbOpenObject(object, id, KrDb::kForRead) != Korv::eOk || object == nullptr) return false;
  // Only the id is needed from here on.
  object->close();
  KrDbDatabase const* const objectDatabase = id.database();
  if (objectDatabase == nullptr || hostDatabase == nullptr) return false;
  KrDbXrefGraph graph;
  // The drawing is itself a node, so a count of 1 means that it has no references; a host with one
  // attached drawing has 2.
  if (GetXrefGraph(*CurrentDrawing(hostDatabase), graph, true) != Korv::eOk || graph.numNodes() <= 1) return false;
  return graph.xrefNode(objectDatabase) != nullptr;
}

}  // namespace ZdxUtil
