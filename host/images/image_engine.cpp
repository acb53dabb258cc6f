/*
 * Opens the image engine's library and hands out its function table.
 */
#include "host/images/image_engine.h"

namespace Korv::Images {

Util::EngineLoad<ImageEngine> const& LoadedImageEngine() {
  return Util::LoadEngine<ImageEngine>(kImageEngineFile, kImageEngineEntry);
}

}  // namespace Korv::Images
