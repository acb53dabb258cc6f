#pragma once

// A data link: ties tables of a drawing to a sheet of a spreadsheet file.
// The drawing's data-link manager (host/datalinks/data_link_manager.h)
// keeps its links; a link records its name, the adapter that made it, its
// source (the file as saved, a sheet and a cell range), its targets (the
// tables and linked table data that show its data) and custom data under
// keys.
//
// update() reads the source and fills the linked cells of every target
// (source to data), or writes a target's linked cells into the source (data
// to source). Every failure leaves the tables, the source file and the link
// as they were, and answers its status (host/rx/error_status.h, "Data
// links"). A successful update records the source file's last-write time
// under kSourceDateKey as a 64-bit integer, in seconds since 1970 UTC (the
// unit of CFileStatus times), so that a later look can tell whether the
// file changed since.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/datalinks/value.h"
#include "host/db/object.h"

namespace KrDb {

// What getSourceFiles answers: the path that the link resolves its source
// to, or with kSavedPath the path as it was saved.
enum DataLinkGetSourceContext : int {
  kDataLinkSourceFile = 2,
  kDataLinkSavedPath = 0x100,
  kDataLinkSavedSourceFile = kDataLinkSourceFile | kDataLinkSavedPath,
};

// How repathSourceFiles stores a path: kPathRelative keeps the text as
// given (a relative path is then taken against the drawing's folder),
// kPathFull stores the full host path it resolves to.
enum PathOption : int {
  kPathRelative = 2,
  kPathFull = 4,
};

// Option bits of a link.
enum DataLinkOption : int {
  kDataLinkOptionNone = 0,
  // The link is made by a feature for its own use and not shown in lists
  // of links.
  kDataLinkOptionAnonymous = 1,
};

enum UpdateDirection : int {
  kUpdateDirectionSourceToData = 1,
  kUpdateDirectionDataToSource = 2,
};

// No option changes what an update does yet; the value is passed on for
// the adapters that will need it.
enum UpdateOption : int {
  kUpdateOptionNone = 0,
};

}  // namespace KrDb

class KORV_HOST_API KrDbDataLink : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbDataLink);

 public:
  // The custom-data key of the source file's date at the last update.
  static constexpr const wchar_t* kSourceDateKey = L"KREXCEL_SOURCEDATE";
  // The adapter of links to spreadsheet files.
  static constexpr const wchar_t* kSpreadsheetAdapterId = L"Korv.DataLink.SpreadsheetAdapter";
  // The adapter of the links that the data-extraction feature makes
  // (anonymous links that fill linked table data of their own).
  static constexpr const wchar_t* kDataExtractionAdapterId = L"Tellwick.Korvan.DataExtraction.DxDataLinkAdapter";

  KrDbDataLink() = default;
  ~KrDbDataLink() override;

  // Readers need the link open, setters open for write.
  std::wstring const& name() const;
  Korv::ErrorStatus setName(const wchar_t* name);
  std::wstring const& description() const;
  Korv::ErrorStatus setDescription(const wchar_t* description);
  std::wstring const& dataAdapterId() const;
  Korv::ErrorStatus setDataAdapterId(const wchar_t* adapterId);
  KrDb::DataLinkOption option() const;
  Korv::ErrorStatus setOption(KrDb::DataLinkOption option);

  // The source: the file as saved (empty: the link has none), the sheet
  // (empty: the workbook's first) and the range in A1 notation (empty: the
  // sheet's used cells). setRange refuses malformed text (eInvalidInput).
  std::wstring const& sourcePath() const;
  Korv::ErrorStatus setSourcePath(const wchar_t* path);
  std::wstring const& sheetName() const;
  Korv::ErrorStatus setSheetName(const wchar_t* sheet);
  std::wstring const& rangeText() const;
  Korv::ErrorStatus setRange(const wchar_t* range);

  // The source file: with context kDataLinkSourceFile the full host path
  // the saved path stands for (a relative one taken against the folder of
  // the link's drawing), with kDataLinkSavedSourceFile the saved path.
  // Answers eDataLinkSourceUnresolved, and no file, when the link has no
  // source or (for the full path) no local path stands for it;
  // eDataLinkSourceNotFound, with the file, when nothing (or a folder) is
  // there; eOk with the file when a file is there. eInvalidInput for
  // another context.
  Korv::ErrorStatus getSourceFiles(KrDb::DataLinkGetSourceContext context, std::vector<std::wstring>& files) const;
  // Gives the link a new source file (see KrDb::PathOption). eInvalidInput
  // for an empty path or another option; the sheet and range stay.
  Korv::ErrorStatus repathSourceFiles(const wchar_t* path, KrDb::PathOption option);

  // The targets, in the order added; answers their count.
  int getTargets(KrDbObjectIdArray& targets) const;
  // Adding one twice adds it once; removing one not there is eKeyNotFound.
  Korv::ErrorStatus addTarget(KrDbObjectId target);
  Korv::ErrorStatus removeTarget(KrDbObjectId target);

  // eKeyNotFound when the key has none (keys are compared as written);
  // eInvalidInput for a null pointer or an empty key. Setting an empty
  // value removes the key.
  Korv::ErrorStatus getCustomData(const wchar_t* key, KrValue* value) const;
  Korv::ErrorStatus setCustomData(const wchar_t* key, KrValue const* value);

  // See the head of this file. The link must be open for write and in a
  // database; every target must be closed, and be a table or linked table
  // data (eNotThatKindOfClass otherwise). Data to source takes the first
  // target that has a range linked to this link.
  Korv::ErrorStatus update(KrDb::UpdateDirection direction, KrDb::UpdateOption option);
  // Why the last update of this object failed (the file and the cause);
  // empty after a success. Not filed.
  std::wstring const& lastUpdateError() const noexcept { return lastUpdateError_; }

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  Korv::ErrorStatus UpdateSourceToData();
  Korv::ErrorStatus UpdateDataToSource();

  std::wstring name_;
  std::wstring description_;
  std::wstring adapterId_ = kSpreadsheetAdapterId;
  KrDb::DataLinkOption option_ = KrDb::kDataLinkOptionNone;
  std::wstring sourcePath_;
  std::wstring sheet_;
  std::wstring range_;
  KrDbObjectIdArray targets_;
  std::map<std::wstring, KrValue> customData_;
  std::wstring lastUpdateError_;
};
