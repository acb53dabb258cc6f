#pragma once

// Point-cloud definitions, two generations: KrDbPointCloudDef (files .pcg,
// .isd) in the point-cloud dictionary and KrDbPointCloudDefEx (projects
// .ykp and scans .yks) in the point-cloud-Ex dictionary, both under the
// named-objects dictionary. The entities that show them (KrDbPointCloud,
// KrDbPointCloudEx, host/pointclouds/point_cloud_entity.h) name their
// definition and are its persistent reactors.
//
// Their classes are registered by the point-cloud library as a module
// registers its classes (not as host classes): when the library goes
// (DeleteClasses), the definitions and entities of open drawings become
// zombie objects that keep what they filed, and drawing files read
// meanwhile keep them as zombies too.
//
// A definition has a source file name (saved in the drawing), an active
// file name (where the host found the file) and a load state. load() looks
// for the file as attached drawings' files are looked for and reads its
// header (host/pointclouds/point_cloud_file.h); a file that is missing, a
// folder, unreadable, empty, cut short or not a point cloud leaves the
// definition unloaded with a status of host/underlays/underlay_status.h and
// loadError() naming the file and the cause. A definition read from a
// drawing file is loaded when first asked about, unless saved unloaded.
//
// Setters, load() and unload() need the definition open for write, the
// queries need it open. Main thread only.

#include <cstdint>
#include <string>

#include "host/db/object.h"

namespace Korv::PointClouds {

// What both generations' definitions hold and do.
class KORV_HOST_API DefinitionBase : public KrDbObject {
 public:
  DefinitionBase() = default;
  ~DefinitionBase() override;

  const wchar_t* sourceFileName() const;
  Korv::ErrorStatus setSourceFileName(const wchar_t* file);
  // Where the file was found when last loaded or looked for; empty when
  // it was not found.
  const wchar_t* activeFileName() const;

  Korv::ErrorStatus load();
  Korv::ErrorStatus unload();
  bool isLoaded() const;
  std::wstring const& loadError() const;
  // The points the file holds, as its header says (0 unless loaded).
  std::uint64_t pointCount() const;
  // How many entities (not erased) show the definition.
  int entityCount() const;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 protected:
  // The class of the entities that show this kind of definition.
  virtual KrRxClass* EntityClass() const = 0;

 private:
  void EnsureChecked() const;
  Korv::ErrorStatus Load() const;

  std::wstring source_;
  bool keptUnloaded_ = false;
  mutable bool checked_ = false;
  mutable bool loaded_ = false;
  mutable std::wstring active_;
  mutable std::wstring error_;
  mutable std::uint64_t points_ = 0;
};

// Registers the point-cloud classes unless they are (they are registered
// when the host library loads, and again by the first desc() after
// DeleteClasses); DeleteClasses removes them, turning their objects into
// zombies.
KORV_HOST_API void RegisterClasses();
KORV_HOST_API void DeleteClasses();

// The id of the dictionary under `key` of the named-objects dictionary;
// with `create` a missing one is made. Null when there is none (or it
// cannot be made).
KORV_HOST_API KrDbObjectId NamedDictionary(KrDbDatabase* database, const wchar_t* key, bool create);

}  // namespace Korv::PointClouds

class KORV_HOST_API KrDbPointCloudDef : public Korv::PointClouds::DefinitionBase {
  KORV_RX_DECLARE_MEMBERS(KrDbPointCloudDef);

 public:
  static constexpr const wchar_t* kDictionaryKey = L"KORV_POINTCLOUD_DICT";

  KrDbPointCloudDef() = default;
  ~KrDbPointCloudDef() override;

  // The point-cloud dictionary of `database`; null when it has none.
  static KrDbObjectId pointCloudDictionary(KrDbDatabase* database);
  // Makes it when missing; its id, or null when it cannot be made.
  static KrDbObjectId createPointCloudDictionary(KrDbDatabase* database);

 protected:
  KrRxClass* EntityClass() const override;
};

class KORV_HOST_API KrDbPointCloudDefEx : public Korv::PointClouds::DefinitionBase {
  KORV_RX_DECLARE_MEMBERS(KrDbPointCloudDefEx);

 public:
  static constexpr const wchar_t* kDictionaryKey = L"KORV_POINTCLOUD_EX_DICT";

  KrDbPointCloudDefEx() = default;
  ~KrDbPointCloudDefEx() override;

  static KrDbObjectId pointCloudExDictionary(KrDbDatabase* database);
  static KrDbObjectId createPointCloudExDictionary(KrDbDatabase* database);

 protected:
  KrRxClass* EntityClass() const override;
};
