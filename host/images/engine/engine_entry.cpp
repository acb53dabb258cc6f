#include "host/images/image_engine.h"

// The library is linked with -Bsymbolic-functions: this is its own reader,
// not the host's function of the same name that opens it.
extern "C" Korv::Images::ImageEngine const* KorvImageEngine(std::size_t tableSize) {
  static constexpr Korv::Images::ImageEngine engine{
      static_cast<Korv::ErrorStatus (*)(Korv::Images::ByteSource&, Korv::Images::ImageHeader&)>(
          &Korv::Images::ReadImageHeader)};
  return tableSize == sizeof engine ? &engine : nullptr;
}
