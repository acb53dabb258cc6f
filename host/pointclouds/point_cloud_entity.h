#pragma once

// The entities that show point clouds: KrDbPointCloud shows a
// KrDbPointCloudDef, KrDbPointCloudEx a KrDbPointCloudDefEx. Each names its
// definition and is one of its persistent reactors. Their classes come and
// go with the point-cloud library (host/pointclouds/point_cloud_def.h).

#include "host/db/entity.h"

class KORV_HOST_API KrDbPointCloud : public KrDbEntity {
  KORV_RX_DECLARE_MEMBERS(KrDbPointCloud);

 public:
  KrDbPointCloud() = default;
  ~KrDbPointCloud() override;

  KrDbObjectId pointCloudDefId() const;
  Korv::ErrorStatus setPointCloudDefId(KrDbObjectId definition);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  KrDbObjectId definition_;
};

class KORV_HOST_API KrDbPointCloudEx : public KrDbEntity {
  KORV_RX_DECLARE_MEMBERS(KrDbPointCloudEx);

 public:
  KrDbPointCloudEx() = default;
  ~KrDbPointCloudEx() override;

  KrDbObjectId pointCloudDefExId() const;
  Korv::ErrorStatus setPointCloudDefExId(KrDbObjectId definition);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  KrDbObjectId definition_;
};
