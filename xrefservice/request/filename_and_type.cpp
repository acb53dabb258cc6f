/*
 * Fills in the missing type and file name of reference records. Each record passes through
 * Classify, which tries the cheapest evidence first: what the record already holds, then the
 * document's own path, then the class of the database object, and last the file extension or an
 * image definition for the path. Process handles a batch with definitions looked up for that
 * batch, while Name handles single records and keeps its lookup between calls. Both set
 * documentPath_ before classifying, because the later steps compare against it.
 */
#include "xrefservice/request/filename_and_type.h"

#include <string>

#include "host/app/document.h"
#include "host/datalinks/data_link.h"
#include "host/db/block_table_record.h"
#include "host/db/object.h"
#include "host/images/raster_image_def.h"
#include "host/models/pellano_model_def.h"
#include "host/platform/case_fold.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/underlay_definition.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/xref_path.h"
#include "xrefservice/request/definitions_by_path.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Request {

namespace {

using Attachment::FileType;

bool SameFile(std::wstring const& a, std::wstring const& b) { return Util::Order(a, b, 0, 1) == 0; }

// Closes an object opened here on every way out.
struct Opened {
  // Null means that there is nothing to close, so a failed open must leave it null.
  KrDbObject* object = nullptr;
  Opened() = default;
  Opened(Opened const&) = delete;
  Opened& operator=(Opened const&) = delete;
  ~Opened() {
    if (object != nullptr) object->close();
  }
};

std::wstring DocumentPath(KrApDocument const& document) {
  std::wstring const name = document.fileName();
  if (ZdxUtil::IsPathURL(name) || Util::Path::IsPathRooted(name)) return name;
  if (name.empty()) return document.title();
  std::wstring prefix;
  if (kred::GetVar(L"DWGPREFIX", prefix) != kred::kNormal) prefix.clear();
  return prefix + name;
}

// A definition's file name is taken only when it names the file wholly; a
// definition that cannot name its file and is not loaded is at least shown
// by the name of its source file. Whether it is loaded is asked only then:
// asking may make the host read the file.
// The source name is asked for only when it is shown.
template <typename Definition, typename SourceName>
void NameFromDefinition(Attachment::FileData& record, std::wstring const& fileName, Definition const& definition,
                        SourceName const& sourceFileName) {
  if (!fileName.empty()) {
    if (ZdxUtil::IsPathURL(fileName) || Util::Path::IsPathRooted(fileName)) record.SetFullFileName(fileName);
    // A relative file name ends the search too: the record stays without a full name and gets no
    // display name from the source file.
    return;
  }
  if (record.DisplayName().empty() && !definition.isLoaded()) {
    // Folder and extension are dropped, so a source of C:\work\plan.pdf is shown as plan.
    record.SetDisplayName(Util::Path::GetFileNameWithoutExtension(sourceFileName()));
  }
}

// A definition's source name, as a text.
template <typename Definition>
auto SourceNameOf(Definition const& definition) {
  // Holds the definition by reference, so the result must not be kept beyond the open object. Here
  // it is used up within the NameFromDefinition call.
  return [&definition] { return std::wstring(definition.sourceFileName()); };
}

}  // namespace

FilenameAndType_::~FilenameAndType_() = default;

// The path and the definitions are taken anew for each batch and shared by its records, so passing
// many records at once saves repeated lookups. Records are changed in place, never added or
// removed.
void FilenameAndType_::Process(std::vector<Attachment::FileData>& records, int /*option*/) {
  documentPath_ = DocumentPath(GetContext().Document());
  DefinitionsByPath definitions(GetContext().Database());
  for (Attachment::FileData& record : records) Classify(record, definitions);
}

void FilenameAndType_::Name(Attachment::FileData& record) {
  // The first call sets up both the path and the lookup, and later calls reuse them. Process
  // neither uses nor resets this lookup.
  if (!definitions_) {
    documentPath_ = DocumentPath(GetContext().Document());
    definitions_.emplace(GetContext().Database());
  }
  Classify(record, *definitions_);
}

void FilenameAndType_::Classify(Attachment::FileData& record, DefinitionsByPath& definitions) const {
  std::wstring const& name = GetFullFileName(record);
  bool const typed = GetFileType(record).is_initialized();
  if (!name.empty() && typed) return;
  if (name.empty() && typed && *GetFileType(record) == FileType::ActiveDwg) {
    record.SetFullFileName(documentPath_);
    return;
  }
  // Comes before the object step, so a record that names the document's own file becomes the
  // active drawing whatever object id it carries.
  if (SameFile(name, documentPath_)) {
    record.SetFileType(FileType::ActiveDwg);
    return;
  }
  // True stops here and leaves the record as it is. False means go on, whether or not the object
  // gave a type.
  if (!record.KrdbObjectId().isNull() && ClassifyByObject(record)) return;
  // Asked again because the object step may have set the type, or cleared one the record came
  // with. Without a type, the extension decides.
  if (GetFileType(record).is_initialized()) return;
  ClassifyByExtension(record, definitions);
}

// Returns true only for a zombie object, whose record must not be classified further. An object
// that cannot be opened leaves the record unchanged and returns false; one of an unknown class
// clears the type, so that the extension gets its turn.
bool FilenameAndType_::ClassifyByObject(Attachment::FileData& record) const {
  Opened opened;
  try {
    if (krdbOpenObject(opened.object, record.KrdbObjectId(), KrDb::kForRead, true) != Korv::eOk) {
      // A failed open, by status or by exception, resets the pointer so that Opened does not close
      // an object that was never opened.
      opened.object = nullptr;
    }
  } catch (...) {
    opened.object = nullptr;
  }
  KrDbObject const* const object = opened.object;
  if (object == nullptr) return false;
  // Noted before anything is filled in: a name the record came with is kept, and the definition is
  // asked only when there is none.
  bool const unnamed = GetFullFileName(record).empty();
  KrDbDatabase const* const database = GetContext().Database();

  if (auto const* const block = KrDbBlockTableRecord::cast(object)) {
    record.SetFileType(FileType::Xref);
    if (unnamed && database != nullptr) record.SetFullFileName(ZdxUtil::GetXrefPath(*database, block, nullptr, false));
    return false;
  }
  if (auto const* const image = KrDbRasterImageDef::cast(object)) {
    record.SetFileType(FileType::RasterImage);
    if (unnamed) {
      NameFromDefinition(record, ZdxUtil::RasterImageDef::FileName(image), *image, SourceNameOf(*image));
    }
    return false;
  }
  if (auto const* const underlay = KrDbUnderlayDefinition::cast(object)) {
    if (KrDbDwfDefinition::cast(object) != nullptr) {
      record.SetFileType(FileType::DwfUnderlay);
    } else if (KrDbDgnDefinition::cast(object) != nullptr) {
      record.SetFileType(FileType::DgnUnderlay);
    } else if (KrDbPdfDefinition::cast(object) != nullptr) {
      record.SetFileType(FileType::PdfUnderlay);
    } else {
      // An underlay of none of the three known sorts loses its type and is left to the extension.
      record.ClearFileType();
      return false;
    }
    if (unnamed) {
      // An underlay hands its source name back through an argument, so it needs its own function
      // in place of SourceNameOf.
      NameFromDefinition(record, ZdxUtil::UnderlayDef::FileName(underlay), *underlay, [underlay] {
        KrString source;
        static_cast<void>(underlay->getSourceFileName(source));
        return std::wstring(source.kwszPtr());
      });
    }
    return false;
  }
  if (auto const* const link = KrDbDataLink::cast(object)) {
    // Unlike the other branches, this one passes the record on even when it already has a name.
    ZdxUtil::DataLink::GetFileData(link, record);
    return false;
  }
  if (KrDbZombieObject::cast(object) != nullptr) return true;
  if (auto const* const cloud = KrDbPointCloudDef::cast(object)) {
    record.SetFileType(FileType::PointCloud);
    if (unnamed) {
      NameFromDefinition(record, ZdxUtil::PointCloudDef::FileName(cloud), *cloud, SourceNameOf(*cloud));
    }
    return false;
  }
  if (auto const* const cloud = KrDbPointCloudDefEx::cast(object)) {
    record.SetFileType(FileType::PointCloudEx);
    if (unnamed) {
      NameFromDefinition(record, ZdxUtil::PointCloudDefEx::FileName(cloud), *cloud, SourceNameOf(*cloud));
    }
    return false;
  }
  // The model class is tried only once it is registered; until then such an object falls through
  // to the unknown case.
  if (KrDbPellanoModelDef::isRegistered()) {
    if (auto const* const model = KrDbPellanoModelDef::cast(object)) {
      record.SetFileType(FileType::PLModel);
      if (unnamed) {
        NameFromDefinition(record, ZdxUtil::PLModelDef::FileName(model), *model, SourceNameOf(*model));
      }
      return false;
    }
  }
  record.ClearFileType();
  return false;
}

void FilenameAndType_::ClassifyByExtension(Attachment::FileData& record, DefinitionsByPath& definitions) const {
  struct Row {
    wchar_t const* extension;
    FileType::Enum type;
  };
  static constexpr Row kTable[] = {
      {L".DWG", FileType::Xref},         {L".DWF", FileType::DwfUnderlay},  {L".DGN", FileType::DgnUnderlay},
      {L".PDF", FileType::PdfUnderlay},  {L".PCG", FileType::PointCloud},   {L".ISD", FileType::PointCloud},
      {L".YKP", FileType::PointCloudEx}, {L".YKS", FileType::PointCloudEx}, {L".PLD", FileType::PLModel},
      {L".PLC", FileType::PLModel},
  };
  std::wstring const& name = GetFullFileName(record);
  // The table is in upper case: an extension is one of it when its upper
  // case is, which is what comparing without regard to case tells.
  std::wstring const extension = Util::ToUpperInvariant(Util::Path::GetExtension(name));
  // Plain comparison is enough after the upper-casing: survey.pcg gives .PCG and so a point cloud.
  for (Row const& row : kTable) {
    if (extension != row.extension) continue;
    bool const own = row.type == FileType::Xref && SameFile(name, documentPath_);
    record.SetFileType(own ? FileType::ActiveDwg : row.type);
    return;
  }
  // Any other file is an image when the drawing defines one for it.
  if (!name.empty()) {
    // The lookup goes by absolute path, and a match gives the record the definition's object id as
    // well as its type. A logo.png that the drawing defines becomes an image, and one it does not
    // define ends as Other.
    KrDbObjectId const image = definitions.Find(FileType::RasterImage, Util::AbsoluteFilePath(name));
    if (!image.isNull()) {
      record.SetFileType(FileType::RasterImage);
      record.SetKrdbObjectId(image);
      return;
    }
  }
  // A record with neither name nor type also ends here, since an empty name matches no row and
  // skips the image lookup.
  record.SetFileType(FileType::Other);
}

void FilenameAndType(KrApDocument const& document, std::vector<Attachment::FileData>& records) {
  FilenameAndType_ processor{Context(document)};
  processor.Process(records, 30);
}

void FilenameAndType(KrApDocument const& document, Attachment::FileData& record) {
  // Works on a copy in a batch of one, so the caller's record stays unchanged if the
  // classification throws.
  std::vector<Attachment::FileData> records{record};
  FilenameAndType(document, records);
  record = records.front();
}

}  // namespace Request
