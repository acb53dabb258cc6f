#include "host/images/image_engine.h"

namespace Korv::Images {

Util::EngineLoad<ImageEngine> const& LoadedImageEngine() {
  static Util::EngineLoad<ImageEngine> const loaded = Util::LoadEngine<ImageEngine>(kImageEngineFile, kImageEngineEntry);
  return loaded;
}

std::wstring ImageEngineCause() { return LoadedImageEngine().cause; }

}  // namespace Korv::Images
