#pragma once

// The preview image a drawing file may carry, read without opening the
// drawing as a document.

#include "host/export.h"
#include "host/platform/win_types.h"

// Reads the preview of the drawing file (a host path) into a new bitmap of
// the platform layer (host/platform/gdi.h), which the caller frees with
// DeleteObject. The preview is true colour: `palette` is set to null. False,
// with both null, when the file cannot be read, is not a drawing, or has no
// preview.
extern "C" KORV_HOST_API bool krdbGetPreviewBitmapFromDwg(const wchar_t* fileName, HBITMAP& bitmap,
                                                         HPALETTE& palette);
