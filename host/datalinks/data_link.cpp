/*
 * Ties a range of a spreadsheet file to tables of the drawing and copies cell values in either
 * direction. The setters pass through Set, which demands that the link is open for write. An
 * update resolves the saved path with getSourceFiles, opens the tables through OpenedTargets,
 * moves the cells and then keeps the file's write time in the custom data under kSourceDateKey.
 * When a copy fails, its reason is left in lastUpdateError_. The link is saved and read back field
 * by field, so dwgOutFields and dwgInFields must keep the same order.
 */
#include "host/datalinks/data_link.h"

#include <algorithm>
#include <optional>

#include "host/datalinks/cell_range.h"
#include "host/datalinks/spreadsheet.h"
#include "host/datalinks/table.h"
#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/util/file_status.h"
#include "host/platform/path_mapping.h"
#include "host/util/file.h"
#include "host/util/path.h"

KORV_RX_DEFINE_MEMBERS(KrDbDataLink, KrDbObject, 0, 0, Korv::Rx::Construct<KrDbDataLink>, L"DATALINK")

KrDbDataLink::~KrDbDataLink() = default;

namespace {

// A setter's common steps: refuse unless open for write, then record.
template <typename Change>
Korv::ErrorStatus Set(KrDbDataLink& link, Change&& change) {
  if (!link.isWriteEnabled()) return Korv::eNotOpenForWrite;
  // Called before the change, so that it meets the object with its old values still in place.
  link.assertWriteEnabled();
  change();
  return Korv::eOk;
}

// A null pointer counts as empty text, so passing null to a setter clears the field.
std::wstring Text(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// The folder that a relative source path is taken against; empty for a
// drawing never saved or read.
std::wstring DrawingFolder(KrDbDatabase const* database) {
  if (database == nullptr || database->fileName().empty()) return {};
  return Util::Path::GetDirectoryName(database->fileName());
}

// The full host path that `saved` stands for in the link's drawing.
std::optional<std::wstring> ResolveSource(std::wstring const& saved, KrDbDatabase const* database) {
  // A URL has no file on this machine, so it stays unresolved and the caller reports that.
  if (Util::Path::IsPathURL(saved)) return std::nullopt;
  std::wstring path = saved;
  if (!Util::Path::IsPathRooted(path)) {
    std::wstring const folder = DrawingFolder(database);
    // Without a drawing folder a relative path has nothing to start from. It is refused here
    // rather than taken against the process's current folder.
    if (folder.empty()) return std::nullopt;
    path = Util::CombineRelative(folder, path);
  }
  return Korv::Platform::FullHostPath(path);
}

}  // namespace

std::wstring const& KrDbDataLink::name() const {
  assertReadEnabled();
  return name_;
}
Korv::ErrorStatus KrDbDataLink::setName(const wchar_t* name) {
  return Set(*this, [&] { name_ = Text(name); });
}
std::wstring const& KrDbDataLink::description() const {
  assertReadEnabled();
  return description_;
}
Korv::ErrorStatus KrDbDataLink::setDescription(const wchar_t* description) {
  return Set(*this, [&] { description_ = Text(description); });
}
std::wstring const& KrDbDataLink::dataAdapterId() const {
  assertReadEnabled();
  return adapterId_;
}
Korv::ErrorStatus KrDbDataLink::setDataAdapterId(const wchar_t* adapterId) {
  return Set(*this, [&] { adapterId_ = Text(adapterId); });
}
KrDb::DataLinkOption KrDbDataLink::option() const {
  assertReadEnabled();
  return option_;
}
Korv::ErrorStatus KrDbDataLink::setOption(KrDb::DataLinkOption option) {
  return Set(*this, [&] { option_ = option; });
}
std::wstring const& KrDbDataLink::sourcePath() const {
  assertReadEnabled();
  return sourcePath_;
}
Korv::ErrorStatus KrDbDataLink::setSourcePath(const wchar_t* path) {
  return Set(*this, [&] { sourcePath_ = Text(path); });
}
std::wstring const& KrDbDataLink::sheetName() const {
  assertReadEnabled();
  return sheet_;
}
Korv::ErrorStatus KrDbDataLink::setSheetName(const wchar_t* sheet) {
  return Set(*this, [&] { sheet_ = Text(sheet); });
}
std::wstring const& KrDbDataLink::rangeText() const {
  assertReadEnabled();
  return range_;
}
Korv::ErrorStatus KrDbDataLink::setRange(const wchar_t* range) {
  std::wstring const text = Text(range);
  // Checked before Set, so malformed text such as "A1:" gives eInvalidInput even when the link is
  // not open for write. Empty text is allowed and means that no range is given. The text is kept
  // as typed: "D10:A1" is not reordered.
  if (!text.empty() && !Korv::DataLinks::ParseCellRange(text)) return Korv::eInvalidInput;
  return Set(*this, [&] { range_ = text; });
}

// Gives the source path in full or as saved, and reports in the status whether the file is there.
// The list can hold a path even on failure: a missing file is still named, and an unresolved path
// is returned when the saved form was asked for. Callers use this for their error texts.
Korv::ErrorStatus KrDbDataLink::getSourceFiles(KrDb::DataLinkGetSourceContext context,
                                               std::vector<std::wstring>& files) const {
  assertReadEnabled();
  files.clear();
  if (context != KrDb::kDataLinkSourceFile && context != KrDb::kDataLinkSavedSourceFile) return Korv::eInvalidInput;
  if (sourcePath_.empty()) return Korv::eDataLinkSourceUnresolved;
  bool const saved = (context & KrDb::kDataLinkSavedPath) != 0;
  std::optional<std::wstring> const full = ResolveSource(sourcePath_, database());
  if (!full) {
    if (saved) files.push_back(sourcePath_);
    return Korv::eDataLinkSourceUnresolved;
  }
  files.push_back(saved ? sourcePath_ : *full);
  // The test is made on the full path in both cases, because a saved relative path means nothing
  // without the drawing's folder.
  return Util::File::Exists(*full) ? Korv::eOk : Korv::eDataLinkSourceNotFound;
}

// Replaces the saved path. With kPathFull the text is first made absolute; with kPathRelative it
// is stored as given. Nothing checks that the file exists, so a link can be pointed at a file that
// comes later.
Korv::ErrorStatus KrDbDataLink::repathSourceFiles(const wchar_t* path, KrDb::PathOption option) {
  std::wstring text = Text(path);
  if (text.empty() || (option != KrDb::kPathRelative && option != KrDb::kPathFull)) return Korv::eInvalidInput;
  if (option == KrDb::kPathFull) {
    if (!Util::Path::IsPathURL(text) && !Util::Path::IsPathRooted(text) && !DrawingFolder(database()).empty()) {
      text = Util::CombineRelative(DrawingFolder(database()), text);
    }
    // When no full path can be formed, the text is kept as it stands instead of failing the call.
    if (!Util::Path::IsPathURL(text)) text = Korv::Platform::FullHostPath(text).value_or(text);
  }
  return Set(*this, [&] { sourcePath_ = text; });
}

int KrDbDataLink::getTargets(KrDbObjectIdArray& targets) const {
  assertReadEnabled();
  targets = targets_;
  return static_cast<int>(targets_.size());
}

Korv::ErrorStatus KrDbDataLink::addTarget(KrDbObjectId target) {
  if (target.isNull()) return Korv::eNullObjectId;
  // A target is listed once at most. Adding it again succeeds without a change, even on a link
  // that is not open for write.
  if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return Korv::eOk;
  return Set(*this, [&] { targets_.push_back(target); });
}

Korv::ErrorStatus KrDbDataLink::removeTarget(KrDbObjectId target) {
  auto const found = std::find(targets_.begin(), targets_.end(), target);
  if (found == targets_.end()) return Korv::eKeyNotFound;
  auto const at = found - targets_.begin();
  // Only the one entry goes and the others keep their order, which decides the table that
  // UpdateDataToSource takes its values from.
  return Set(*this, [&] { targets_.erase(targets_.begin() + at); });
}

Korv::ErrorStatus KrDbDataLink::getCustomData(const wchar_t* key, KrValue* value) const {
  assertReadEnabled();
  if (key == nullptr || *key == L'\0' || value == nullptr) return Korv::eInvalidInput;
  auto const found = customData_.find(key);
  if (found == customData_.end()) return Korv::eKeyNotFound;
  *value = found->second;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDataLink::setCustomData(const wchar_t* key, KrValue const* value) {
  if (key == nullptr || *key == L'\0' || value == nullptr) return Korv::eInvalidInput;
  return Set(*this, [&] {
    // Storing an empty value is how an entry is removed; removing a key that is not there also
    // returns eOk.
    if (value->isEmpty()) {
      customData_.erase(key);
    } else {
      customData_[key] = *value;
    }
  });
}

namespace {

// The targets of an update, opened; closed when it ends, whatever happens.
class OpenedTargets {
 public:
  OpenedTargets() = default;
  // A copy would close the same objects a second time, so copying is ruled out.
  OpenedTargets(OpenedTargets const&) = delete;
  OpenedTargets& operator=(OpenedTargets const&) = delete;
  ~OpenedTargets() {
    for (KrDbObject* object : objects_) object->close();
  }

  // Opens the targets in list order and stops at the first failure. Those opened by then stay in
  // objects_, and the destructor closes them, so a caller can simply return.
  Korv::ErrorStatus Open(KrDbObjectIdArray const& ids, KrDb::OpenMode mode) {
    for (KrDbObjectId const id : ids) {
      // A table erased since it was linked (or one a saved drawing could
      // not keep: its reference reads back null) shows nothing.
      if (id.isNull() || id.isErased()) continue;
      KrDbObject* object = nullptr;
      if (Korv::ErrorStatus const status = krdbOpenObject(object, id, mode); status != Korv::eOk) return status;
      // Recorded before the kind is checked, so that an object of the wrong class is closed as
      // well.
      objects_.push_back(object);
      KrDbLinkedTableData* data = KrDbLinkedTableData::cast(object);
      // A target is either a table, whose content holds the cells, or the linked data itself. The
      // pointers in data_ are to be used only while this object lives, since its end closes their
      // objects.
      if (KrDbTable* const table = KrDbTable::cast(object)) data = table->content();
      if (data == nullptr) return Korv::eNotThatKindOfClass;
      data_.push_back(data);
    }
    return Korv::eOk;
  }
  std::vector<KrDbLinkedTableData*> const& Data() const noexcept { return data_; }

 private:
  std::vector<KrDbObject*> objects_;
  std::vector<KrDbLinkedTableData*> data_;
};

}  // namespace

Korv::ErrorStatus KrDbDataLink::update(KrDb::UpdateDirection direction, KrDb::UpdateOption /*option*/) {
  // Needed in both directions: writing to the source also changes the link, which stores the
  // file's new date.
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  // The ranges in the tables name their link by object id, so a link not yet added to a drawing
  // could match none of them.
  if (isNewObject()) return Korv::eNoDatabase;
  if (direction != KrDb::kUpdateDirectionSourceToData && direction != KrDb::kUpdateDirectionDataToSource) {
    return Korv::eInvalidInput;
  }
  // Cleared so that text found after a run belongs to that run. A call refused by the checks above
  // leaves the earlier text in place.
  lastUpdateError_.clear();
  Korv::ErrorStatus const status =
      direction == KrDb::kUpdateDirectionSourceToData ? UpdateSourceToData() : UpdateDataToSource();
  return status;
}

Korv::ErrorStatus KrDbDataLink::UpdateSourceToData() {
  std::vector<std::wstring> files;
  Korv::ErrorStatus status = getSourceFiles(KrDb::kDataLinkSourceFile, files);
  if (status != Korv::eOk) {
    // The message begins with the best name at hand: the resolved path, else the saved one, else
    // "the link", which gives "the link has no source file".
    lastUpdateError_ = (files.empty() ? (sourcePath_.empty() ? std::wstring(L"the link") : sourcePath_) : files.front()) +
                       (status == Korv::eDataLinkSourceNotFound ? L": no such file"
                        : sourcePath_.empty()                   ? L" has no source file"
                                                                : L": no local file stands for this path");
    return status;
  }
  std::wstring const& path = files.front();
  // The date is taken before the read: a file changed while it is read
  // shows as changed afterwards.
  CFileStatus fileStatus;
  bool const dated = KrUt::GetFileStatus(path, fileStatus);
  // The whole source is read before a table is opened, so an unreadable file leaves the tables as
  // they were.
  Korv::DataLinks::ReadResult const read = Korv::DataLinks::ReadSpreadsheet(path, sheet_, range_);
  if (read.status != Korv::eOk) {
    lastUpdateError_ = read.message;
    return read.status;
  }
  OpenedTargets targets;
  // All targets are opened before the first cell is set; if one cannot be opened, none has been
  // changed.
  if ((status = targets.Open(targets_, KrDb::kForWrite)) != Korv::eOk) {
    lastUpdateError_ = L"a target of the link cannot be filled (status " + std::to_wstring(static_cast<int>(status)) + L")";
    return status;
  }
  Korv::DataLinks::SheetData const& sheet = read.data;
  for (KrDbLinkedTableData* const data : targets.Data()) {
    for (KrDbLinkedTableData::LinkedRange const link : data->linkedRanges()) {
      // A table may show several links, and the cells of the others must be left alone.
      if (link.dataLink != objectId()) continue;
      for (std::int32_t r = 0; r < link.range.rows(); ++r) {
        for (std::int32_t c = 0; c < link.range.columns(); ++c) {
          // Cells are matched by their offset from each range's top left corner. If the link
          // covers 5 rows and the source has 4, the row with r = 4 is set to empty values, which
          // clears what an earlier, longer source left there. Source cells beyond the linked range
          // are not shown.
          bool const inSource = r < sheet.range.rows() && c < sheet.range.columns();
          data->setValue(link.range.topRow + r, link.range.leftColumn + c,
                         inSource ? sheet.at(sheet.range.topRow + r, sheet.range.leftColumn + c) : KrValue());
        }
      }
    }
  }
  // If the date could not be had, the one from the last update stays.
  if (dated) {
    KrValue const date(static_cast<std::int64_t>(fileStatus.lastWriteTime));
    setCustomData(kSourceDateKey, &date);
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDataLink::UpdateDataToSource() {
  std::vector<std::wstring> files;
  Korv::ErrorStatus status = getSourceFiles(KrDb::kDataLinkSourceFile, files);
  // A missing file is a failure here as well: this direction writes to a source that exists and
  // does not create one.
  if (status != Korv::eOk) {
    lastUpdateError_ = (files.empty() ? sourcePath_ : files.front()) + L": the source cannot be written";
    return status;
  }
  std::vector<std::vector<std::wstring>> values;
  {
    // The inner block closes the tables before the file is written, so none is held open during
    // that work.
    OpenedTargets targets;
    if ((status = targets.Open(targets_, KrDb::kForRead)) != Korv::eOk) {
      lastUpdateError_ = L"a target of the link cannot be read (status " + std::to_wstring(static_cast<int>(status)) + L")";
      return status;
    }
    for (KrDbLinkedTableData* const data : targets.Data()) {
      for (KrDbLinkedTableData::LinkedRange const& link : data->linkedRanges()) {
        // Several tables may show the same link, but the source takes one block of values. The
        // first matching range that has rows supplies it, and once values is filled the later ones
        // are skipped.
        if (link.dataLink != objectId() || !values.empty()) continue;
        for (std::int32_t r = 0; r < link.range.rows(); ++r) {
          std::vector<std::wstring>& row = values.emplace_back();
          for (std::int32_t c = 0; c < link.range.columns(); ++c) {
            row.push_back(data->textString(link.range.topRow + r, link.range.leftColumn + c));
          }
        }
      }
    }
  }
  // Reached when no target shows a range of this link. Stopping here keeps the source from being
  // overwritten with nothing.
  if (values.empty()) {
    lastUpdateError_ = L"no table shows the link's data";
    return Korv::eKeyNotFound;
  }
  status = Korv::DataLinks::WriteSpreadsheet(files.front(), sheet_, range_, values, lastUpdateError_);
  if (status != Korv::eOk) return status;
  CFileStatus fileStatus;
  // Taken after the write, unlike in UpdateSourceToData, so that the link's own change to the file
  // does not count as a newer source.
  if (KrUt::GetFileStatus(files.front(), fileStatus)) {
    KrValue const date(static_cast<std::int64_t>(fileStatus.lastWriteTime));
    setCustomData(kSourceDateKey, &date);
  }
  return Korv::eOk;
}

// Writes the base class's part first, then the fields in the order in which dwgInFields reads
// them. Each list has its length in front, since the reader has no other way to tell where it
// ends. A field added or moved here needs the same change there.
Korv::ErrorStatus KrDbDataLink::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeWideString(name_);
  filer->writeWideString(description_);
  filer->writeWideString(adapterId_);
  filer->writeInt32(option_);
  filer->writeWideString(sourcePath_);
  filer->writeWideString(sheet_);
  filer->writeWideString(range_);
  filer->writeInt32(static_cast<std::int32_t>(targets_.size()));
  for (KrDbObjectId const target : targets_) filer->writeObjectId(target);
  filer->writeInt32(static_cast<std::int32_t>(customData_.size()));
  // The map is sorted by key, so equal custom data is written in the same order each time.
  for (auto const& [key, value] : customData_) {
    filer->writeWideString(key);
    value.dwgOut(filer);
  }
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbDataLink::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  // Into locals: a short or malformed record changes nothing.
  std::wstring name, description, adapter, source, sheet, range;
  std::int32_t option = 0;
  filer->readWideString(&name);
  filer->readWideString(&description);
  filer->readWideString(&adapter);
  filer->readInt32(&option);
  filer->readWideString(&source);
  filer->readWideString(&sheet);
  filer->readWideString(&range);
  std::int32_t count = 0;
  filer->readInt32(&count);
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  // The same test as in setRange, so a range read from a drawing is also either empty or one that
  // ParseCellRange accepts.
  if (count < 0 || (!range.empty() && !Korv::DataLinks::ParseCellRange(range))) {
    filer->setFilerStatus(Korv::eInvalidInput);
    return filer->filerStatus();
  }
  KrDbObjectIdArray targets;
  for (std::int32_t i = 0; i < count; ++i) {
    KrDbObjectId id;
    // The status is checked on each turn, so a count larger than the record ends at the first
    // failed read. Nothing is reserved from the count beforehand.
    if (filer->readObjectId(&id) != Korv::eOk) return filer->filerStatus();
    targets.push_back(id);
  }
  std::int32_t entries = 0;
  if (filer->readInt32(&entries) != Korv::eOk) return filer->filerStatus();
  if (entries < 0) {
    filer->setFilerStatus(Korv::eInvalidInput);
    return filer->filerStatus();
  }
  std::map<std::wstring, KrValue> custom;
  for (std::int32_t i = 0; i < entries; ++i) {
    std::wstring key;
    KrValue value;
    if (filer->readWideString(&key) != Korv::eOk || value.dwgIn(filer) != Korv::eOk) return filer->filerStatus();
    // If a key comes twice in the record, the later value wins.
    custom[key] = value;
  }
  // All reads have succeeded by now, and the members are replaced together.
  name_ = std::move(name);
  description_ = std::move(description);
  adapterId_ = std::move(adapter);
  option_ = static_cast<KrDb::DataLinkOption>(option);
  sourcePath_ = std::move(source);
  sheet_ = std::move(sheet);
  range_ = std::move(range);
  targets_ = std::move(targets);
  customData_ = std::move(custom);
  return Korv::eOk;
}
