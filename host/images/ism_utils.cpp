/*
 * Opens definitions by id for modules and converts lengths between image units by way of
 * millimetres.
 */
#include "host/images/ism_utils.h"

namespace ISMUtils {

KrDbRasterImageDef* openRasterDef(KrDbObjectId id, KrDb::OpenMode mode) {
  KrDbRasterImageDef* definition = nullptr;
  return krdbOpenObject(definition, id, mode) == Korv::eOk ? definition : nullptr;
}

namespace {
// Millimetres per unit, indexed by KrDbRasterImageDef::Units.
constexpr double kMillimetres[] = {0, 1, 10, 1000, 1000000, 25.4, 304.8, 914.4, 1609344, 0.0000254, 0.0254};
}  // namespace

double convertUnits(KrDbRasterImageDef::Units from, KrDbRasterImageDef::Units to) {
  auto const valid = [](int unit) { return unit > KrDbRasterImageDef::kNone && unit <= KrDbRasterImageDef::kMils; };
  // kNone must stay out: its table entry is 0, which gives no usable factor.
  if (!valid(from) || !valid(to)) return 1;
  // Foot to inch is 304.8 / 25.4 = 12.
  return kMillimetres[from] / kMillimetres[to];
}

}  // namespace ISMUtils
