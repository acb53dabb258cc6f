#pragma once

// Result buffers: the typed values through which the editor's C functions
// (system variables, kredGetVar / kredSetVar) pass what they read and set,
// and the result codes those functions answer.

#include "host/export.h"

// What an editor function answers.
enum KrEdResult : int {
  kEdNormal = 5100,   // done
  kEdNone = 5000,     // the user gave an empty answer
  kEdError = -5001,   // refused: unknown name, read-only, bad argument
  kEdCancel = -5002,  // the user cancelled
  kEdReject = -5003,  // a value of the wrong type or out of range
};

// The type of a result buffer's value.
enum KrResType : short {
  kResNone = 5000,
  kResReal = 5001,
  kResShort = 5003,
  kResString = 5005,
};

// One typed value; buffers chain through `next` where a list is passed.
// A string a host function hands back in `value.text` was allocated with
// malloc and is the caller's, to be released with free(). A string the
// caller passes in stays the caller's.
struct KrResBuf {
  KrResBuf* next = nullptr;
  short type = kResNone;
  union {
    short shortValue;
    double real;
    wchar_t* text;
  } value{};
};

// A copy of `text` allocated with malloc, for strings handed to the caller
// (null for null, or when memory runs out).
KORV_HOST_API wchar_t* krutNewWideString(const wchar_t* text);
