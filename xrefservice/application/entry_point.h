#pragma once

// The module's two C entry points, which the host's dynamic linker looks up
// by name.
//
// krrxEntryPoint(message, packet): hands the message to the application
// object (module/service_app.h) and answers its handler's code; a message
// above 15 answers 0 at once.
//
// krrxGetApiVersion(value): the host's interface-version handshake. The
// module keeps one 32-bit word for it: while the word is 0 a call seeds and
// mixes it and answers 0x190000 (interface version 25.0); later calls fold
// the value into the word and answer the word. A zero value clears the word
// once the answer is known.

#include "xrefservice/export.h"

KRX_C_API unsigned krrxEntryPoint(unsigned message, void* packet);
KRX_C_API unsigned krrxGetApiVersion(unsigned value);
