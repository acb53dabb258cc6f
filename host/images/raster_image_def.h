#pragma once

// A raster image definition: one image file that a drawing shows, kept in
// the drawing's image dictionary (made on demand under the named-objects
// dictionary) under the name the user sees. Image entities
// (KrDbRasterImage) name it and are its persistent reactors.
//
// The source file name is the path as the user gave it and the drawing
// saves it; the active file name is where the file was last found. Loading
// searches for the source file as attached drawings are searched for (the
// saved path, then against the drawing's folder, then the file name in that
// folder, then the reference search path) and reads the file's header: on
// success the definition is loaded, its active file name is the file found
// and it knows the image's type, size, depth and resolution; on failure it
// is left unloaded and loadStatus() says why (host/images/image_status.h),
// never throwing on a bad file. A drawing file keeps the source and active
// names, the resolution unit and whether the user unloaded the image; a
// definition read from one that was not unloaded loads its file on first
// use (so a file missing when the drawing was saved is looked for again).
//
// The changes need the definition open for write; the queries open for
// read. Main thread only.

#include <cstdint>
#include <ctime>
#include <string>

#include "host/db/object.h"
#include "host/images/ge_vector2d.h"
#include "host/images/image_header.h"

class KORV_HOST_API KrDbRasterImageDef : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbRasterImageDef);

 public:
  // The unit that one drawing unit of the image stands for.
  enum Units : int {
    kNone = 0,
    kMillimeter = 1,
    kCentimeter = 2,
    kMeter = 3,
    kKilometer = 4,
    kInch = 5,
    kFoot = 6,
    kYard = 7,
    kMile = 8,
    kMicroinches = 9,
    kMils = 10,
  };
  // The image dictionary's key in the named-objects dictionary.
  static constexpr const wchar_t* kDictionaryKey = L"KORV_IMAGE_DICT";

  KrDbRasterImageDef() = default;
  ~KrDbRasterImageDef() override;

  // The database's image dictionary; null when it has none (or for a null
  // database).
  static KrDbObjectId imageDictionary(KrDbDatabase const* database);
  // Makes the image dictionary unless there is one; `id` is it either way.
  // eNullObjectPointer for a null database; the statuses of opening the
  // named-objects dictionary for write.
  static Korv::ErrorStatus createImageDictionary(KrDbDatabase* database, KrDbObjectId& id);

  // A null name is the empty one.
  Korv::ErrorStatus setSourceFileName(const wchar_t* name);
  const wchar_t* sourceFileName() const;
  Korv::ErrorStatus setActiveFileName(const wchar_t* name);
  const wchar_t* activeFileName() const;

  // Loads the file (see above): eOk, or the status of the search or the
  // read, the definition then unloaded.
  Korv::ErrorStatus load();
  // Unloads: the image stays defined, its entities show a frame. With
  // modifyDatabase false the drawing does not count as changed (the state
  // is still recorded for undo). eOk also when it was not loaded.
  Korv::ErrorStatus unload(bool modifyDatabase = true);
  bool isLoaded() const;
  // The status of the last load (eOk while loaded).
  Korv::ErrorStatus loadStatus() const;

  // What the last successful load read; empty and zero before any.
  const wchar_t* fileType() const;
  KrGeVector2d size() const;
  std::int32_t colorDepth() const;
  KrGiImageOrg organization() const;
  // The size of a pixel in millimetres (1 x 1 when the file states no
  // resolution).
  KrGeVector2d resolutionMMPerPixel() const;
  Units resolutionUnits() const;
  Korv::ErrorStatus setResolutionUnits(Units units);

  // How many image entities show the definition (erased ones not counted);
  // `locked`, when given, tells whether one of them lies on a locked layer.
  int entityCount(bool* locked = nullptr) const;
  // True when the loaded file changed on disk since it was loaded.
  bool imageModified() const;
  // Where a search for the source file finds it now (a host path); empty
  // when it is not found.
  std::wstring searchForActivePath() const;
  // Asks the definition's entities to be drawn again (their state on
  // screen follows the definition's).
  void updateEntities();

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  // A definition read from a drawing file loads its file on first use.
  void LoadIfPending() const;
  Korv::ErrorStatus Load() const;

  std::wstring source_;
  mutable std::wstring active_;
  Units units_ = kNone;
  // Loaded unless the user unloaded it; what a drawing file keeps.
  bool wantLoaded_ = true;
  mutable bool pending_ = false;
  mutable bool loaded_ = false;
  mutable Korv::ErrorStatus loadStatus_ = Korv::eOk;
  mutable Korv::Images::ImageHeader header_;
  mutable std::int64_t loadedFileTime_ = 0;
  mutable std::int64_t loadedFileSize_ = 0;
};
