#pragma once

// Buffers the host allocates and the caller frees: text the host hands out
// as a C string (a key, a filed string) is copied into a buffer from
// krutNewString() and given back with krutDelBuffer(). Never free such a
// buffer any other way, nor give krutDelBuffer() anything else.

#include "host/export.h"

// A NUL-terminated copy of `text` (an empty one for null). Throws
// std::bad_alloc when memory runs out.
KORV_HOST_API wchar_t* krutNewString(const wchar_t* text);
// Frees a buffer of krutNewString(); null is ignored.
KORV_HOST_API void krutDelBuffer(void* buffer) noexcept;
