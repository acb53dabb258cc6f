/*
 * Runs the two image commands at the command line: one attaches an image file, the other lists,
 * detaches, repaths, reloads or unloads images already in the drawing. Each command finds the
 * current drawing, asks its questions, leaves the change itself to the image operations, and then
 * prints the outcome. Between steps images are carried as names and object ids, and a definition
 * is opened only long enough to read it, so the state printed after a change is read afresh.
 */
#include "host/images/image_commands.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/images/image_header.h"
#include "host/images/image_operations.h"
#include "host/images/image_status.h"
#include "host/images/raster_image_def.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/reference_set.h"

namespace Korv::Images {
namespace {

using App::Commands::Ask;
using App::Commands::Print;

// Null when there is no document manager or no current document; both commands then return
// kEdError before asking anything.
KrDbDatabase* CurrentDrawing() {
  KrApDocManager* const manager = krDocManagerPtr();
  KrApDocument* const document = manager != nullptr ? manager->curDocument() : nullptr;
  return document != nullptr ? document->database() : nullptr;
}

// Strips spaces and tabs from both ends and keeps those inside: "  a b " has its first other
// character at 2 and its last at 4, so 3 characters are taken. Text of blanks alone gives an empty
// string, which callers treat as no answer.
std::wstring Trim(std::wstring const& text) {
  std::size_t const first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Holds an id rather than an open definition, so nothing stays open while a command waits for an
// answer.
struct Image {
  std::wstring name;
  KrDbObjectId id;
};

// The drawing's images (definitions not erased), in dictionary order.
std::vector<Image> Images(KrDbDatabase const& drawing) {
  std::vector<Image> images;
  KrDbDictionary* dictionary = nullptr;
  // A dictionary that cannot be opened counts as a drawing without images.
  if (krdbOpenObject(dictionary, KrDbRasterImageDef::imageDictionary(&drawing), KrDb::kForRead) != eOk) return images;
  std::unique_ptr<KrDbDictionaryIterator> const entries(dictionary->newIterator());
  for (; !entries->done(); entries->next()) {
    KrDbRasterImageDef* def = nullptr;
    if (krdbOpenObject(def, entries->objectId(), KrDb::kForRead) != eOk) continue;
    images.push_back({entries->name(), def->objectId()});
    def->close();
  }
  dictionary->close();
  return images;
}

// The images a list names ("A,B" or "*"), each once. False, with the
// missing name printed, when a name names no image.
bool NamedImages(KrDbDatabase const& drawing, std::wstring const& list, std::vector<Image>& named) {
  std::vector<Image> const all = Images(drawing);
  named.clear();
  std::size_t at = 0;
  // The bound is inclusive so that size() + 1 can mark the end. For "A,,B" (size 4), at goes 0, 2,
  // 3, 5: A is taken, the empty piece is skipped, B is taken, and 5 ends the loop.
  while (at <= list.size()) {
    std::size_t const comma = list.find(L',', at);
    std::wstring const name = Trim(list.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at));
    at = comma == std::wstring::npos ? list.size() + 1 : comma + 1;
    if (name.empty()) continue;
    bool found = false;
    for (Image const& image : all) {
      if (name != L"*" && Util::Order(image.name, name, Util::kOrdinalOrder, Util::kIgnoreCase) != 0) continue;
      found = true;
      bool listed = false;
      // Compared by id, so "A,a" or "A,*" gives A once, at the place where it was first named.
      for (Image const& already : named) listed = listed || already.id == image.id;
      if (!listed) named.push_back(image);
    }
    if (!found) {
      Print(name == L"*" ? std::wstring(L"The drawing has no images.") : L"No image named " + name + L".");
      return false;
    }
  }
  // Reached with nothing named when the list holds only blanks and commas.
  if (named.empty()) Print(L"No image named.");
  return !named.empty();
}

std::wstring StateOf(KrDbObjectId id) {
  KrDbRasterImageDef* def = nullptr;
  if (krdbOpenObject(def, id, KrDb::kForRead) != eOk) return L"cannot be opened";
  std::wstring state = def->isLoaded() ? L"loaded" : L"unloaded";
  // An image that is not loaded shows the reason for its failed load if there is one; plain
  // "unloaded" is left for a load status of eOk.
  if (!def->isLoaded() && def->loadStatus() != eOk) state = DescribeImageStatus(def->loadStatus());
  // Copied into a string before close(), after which def must not be used.
  std::wstring const path = *def->activeFileName() != L'\0' ? def->activeFileName() : def->sourceFileName();
  def->close();
  return path + L", " + state;
}

int Attach() {
  KrDbDatabase* const drawing = CurrentDrawing();
  if (drawing == nullptr) return kEdError;
  std::wstring path;
  // Any result other than a normal answer goes back to the caller unchanged, before the drawing is
  // touched.
  if (int const r = Ask(L"Enter name of image file to attach: ", path); r != kEdNormal) return r;
  path = Trim(path);
  if (path.empty()) {
    Print(L"A file name is needed.");
    return kEdError;
  }
  std::wstring name;
  std::wstring const fallback = DefaultImageName(path);
  std::wstring const prompt = L"Enter image name <" + fallback + L">: ";
  if (int const r = Ask(prompt.c_str(), name); r != kEdNormal) return r;
  name = Trim(name).empty() ? fallback : Trim(name);

  // Checked before anything changes, so a refused file leaves the drawing as
  // it was.
  Xref::FoundFile const found = Xref::FindReferenceFile(path, Util::Path::GetDirectoryName(drawing->fileName()));
  if (!found.found) {
    Print(L"Cannot find " + path + L".");
    return kEdError;
  }
  ImageHeader header;
  if (ErrorStatus const status = ReadImageFileHeader(found.native, header); status != eOk) {
    Print(L"Cannot attach " + found.path + L": " + DescribeImageStatus(status) + L".");
    return kEdError;
  }
  // A name already in use is accepted only when its definition points to the same file, ignoring
  // case; the new entity then shares that definition. One that cannot be opened leaves same false
  // and is refused.
  KrDbObjectId id = FindImage(*drawing, name);
  if (!id.isNull()) {
    KrDbRasterImageDef* def = nullptr;
    bool same = false;
    if (krdbOpenObject(def, id, KrDb::kForRead) == eOk) {
      same = Util::Order(def->activeFileName(), found.path, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
      def->close();
    }
    if (!same) {
      Print(L"Image " + name + L" already exists for another file.");
      return kEdError;
    }
  } else if (ErrorStatus const status = DefineImage(*drawing, name, path, id); status != eOk) {
    Print(L"\"" + name + L"\" cannot name an image (status " + std::to_wstring(static_cast<int>(status)) + L").");
    return kEdError;
  }
  KrDbObjectId entity;
  if (ErrorStatus const status = PlaceImage(*drawing, id, entity); status != eOk) {
    Print(L"Cannot place image " + name + L" (status " + std::to_wstring(static_cast<int>(status)) + L").");
    return kEdError;
  }
  Print(L"Attached image " + name + L": " + StateOf(id) + L".");
  return kEdNormal;
}

int CmdImageAttach() { return Attach(); }

int ListImages(KrDbDatabase const& drawing) {
  std::vector<Image> const images = Images(drawing);
  if (images.empty()) Print(L"The drawing has no images.");
  for (Image const& image : images) Print(image.name + L": " + StateOf(image.id));
  return kEdNormal;
}

int CmdImage() {
  KrDbDatabase* const drawing = CurrentDrawing();
  if (drawing == nullptr) return kEdError;
  kredInitGet(0, L"? Detach Path Reload Unload Attach");
  wchar_t* keyword = nullptr;
  int const read = kredGetKword(L"Enter an image option [?/Detach/Path/Reload/Unload/Attach] <?>: ", &keyword);
  // Enter alone leaves no keyword and means "?", the default shown in the prompt. The text is
  // copied because the buffer is freed next, ahead of the returns below.
  std::wstring const option = keyword != nullptr && *keyword != L'\0' ? keyword : L"?";
  std::free(keyword);
  if (read != kEdNormal && read != kEdNone) return read;
  if (option == L"?") return ListImages(*drawing);
  if (option == L"Attach") return Attach();

  std::wstring const what = option == L"Detach" ? L"detach" : option == L"Reload" ? L"reload"
                          : option == L"Unload" ? L"unload" : L"change the path of";
  std::wstring const prompt = L"Enter image name(s) to " + what + L": ";
  std::wstring list;
  if (int const r = Ask(prompt.c_str(), list); r != kEdNormal) return r;
  std::vector<Image> images;
  if (!NamedImages(*drawing, list, images)) return kEdError;

  if (option == L"Path") {
    if (images.size() != 1) {
      Print(L"Name one image.");
      return kEdError;
    }
    std::wstring path;
    if (int const r = Ask(L"Enter new path: ", path); r != kEdNormal) return r;
    path = Trim(path);
    if (path.empty()) {
      Print(L"A path is needed.");
      return kEdError;
    }
    ErrorStatus const status = RepathImage(images.front().id, path);
    // A file that does not load is the image's new state, not a failure.
    bool const fileStatus = status >= eImageFileNotFound && status <= eImageReaderMissing;
    if (status != eOk && !fileStatus) {
      Print(L"Cannot change the path (status " + std::to_wstring(static_cast<int>(status)) + L").");
      return kEdError;
    }
    Print(images.front().name + L": " + StateOf(images.front().id) + L".");
    return kEdNormal;
  }
  // One image's failure does not stop the rest, and the command still ends normally; the printed
  // lines tell how each one fared. Detach reports from its status, while reload and unload report
  // the state read back from the definition.
  for (Image const& image : images) {
    ErrorStatus const status = option == L"Detach"   ? DetachImage(image.id)
                               : option == L"Reload" ? ReloadImage(image.id)
                                                     : UnloadImage(image.id);
    if (option == L"Detach") {
      Print(status == eOk ? L"Detached image " + image.name + L"."
                          : L"Cannot detach " + image.name + L" (status " + std::to_wstring(static_cast<int>(status)) + L").");
    } else {
      Print(image.name + L": " + StateOf(image.id) + L".");
    }
  }
  return kEdNormal;
}

}  // namespace

void AddImageCommands(KrEdCommandStack& stack) {
  stack.addCommand(L"KORV", L"IMAGEATTACH", L"IMAGEATTACH", 0, KrEdCommand::Body(&CmdImageAttach));
  stack.addCommand(L"KORV", L"-IMAGE", L"-IMAGE", 0, KrEdCommand::Body(&CmdImage));
}

namespace {
// Constructed during static initialisation, which is how AddImageCommands gets handed over without
// a call to it here.
App::CommandSetRegistration const registration{&AddImageCommands};
}  // namespace

}  // namespace Korv::Images
