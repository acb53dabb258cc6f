#pragma once

// The host's drawing files: a JSON document (docs/drawing-format.md). This
// is the reader and writer behind KrDbDatabase::readDwgFile() and saveAs();
// host-internal.
//
// Reading is in two steps, so that a bad file changes nothing: the file is
// parsed and checked whole into DrawingContents (names unique, every
// reference resolved, no block inserting itself), and only then does
// BuildDrawing() make the objects, which cannot fail on checked contents.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/block_table_record.h"
#include "host/db/entity.h"
#include "host/db/layer_table_record.h"
#include "host/db/object.h"
#include "host/export.h"
#include "host/platform/gdi.h"
#include "host/rx/error_status.h"

class KrDbDatabase;
struct stat;

namespace Korv::Db {

inline constexpr const char* kDrawingFormatName = "korv-drawing";
// The version this host writes; it reads every version from the oldest on.
// Version 2 added entities of any class, handles, object references in
// filed items and persistent reactor lists.
inline constexpr int kDrawingFormatVersion = 2;
inline constexpr int kOldestDrawingFormatVersion = 1;

// A drawing as read, with references resolved to positions.
struct KORV_HOST_API DrawingContents {
  // Layers and blocks: the record is made while checking, with every
  // setter called then, so that a value the host refuses refuses the file
  // before anything is built.
  struct Layer {
    std::wstring name;
    bool locked = false;
    bool erased = false;
    std::unique_ptr<KrDbLayerTableRecord> record;
  };
  struct Entity {
    // kObject: an entity of a module's or feature's class, made while
    // checking (or a zombie entity when the class is unknown).
    enum class Kind : std::uint8_t { kBlockReference, kEntity, kObject };
    Kind kind = Kind::kEntity;
    bool erased = false;
    std::uint32_t layer = 0;  // position in layers
    std::uint32_t block = 0;  // position in blocks (block references)
    KrDbObjectId id;                 // reserved for its handle; null: issued when built
    std::vector<KrDbObjectId> reactors;  // persistent reactors
    std::unique_ptr<KrDbEntity> made;    // kObject
  };
  struct Block {
    std::wstring name;
    std::wstring path;
    bool overlay = false;
    bool unloaded = false;
    bool erased = false;
    // A deque: BuildDrawing frees each part as its entities move into the
    // database, so that a large drawing is not held twice.
    std::deque<Entity> entities;
    std::unique_ptr<KrDbBlockTableRecord> record;
  };
  // An entry of the named-objects dictionary (or of a dictionary in it).
  // Dictionaries hold entries; any other object is made while checking (by
  // its class's pseudo-constructor, reading its items; a zombie when the
  // class is unknown) and waits here to be adopted.
  struct Object {
    std::wstring key;
    bool dictionary = false;
    std::vector<Object> entries;
    std::unique_ptr<KrDbObject> made;
    KrDbObjectId id;                     // reserved for its handle; null: issued when built
    std::vector<KrDbObjectId> reactors;  // persistent reactors
  };
  std::vector<Layer> layers;
  std::vector<Block> blocks;
  std::vector<Object> namedObjects;
  // The stored preview image, when the file has one.
  std::optional<Korv::Platform::Bitmap> preview;
};

// Reads and checks the file (a host path). On failure `error` reads
// "<file>: <JSON place>: <cause>" and the status says what kind of failure;
// running out of memory is eDrawingFileUnreadable, "<file>: cannot be read:
// out of memory". A failure leaves `contents` empty.
ErrorStatus ReadDrawingFile(std::wstring const& fileName, DrawingContents& contents, std::wstring& error);
// The same for a file whose native path is known already (the reference
// loader found it); `fileName` is the host path messages name. `status`,
// when given, is what a status call said of the file a moment ago, which
// then is not asked again: its type and size. A file that has changed
// since is read as it is now, or refused with its cause.
ErrorStatus ReadDrawingFile(std::wstring const& fileName, std::string const& native, DrawingContents& contents,
                            std::wstring& error, struct stat const* status = nullptr);
// What a read that runs out of memory answers: sets `error` for the file
// and gives the status.
ErrorStatus RefusedForMemory(std::wstring const& fileName, std::wstring& error);
// Parses and checks a document already in memory; `fileName` names it in
// messages. Exported for tests and the fuzz target.
KORV_HOST_API ErrorStatus ParseDrawing(std::string_view text, std::wstring const& fileName, DrawingContents& contents,
                         std::wstring& error);
// The same without the quick way for plain files (plain_drawing_reader.h),
// for tests and the fuzz target that hold the two ways to one answer.
KORV_HOST_API ErrorStatus ParseDrawingGenerally(std::string_view text, std::wstring const& fileName,
                                                DrawingContents& contents, std::wstring& error);
// Fills an empty database (one whose objects were destroyed) with checked
// contents; the made objects move into it. With defer (a drawing read as a
// reference) the plain entities and block references, and model and paper
// space when empty, get their ids and places now and are made when first
// looked up.
void BuildDrawing(DrawingContents& contents, KrDbDatabase& database, bool defer = false);
// True when BuildDrawing with defer leaves the entity to be made on first
// ask: a plain entity or block reference that no other object names.
bool MayDeferEntity(DrawingContents::Entity const& entity);
// The same for the block at `position`: model or paper space as every new
// drawing has it, empty and inserted by no block reference.
bool MayDeferBlock(DrawingContents const& contents, std::size_t position);
// True when BuildDrawing with defer leaves the block table too to be made on
// first ask: every block is such a space (a drawing that attaches nothing).
bool DefersBlockTable(DrawingContents const& contents);
// True when BuildDrawing leaves the layer table and its one layer for the
// database to make on first ask (a drawing with just the default layer).
bool DefersLayers(DrawingContents const& contents);

// Writes the database to the file (a host path), atomically.
ErrorStatus WriteDrawingFile(KrDbDatabase const& database, std::wstring const& fileName, std::wstring& error);
// The document that WriteDrawingFile writes (exported for tests and the
// benchmark).
KORV_HOST_API std::string FormatDrawing(KrDbDatabase const& database);

}  // namespace Korv::Db
