#pragma once

// An editable snapshot of one raster image definition, for callers outside
// the module: update() reads the definition's fields, the setters change
// some of them (name, paths, wanted state) and record what changed, and
// processChanges() applies the recorded changes to the drawing. Change bits
// stay set after processChanges until the next update with resetChanges or
// clear(). Strings are handed out as wide C strings that stay valid while
// the object lives and is not changed. Nothing here throws. Main thread
// only; the caller must not hold the definition open for write.

#include <cstdint>
#include <string>

#include "host/db/object_id.h"
#include "host/images/ge_vector2d.h"
#include "host/images/image_header.h"
#include "host/images/raster_image_def.h"
#include "host/util/file_status.h"
#include "xrefservice/export.h"

namespace ZdxUtil {

class KRX_API ImageInfo {
 public:
  // Change-field bits.
  static constexpr int kNameChanged = 1;
  static constexpr int kSavedPathChanged = 2;
  static constexpr int kActivePathChanged = 4;
  static constexpr int kStatusChanged = 8;

  // Status as read by update(): the definition is loaded; not loaded and
  // the saved file exists (with a file type); not loaded and the file check
  // was skipped or undecided; not loaded and the saved file is not found.
  static constexpr int kLoaded = 2;
  static constexpr int kNotLoadedFileFound = 1;
  static constexpr int kNotLoadedUnchecked = -1;
  static constexpr int kNotLoadedFileNotFound = 0;
  // Status as wanted (setStatus): nothing, unload, reload, detach.
  static constexpr int kWantNothing = 0;
  static constexpr int kWantUnload = 1;
  static constexpr int kWantReload = 2;
  static constexpr int kWantDetach = 3;

  ImageInfo() = default;
  ImageInfo(ImageInfo const&) = default;
  ImageInfo(ImageInfo&&) noexcept = default;
  ImageInfo& operator=(ImageInfo const&) = default;
  ImageInfo& operator=(ImageInfo&&) noexcept = default;
  ~ImageInfo() = default;

  // Every field back to its default but the previous name.
  void clear();

  // Reads the definition (open, in any mode) under `name`: false, and the
  // info marked not valid, for a null definition. With skipFileCheck the
  // saved file is not looked at (status -1 unless loaded).
  bool update(const KrDbRasterImageDef* definition, const std::wstring& name, long xrefIndex, bool resetChanges,
              bool skipFileCheck);
  // Applies the recorded changes: a rename in the image dictionary; then,
  // unless only the name changed, detach (erase, nothing else applied), the
  // paths (unloading and loading again a loaded image around them) and the
  // wanted state. True when every step succeeded.
  bool processChanges() const;

  const wchar_t* name() const noexcept { return name_.c_str(); }
  const wchar_t* previousName() const noexcept { return previousName_.c_str(); }
  const wchar_t* savedPath() const noexcept { return savedPath_.c_str(); }
  const wchar_t* activePath() const noexcept { return activePath_.c_str(); }
  const wchar_t* fileType() const noexcept { return fileType_.c_str(); }
  int status() const noexcept { return status_; }
  long fileSize() const noexcept { return fileSize_; }
  int entityCount() const noexcept { return entityCount_; }
  KrGeVector2d baseUnitSize() const noexcept { return baseUnitSize_; }
  KrDbRasterImageDef::Units baseUnits() const noexcept { return baseUnits_; }
  KrGeVector2d size() const noexcept { return size_; }
  KrDbObjectId id() const noexcept { return id_; }
  KrGiImageOrg organization() const noexcept { return organization_; }
  int colorDepth() const noexcept { return colorDepth_; }
  long xrefIndex() const noexcept { return xrefIndex_; }
  bool isLocked() const noexcept { return isLocked_; }
  CFileStatus const& fileStatus() const noexcept { return fileStatus_; }
  int changeFields() const noexcept { return changeFields_; }
  bool isValid() const noexcept { return isValid_; }

  // The name becomes the previous name.
  void setName(const std::wstring& name, bool markChanged);
  void setSavedPath(const std::wstring& path, bool markChanged);
  void setActivePath(const std::wstring& path, bool markChanged);
  // Takes 0 to 3 only; any other value changes nothing.
  void setStatus(int status, bool markChanged);

 private:
  std::wstring previousName_;
  std::wstring name_;
  std::wstring savedPath_;
  std::wstring activePath_;
  std::wstring fileType_;
  std::int32_t status_ = 0;
  std::int32_t fileSize_ = 0;
  std::int32_t entityCount_ = 0;
  KrGeVector2d baseUnitSize_;
  KrDbRasterImageDef::Units baseUnits_ = KrDbRasterImageDef::kNone;
  KrGeVector2d size_;
  KrDbObjectId id_;
  KrGiImageOrg organization_ = kInvalidOrg;
  std::int32_t colorDepth_ = 0;
  std::int32_t xrefIndex_ = 0;
  bool isLocked_ = false;
  CFileStatus fileStatus_;
  std::int32_t changeFields_ = 0;
  bool isValid_ = false;
};

}  // namespace ZdxUtil
