#pragma once

// COM string allocation. A BSTR points at wide text with its length kept in
// front of it and a NUL after it; a null BSTR is the empty string.

#include "host/export.h"
#include "host/platform/win_types.h"

extern "C" {
KORV_HOST_API BSTR SysAllocString(const wchar_t* text);
KORV_HOST_API BSTR SysAllocStringLen(const wchar_t* text, unsigned int length);
KORV_HOST_API void SysFreeString(BSTR text);
KORV_HOST_API unsigned int SysStringLen(BSTR text);
}
