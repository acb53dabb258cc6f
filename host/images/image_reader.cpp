#include "host/images/image_engine.h"
#include "host/images/image_status.h"

// The header reader as the host library offers it: each call goes to the
// engine library, opened on the first.
namespace Korv::Images {

ErrorStatus ReadImageHeader(ByteSource& source, ImageHeader& header) {
  ImageEngine const* const engine = LoadedImageEngine().engine;
  if (engine == nullptr) return eImageReaderMissing;
  return engine->readImageHeader(source, header);
}

}  // namespace Korv::Images
