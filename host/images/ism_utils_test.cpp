/*
 * Checks the unit factors against known ratios, and that opening by id yields a definition only
 * for an id that names one.
 */
#include "host/images/ism_utils.h"

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/images/image_operations.h"
#include "host/testing/no_open_objects.h"

namespace {

using Def = KrDbRasterImageDef;

TEST(IsmUtils, ConvertsBetweenImageUnits) {
  // The last two rows, kNone and 42 (past kMils), must both fall back to 1.
  struct Case {
    Def::Units from;
    Def::Units to;
    double factor;
  } const cases[] = {
      {Def::kInch, Def::kMillimeter, 25.4}, {Def::kMeter, Def::kCentimeter, 100}, {Def::kFoot, Def::kInch, 12},
      {Def::kMils, Def::kInch, 0.001},      {Def::kMile, Def::kYard, 1760},       {Def::kNone, Def::kMeter, 1},
      {static_cast<Def::Units>(42), Def::kMeter, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    // The tolerance scales with the factor, so 0.001 is held as tightly as 1760.
    EXPECT_NEAR(ISMUtils::convertUnits(c.from, c.to), c.factor, c.factor * 1e-12);
  }
}

TEST(IsmUtils, OpensOnlyRasterImageDefinitions) {
  Korv::Testing::NoOpenObjects const guard;
  KrDbDatabase drawing;
  KrDbObjectId id;
  // DefineImage gives eOk even when a.png cannot be loaded, so no image file is needed.
  ASSERT_EQ(Korv::Images::DefineImage(drawing, L"A", L"a.png", id), Korv::eOk);
  KrDbRasterImageDef* const def = ISMUtils::openRasterDef(id, KrDb::kForWrite);
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(def->isWriteEnabled());
  def->close();
  // This id names a real object, but one of another class.
  EXPECT_EQ(ISMUtils::openRasterDef(drawing.namedObjectsDictionaryId(), KrDb::kForRead), nullptr);
  EXPECT_EQ(ISMUtils::openRasterDef(KrDbObjectId(), KrDb::kForRead), nullptr);
}

}  // namespace
