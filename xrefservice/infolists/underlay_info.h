#pragma once

// An editable snapshot of one DWF, DGN or PDF underlay definition, for
// callers outside the module: update() reads the definition's fields, the
// setters change the name, the saved path or the wanted state and record
// what changed, processChanges() applies the recorded changes to the
// drawing. The name of a definition inside an attached drawing is the
// drawing's block name, "|" and the definition's key (its base name); the
// base name is the key that a rename changes. Change bits stay set after
// processChanges until the next update with resetChanges or clear().
// Nothing here throws. Main thread only; the caller must not hold the
// definition open for write.

#include <cstdint>
#include <string>

#include "host/db/object_id.h"
#include "host/util/file_status.h"
#include "host/util/kr_string.h"
#include "xrefservice/export.h"

class KrDbUnderlayDefinition;
class KrRxClass;

namespace ZdxUtil {

// The name cut at "|" into the drawing's prefix and the base name. Runs of
// "|" and leading or trailing ones give no empty parts. No part: false, both
// empty. One part: the base, no prefix. Two: prefix and base. Three or more:
// the first two, and false.
KRX_API bool SplitUnderlayName(const std::wstring& name, std::wstring& prefix, std::wstring& base);

class KRX_API UnderlayInfo {
 public:
  // Change-field bits.
  static constexpr int kNameChanged = 1;
  static constexpr int kSavedPathChanged = 2;
  static constexpr int kStatusChanged = 4;

  // Status as read: loaded; not loaded and the saved file exists; not
  // loaded and the saved file is not found.
  static constexpr int kLoaded = 2;
  static constexpr int kNotLoadedFileFound = 1;
  static constexpr int kNotLoadedFileNotFound = 0;
  // Status as wanted (setStatus): nothing, unload, reload, detach.
  static constexpr int kWantNothing = 0;
  static constexpr int kWantUnload = 1;
  static constexpr int kWantReload = 2;
  static constexpr int kWantDetach = 3;

  // For definitions of `definitionClass` (KrDbDwfDefinition::desc(), ...).
  explicit UnderlayInfo(const KrRxClass* definitionClass);
  UnderlayInfo(UnderlayInfo const&) = default;
  UnderlayInfo(UnderlayInfo&&) noexcept = default;
  UnderlayInfo& operator=(UnderlayInfo const&) = default;
  UnderlayInfo& operator=(UnderlayInfo&&) noexcept = default;
  ~UnderlayInfo() = default;

  // Every field back to its default but the class, its key and the previous
  // names.
  void clear();

  // Reads the definition (open, in any mode) under `name`, the definition of
  // the attached drawing `xrefBlockId` (null for the working drawing's own):
  // false, and the info marked not valid, for a null definition.
  bool update(const KrDbUnderlayDefinition* definition, const std::wstring& name, const KrDbObjectId& xrefBlockId,
              bool resetChanges);
  // Applies the recorded changes: a rename of the base name in the class
  // dictionary; then, unless only the name changed, detach (the definition
  // and the references that show it erased), the saved path (unloading and
  // loading again a loaded underlay around it) and the wanted state, and
  // brings what shows the underlay up to date. True when every step
  // succeeded.
  bool processChanges();

  const KrRxClass* definitionClass() const noexcept { return class_; }
  KrString const& dictionaryKey() const noexcept { return key_; }
  const wchar_t* name() const noexcept { return name_.c_str(); }
  const wchar_t* previousName() const noexcept { return previousName_.c_str(); }
  const wchar_t* baseName() const noexcept { return baseName_.c_str(); }
  const wchar_t* previousBaseName() const noexcept { return previousBaseName_.c_str(); }
  const wchar_t* savedPath() const noexcept { return savedPath_.c_str(); }
  const wchar_t* activePath() const noexcept { return activePath_.c_str(); }
  int status() const noexcept { return status_; }
  long fileSize() const noexcept { return fileSize_; }
  KrDbObjectId id() const noexcept { return id_; }
  KrDbObjectId xrefBtrObjId() const noexcept { return xrefBlockId_; }
  CFileStatus const& fileStatus() const noexcept { return fileStatus_; }
  bool isLocked() const noexcept { return isLocked_; }
  int entityCount() const noexcept { return entityCount_; }
  int changeFields() const noexcept { return changeFields_; }
  bool isValid() const noexcept { return isValid_; }

  // The name becomes the previous name, and its base the previous base.
  void setName(const std::wstring& name, bool markChanged);
  void setSavedPath(const std::wstring& path, bool markChanged);
  // Takes 0 to 3 only; any other value changes nothing.
  void setStatus(int status, bool markChanged);

 private:
  // Marks modified what shows the definition: the block references that
  // show it, its references, and the attached drawing's instances.
  bool regenEntities(const KrDbUnderlayDefinition* definition) const;
  static bool AreEntitiesLocked(const KrDbUnderlayDefinition* definition);

  const KrRxClass* class_;
  KrString key_;
  std::wstring previousName_;
  std::wstring name_;
  std::wstring previousBaseName_;
  std::wstring baseName_;
  std::wstring savedPath_;
  std::wstring activePath_;
  std::int32_t status_ = 0;
  std::int32_t fileSize_ = 0;
  KrDbObjectId id_;
  KrDbObjectId xrefBlockId_;
  CFileStatus fileStatus_;
  bool isLocked_ = false;
  std::int32_t entityCount_ = 0;
  std::int32_t changeFields_ = 0;
  bool isValid_ = false;
};

}  // namespace ZdxUtil
