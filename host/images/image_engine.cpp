#include "host/images/image_engine.h"

namespace Korv::Images {

App::EngineLoad<ImageEngine> const& LoadedImageEngine() {
  static App::EngineLoad<ImageEngine> const loaded = App::LoadEngine<ImageEngine>(kImageEngineFile, kImageEngineEntry);
  return loaded;
}

std::wstring ImageEngineCause() { return LoadedImageEngine().cause; }

}  // namespace Korv::Images
