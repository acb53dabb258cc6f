#pragma once

// Marks what the module exports to its clients (the add-in, tests, korv).
// The module is built with hidden visibility; whatever is not marked stays
// inside it.
#define KRX_API __attribute__((visibility("default")))

// A flat C export: unmangled name, exported.
#define KRX_C_API extern "C" KRX_API
