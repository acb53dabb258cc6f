#pragma once

// The result code every request exception carries: the platform's generic
// failure, a 32-bit result code (negative as a signed value), whatever width
// the host's exceptions store it in.

#include "host/platform/win_types.h"

namespace Request::Exceptions {

inline constexpr HRESULT kRequestFailure = E_FAIL;

}  // namespace Request::Exceptions
