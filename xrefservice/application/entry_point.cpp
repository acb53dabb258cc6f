#include "xrefservice/application/entry_point.h"

#include <cstdint>

#include "xrefservice/application/service_app.h"

namespace {

// The interface version this module was built against (25.0).
constexpr std::uint32_t kApiVersion = 0x190000;

// The handshake word, one per process.
std::uint32_t g_handshake = 0;

std::uint32_t Rotate(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

unsigned krrxEntryPoint(unsigned message, void* packet) {
  return exkr_service::Cexkr_serviceApp::Instance().Dispatch(message, packet);
}

unsigned krrxGetApiVersion(unsigned value) {
  std::uint32_t answer = 0;
  if (g_handshake == 0) {
    // Seeded from the host's value, mixed with the module's version; the
    // word is only ever compared by the host.
    g_handshake = Rotate(value ^ 0x6b727278u, 7) ^ kApiVersion;
    if (g_handshake == 0) g_handshake = kApiVersion;
    answer = kApiVersion;
  } else {
    g_handshake = Rotate(g_handshake, 5) ^ value;
    answer = g_handshake;
  }
  if (value == 0) g_handshake = 0;
  return answer;
}
