#pragma once

// The reader's quick way for the drawings most files are: layers, blocks
// (attached drawings among them) and plain entities and block references,
// with no named objects, no handles, no objects of modules' classes and
// no preview. Such a file is read straight from its text into
// DrawingContents, without a document tree in between, which takes about
// half the time of the general reader.
//
// It answers only for a file it is sure of: anything else (another shape,
// a value of another type, a name twice, a fault of any kind) makes it
// give up, and the general reader (drawing_file.cpp) reads the file
// again, so that every fault is described by one reader, in its words and
// at its place. What it accepts, the general reader accepts with the same
// contents. Host-internal.

#include <string_view>

#include "host/db/drawing_file.h"
#include "host/export.h"

namespace Korv::Db {

// True when the file was of the plain shape and is in `contents`, checked
// as the general reader checks it; false (and `contents` empty) when the
// general reader must read it.
KORV_HOST_API bool ReadPlainDrawing(std::string_view text, DrawingContents& contents);

}  // namespace Korv::Db
