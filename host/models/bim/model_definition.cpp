/*
 * Keeps a model definition as a saved path, the place where its file was found, the status of the
 * last load and, while loaded, the file's header. The path is resolved by Find against the
 * drawing's folder, and load() then reads the header from the result. A definition counts as
 * loaded exactly while header_ has a value. The accessors assert read access and the changing
 * methods write access, so callers open the object in the right mode first. The two filing methods
 * must agree on the order of fields and on where a drawing file stops.
 */
#include "host/models/bim/model_definition.h"

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/models/bim/model_file_search.h"
#include "host/models/model_status.h"
#include "host/models/pellano_model.h"
#include "host/util/path.h"

namespace KrBim {
namespace {

using Korv::ErrorStatus;
using Korv::Models::PellanoFileHeader;

// The title goes through the undo filer byte by byte: it is UTF-8 as the
// file had it, valid or not.
std::wstring Widened(std::string const& bytes) {
  std::wstring wide;
  // Goes through unsigned char because plain char may be signed: byte 0xC3 must become 0x00C3, not
  // a sign-extended value.
  for (char const c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}
// Undoes Widened, where each character stands for one byte; only the low 8 bits are kept.
std::string Narrowed(std::wstring const& wide) {
  std::string bytes;
  for (wchar_t const c : wide) bytes.push_back(static_cast<char>(c & 0xFF));
  return bytes;
}

// The order and widths here must match ReadHeader, since the fields carry no tags.
void WriteHeader(KrDbDwgFiler& filer, PellanoFileHeader const& header) {
  filer.writeInt16(header.kind == Korv::Models::ModelFileKind::kModel ? 0 : 1);
  filer.writeInt32(header.version);
  filer.writeUInt32(header.elementCount);
  for (double const bound : header.bounds) filer.writeDouble(bound);
  filer.writeWideString(Widened(header.title));
}

// Does not look at the filer's status; dwgInFields does so before it keeps the result.
PellanoFileHeader ReadHeader(KrDbDwgFiler& filer) {
  PellanoFileHeader header;
  std::int16_t kind = 0;
  std::int32_t version = 0;
  filer.readInt16(&kind);
  filer.readInt32(&version);
  filer.readUInt32(&header.elementCount);
  for (double& bound : header.bounds) filer.readDouble(&bound);
  std::wstring title;
  filer.readWideString(&title);
  // Any value but 0 reads as a collection; WriteHeader writes 1 for it.
  header.kind = kind == 0 ? Korv::Models::ModelFileKind::kModel : Korv::Models::ModelFileKind::kCollection;
  header.version = static_cast<std::uint16_t>(version);
  header.title = Narrowed(title);
  return header;
}

}  // namespace

ModelDefinition::~ModelDefinition() = default;

KrRxClass* ModelDefinition::isA() const { return KrDbPellanoModelDef::desc(); }

std::wstring ModelDefinition::sourceFileName() const {
  assertReadEnabled();
  return source_;
}

std::wstring ModelDefinition::activeFileName() const {
  assertReadEnabled();
  // A flag, not an empty active_, tells whether the search was made, so a file that was not found
  // is not looked for again on each call.
  if (!searched_) {
    active_ = Find();
    searched_ = true;
  }
  return active_;
}

std::wstring ModelDefinition::Find() const {
  KrDbDatabase const* const drawing = database();
  // Without a database there is no folder, and the saved path is tried as it stands.
  std::wstring const folder = drawing != nullptr ? Util::Path::GetDirectoryName(drawing->fileName()) : std::wstring();
  return FindModelFile(source_, folder);
}

ErrorStatus ModelDefinition::setSourceFileName(const wchar_t* path) {
  if (path == nullptr || *path == L'\0') return Korv::eInvalidInput;
  assertWriteEnabled();
  // The header belongs to the former file, so changing the path unloads the definition until
  // load() is called.
  header_.reset();
  source_ = path;
  active_ = Find();
  searched_ = true;
  return Korv::eOk;
}

bool ModelDefinition::isLoaded() const {
  assertReadEnabled();
  return header_.has_value();
}

// Searches again each time, since files may have come or gone since the last search. The header is
// dropped first, so a failed load leaves the definition unloaded, with the reason in loadStatus_.
ErrorStatus ModelDefinition::load() {
  assertWriteEnabled();
  header_.reset();
  active_ = Find();
  searched_ = true;
  if (active_.empty()) {
    loadStatus_ = Korv::Models::eModelFileNotFound;
    return loadStatus_;
  }
  Korv::Models::PellanoHeaderResult read = Korv::Models::ReadPellanoHeaderFile(active_);
  loadStatus_ = read.status;
  if (read.status == Korv::eOk) header_ = std::move(read.header);
  return loadStatus_;
}

// Drops only the header. The path and the last load status stay, so loadStatus() may be eOk while
// isLoaded() is false.
ErrorStatus ModelDefinition::unload() {
  assertWriteEnabled();
  header_.reset();
  return Korv::eOk;
}

ErrorStatus ModelDefinition::loadStatus() const {
  assertReadEnabled();
  return loadStatus_;
}

std::optional<PellanoFileHeader> ModelDefinition::header() const {
  assertReadEnabled();
  return header_;
}

// Asks the disk now and leaves active_ alone, so the answer can differ from activeFileName().
bool ModelDefinition::isFileFound() const {
  assertReadEnabled();
  return !Find().empty();
}

// Walks every block of the drawing, as no list of references is kept here. The ids are copied out
// so that the table and each block are closed before the next objects are opened. Blocks and
// entities that cannot be opened are skipped, and without a drawing the count is 0.
int ModelDefinition::entityCount() const {
  assertReadEnabled();
  KrDbDatabase const* const drawing = database();
  KrRxClass const* const referenceClass = KrDbPellanoModel::desc();
  if (drawing == nullptr) return 0;
  KrDbBlockTable* table = nullptr;
  if (drawing->getBlockTable(table, KrDb::kForRead) != Korv::eOk) return 0;
  std::vector<KrDbObjectId> const blocks = table->recordIds();
  table->close();
  int count = 0;
  for (KrDbObjectId const blockId : blocks) {
    KrDbBlockTableRecord* block = nullptr;
    if (krdbOpenObject(block, blockId, KrDb::kForRead) != Korv::eOk) continue;
    std::vector<KrDbObjectId> const entities = block->entityIds();
    block->close();
    for (KrDbObjectId const id : entities) {
      KrRxClass const* const cls = id.objectClass();
      // Tells from the id alone what need not be opened: other classes and erased entities.
      if (cls == nullptr || !cls->isDerivedFrom(referenceClass) || id.isErased()) continue;
      KrDbPellanoModel* reference = nullptr;
      if (krdbOpenObject(reference, id, KrDb::kForRead) != Korv::eOk) continue;
      if (reference->getDefinitionId() == objectId()) ++count;
      reference->close();
    }
  }
  return count;
}

ErrorStatus ModelDefinition::dwgOutFields(KrDbDwgFiler* filer) const {
  assertReadEnabled();
  if (ErrorStatus const status = KrDbPellanoModelDef::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeWideString(source_);
  // A drawing file ends with the saved path; dwgInFields must stop reading at the same point.
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  filer->writeWideString(active_);
  filer->writeInt32(loadStatus_);
  filer->writeBool(header_.has_value());
  if (header_) WriteHeader(*filer, *header_);
  return filer->filerStatus();
}

// Reads into locals and assigns the members only once the filer reports eOk, so a failed read
// leaves this class's fields as they were.
ErrorStatus ModelDefinition::dwgInFields(KrDbDwgFiler* filer) {
  assertWriteEnabled();
  if (ErrorStatus const status = KrDbPellanoModelDef::dwgInFields(filer); status != Korv::eOk) return status;
  std::wstring source;
  filer->readWideString(&source);
  if (filer->filerType() == KrDb::kFileFiler) {
    if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
    // A drawing read keeps the saved path; the file is looked for when
    // the definition is loaded or its active name is first asked.
    source_ = std::move(source);
    active_.clear();
    searched_ = false;
    loadStatus_ = Korv::eOk;
    header_.reset();
    return Korv::eOk;
  }
  std::wstring active;
  std::int32_t loadStatus = 0;
  bool loaded = false;
  filer->readWideString(&active);
  filer->readInt32(&loadStatus);
  filer->readBool(&loaded);
  std::optional<PellanoFileHeader> header;
  if (loaded) header = ReadHeader(*filer);
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  source_ = std::move(source);
  active_ = std::move(active);
  searched_ = true;
  loadStatus_ = static_cast<ErrorStatus>(loadStatus);
  header_ = std::move(header);
  return Korv::eOk;
}

}  // namespace KrBim
