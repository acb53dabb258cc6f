#pragma once

// The commands a user runs on point clouds, in the current document's
// drawing; definitions are named by their dictionary key (without regard to
// case; comma-separated lists, "*" for all). A command that fails is rolled
// back by the host; each is one undo step.
//
//   POINTCLOUDATTACH <file>
//       The generation follows the extension: .pcg and .isd make a
//       KrDbPointCloudDef, .ykp and .yks a KrDbPointCloudDefEx; any other
//       extension is refused. The file is looked for as attached drawings'
//       files are and must load. A definition of that file is reused;
//       else one is made under the file's name without extension (made
//       unique with " (2)", ...). An entity showing it is added to model
//       space.
//   -POINTCLOUD Detach <names>   erases the definitions and their entities
//   -POINTCLOUD Unload <names>
//   -POINTCLOUD Reload <names>   (a file that no longer loads is reported)
//       Names are looked for in both generations' dictionaries.

#include "host/export.h"

class KrEdCommandStack;

namespace Korv::PointClouds {

KORV_HOST_API void AddPointCloudCommands(KrEdCommandStack& stack);

}  // namespace Korv::PointClouds
