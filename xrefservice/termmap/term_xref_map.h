#pragma once

// ExKrTermXrefMap: the one custom object the system keeps in each open
// drawing. It maps a parent name (a drawing's file name, or the host
// drawing's name) to the names of the references attached under it, so
// that the change monitor can tell what an attach, detach or save changed.
//
// One object per document, made by CDocData::setUpUndo as a non-persistent
// object of the document's database (never written to the drawing file)
// and found again through the id in the document's per-document data. Its
// contents are filed for the host's undo filer only, so undoing an attach or
// a detach also puts the map back; every other filer gets the base object's
// fields alone.
//
// The class is registered at start-up (rxInit) and deleted at unload
// (rxUninit); objects left in drawings then become the host's zombies.
// The mutating operations need the object open for write (they record it
// for undo), the others open for read: the host's KrDbNotOpenError
// otherwise. Operations that can empty or fill the map keep the document's
// map-empty flag (per-document data) up to date. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "host/db/object.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrApDocument;
class KrDbDwgFiler;
class KrDbDxfFiler;
class KrRxClass;

namespace exkr_service {
class CDocData;
}

class KRX_API ExKrTermXrefMap : public KrDbObject {
 public:
  using Names = std::vector<std::wstring>;
  using Map = std::map<std::wstring, Names>;

  static constexpr const wchar_t* kClassName = L"ExKrTermXrefMap";
  static constexpr const wchar_t* kDxfName = L"EXKRTERMXREFMAP";
  static constexpr const wchar_t* kAppName = L"EXKR_SERVICE";

  // The class object: the cached one, else looked up by name (null while
  // the class is not registered).
  static KrRxClass* desc();
  static ExKrTermXrefMap* cast(KrRxObject const* object);
  static const wchar_t* className() { return kClassName; }
  // Registers the class unless it is (the cached class object still
  // registered is kept; another class registered under the name aborts:
  // two modules claim it).
  static void rxInit();
  static void rxInit(KrRxAppNameCallback appNameCallback);
  // Deletes the class and forgets the cached class object.
  static void rxUninit();

  // For the document; the other for the host's current document (null when
  // there is none: the map-empty flag is then kept nowhere).
  explicit ExKrTermXrefMap(KrApDocument& document);
  ExKrTermXrefMap();
  ~ExKrTermXrefMap() override;

  KrRxClass* isA() const override;

  KrApDocument* document() const noexcept { return document_; }

  void Clear();
  bool Empty() const;
  // The entry of the smallest key; on an empty map both stay as they are.
  void GetFirstItem(std::wstring& key, Names& names) const;
  void EraseItem(std::wstring const& key);
  // Appends `name` to the key's names unless they hold it; a new key gets
  // it alone.
  void AddToMap(std::wstring const& key, std::wstring const& name);
  // Only for a key not in the map yet; an existing entry stays as it was.
  void AddToMap(std::wstring const& key, Names const& names);
  // Removes the name's entry and every entry reachable from it through the
  // names' lists; a map holding a cycle is cleared once around it.
  void ClearMapByXrefName(std::wstring const& name);
  // Takes `name` out of the parent's names, then clears the name's subtree.
  // Nothing when the parent has no entry.
  void ClearMapByParAndXrefName(std::wstring const& parent, std::wstring const& name);
  // Re-keys the host drawing's entry (the first whose key is empty or ends
  // in ".dwg", in key order) to the new name, unless that name has an entry
  // already (then the old entry just goes).
  void UpdateMapWithSavedHostName(std::wstring const& newHostName);

  // The contents as they are, for reading (open for read).
  Map const& Contents() const;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;
  Korv::ErrorStatus dxfInFields(KrDbDxfFiler* filer) override;
  Korv::ErrorStatus dxfOutFields(KrDbDxfFiler* filer) const override;

  // No graphics of its own.
  std::uint32_t setAttributes(KrGiDrawableTraits* traits) override;
  bool worldDraw(KrGiWorldDraw* draw) override;
  bool isPersistent() const override;
  std::uint64_t drawableId() const override;

 protected:
  // One list of names: its count, then the names.
  Korv::ErrorStatus readXrefNameItem(KrDbDwgFiler* filer, Names& names);
  Korv::ErrorStatus writeXrefNameItem(KrDbDwgFiler* filer, Names const& names) const;

 private:
  void SetEmptyFlag(bool empty) const;
  void FlagIfEmpty() const;

  Map map_;
  KrApDocument* document_;
};

namespace exkr_service::TermXrefMap {

// The steps of the per-document data's term-map operations
// (CDocData::setUpUndo, GetBeginItemInTermXrefMap,
// EraseItemInTermXrefMap), on the data of a document.
//
// Makes the document's map object: with the document's modification state
// kept and under its lock with undo recording off, adds a new map to its
// database, stores its id in `data` and marks it non-persistent. Answers the
// status of the add (eNoDocument when `data` belongs to no open document).
KRX_API Korv::ErrorStatus SetUp(CDocData& data);
// GetFirstItem / EraseItem on the document's map, when it has one that is
// not erased.
KRX_API void GetBeginItem(CDocData const& data, std::wstring& key, ExKrTermXrefMap::Names& names);
KRX_API void EraseItem(CDocData const& data, std::wstring const& key);

}  // namespace exkr_service::TermXrefMap
