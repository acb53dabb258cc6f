#pragma once

// The image commands of the host:
//
//   IMAGEATTACH   file, then the image's name (empty: the file's name without
//                 extension). A new name defines the image and places one
//                 image entity; the name of an image of the same file places
//                 another entity of it. A file that is not found or cannot
//                 be read as an image is refused with the cause, and nothing
//                 changes.
//   -IMAGE        an option, then a list of image names ("Logo,Scan" or "*"):
//                 ?       lists the drawing's images with their state;
//                 Attach  as IMAGEATTACH;
//                 Detach  erases the definitions and their entities;
//                 Reload  loads the files again (a file that fails to load
//                         says why; the others are still reloaded);
//                 Unload  unloads them;
//                 Path    one image and its new path, loaded from there.
//
// Every change goes through the object model inside the command's undo
// group, so UNDO and REDO take it back and give it again, and the
// database's and objects' reactors hear each step as it happens.

#include "host/export.h"

class KrEdCommandStack;

namespace Korv::Images {

// Adds the commands to a command stack (the host does it at start).
KORV_HOST_API void AddImageCommands(KrEdCommandStack& stack);

}  // namespace Korv::Images
