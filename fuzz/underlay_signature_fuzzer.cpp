// Fuzz target of the underlay signature checks: DWF, zip (DWFx) and DGN,
// on the input as a file's first bytes.

#include <cstddef>
#include <cstdint>

#include "host/underlays/dgn/dgn_signature.h"
#include "host/underlays/underlay_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Korv::Underlays::HasDwfSignature(data, size);
  Korv::Underlays::HasZipSignature(data, size);
  Korv::Underlays::Dgn::HasDgnSignature(data, size);
  return 0;
}
