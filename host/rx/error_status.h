#pragma once

// The host's status code. Every host operation answers one; 0 is success and
// any other value is passed on unchanged by the module. The values are the
// host's own; the module relies only on eOk and on the numbers it names.

namespace Korv {

enum ErrorStatus : int {
  eOk = 0,

  // An argument the operation cannot work with (a null out pointer, ...).
  eInvalidInput = 3000,

  // Filing (host/db/dwg_filer.h). Kept clear of the small numbers, which the
  // host also reports as read substatuses of attached drawings.
  // A read found no item left to read.
  eFilerEndOfData = 3001,
  // A read asked for an item of another kind than the one filed next.
  eFilerWrongItemKind = 3002,

  // Objects and their ids (host/db/object.h). Where the module reports a
  // condition of its own under a number, the host uses the same number for
  // the same condition, so that a status reads the same whoever produced it.
  // An object pointer that is null where an object is needed.
  eNullObjectPointer = 15,
  // The null id.
  eNullObjectId = 16,
  // The object is a zombie: its class is gone and it cannot do what is asked.
  eObjectIsZombie = 34,
  // The object, or the id, belongs to no database.
  eNoDatabase = 124,
  // The object or id belongs to another database than the one asked.
  eWrongDatabase = 138,
  // An id that names no live object: never issued, or its object was
  // destroyed with its database, or undo took its append back.
  eUnknownObjectId = 3100,
  // The object is erased and erased objects were not asked for.
  eWasErased = 3101,
  // Refused open: the object is open for write (by someone else).
  eWasOpenForWrite = 3102,
  // Refused open for write: the object is open for read.
  eWasOpenForRead = 3103,
  // Refused open: the object is open for notify (its reactors are being told).
  eWasOpenForNotify = 3104,
  // The object is not of the class asked for.
  eNotThatKindOfClass = 3105,
  // The operation needs the object open for write (or open at all) and it
  // is not.
  eNotOpenForWrite = 3106,
  eNotOpen = 3107,
  // Refused open for read: the object has as many readers as it may.
  eAtMaxReaders = 3108,
  // Refused open for write: the entity lies on a locked layer.
  eOnLockedLayer = 3109,
  // The object is in a database already.
  eAlreadyInDb = 3110,
  // erase(false) of an object that is not erased.
  eWasNotErased = 3111,
  // Dictionaries and symbol tables.
  eKeyNotFound = 3112,
  eDuplicateKey = 3113,
  // A name no entry or record may have (empty, or with a character names
  // cannot hold).
  eInvalidKey = 3114,
  // A block reference that would insert the block it lies in.
  eSelfReference = 3115,
  // Transactions and undo.
  eNoActiveTransactions = 3116,
  eNothingToUndo = 3117,
  // The database was neither read from nor saved to a file.
  eNoFileName = 3118,
  // Run-time classes (host/rx/rx_class.h).
  eHostClassNotDeletable = 3119,
  eUnknownClass = 3120,

  // Drawing files (host/db/drawing_file.h). Read failures use the numbers
  // the module sorts into its read-failure groups.
  // The file does not exist, or its path names no native file.
  eDrawingFileNotFound = 71,
  // The file exists but cannot be read.
  eDrawingFileUnreadable = 72,
  // The file is not a drawing of this host (not JSON, or another format).
  eDrawingFileNotADrawing = 73,
  // The file names a format version this host does not read.
  eDrawingFileVersion = 75,
  // The file is a drawing, but malformed or inconsistent: a wrong type, a
  // duplicate name, a reference to a block or layer that does not exist, a
  // block that inserts itself.
  eDrawingFileInvalid = 77,
  // The drawing could not be written; the file on disk is as it was.
  eDrawingFileWriteFailed = 3121,

  // Data links (host/datalinks/data_link.h). 650 and 655 are the numbers the
  // module maps to a record's status.
  // The link names no source file, or one that no local path stands for (a
  // URL, an unmapped drive, a relative path in a drawing never saved).
  eDataLinkSourceUnresolved = 650,
  // The source file cannot be read (no permission, an I/O error).
  eDataLinkSourceUnreadable = 651,
  // The source is no spreadsheet this host reads (another extension, not a
  // zip package, malformed workbook XML or CSV text).
  eDataLinkNotASpreadsheet = 652,
  // The source, or a part of a package, is larger than the reader accepts
  // (a zip bomb among them).
  eDataLinkSourceTooLarge = 653,
  // The workbook has no sheet of the name the link gives.
  eDataLinkSheetNotFound = 654,
  // No file at the source path, or a folder there.
  eDataLinkSourceNotFound = 655,
  // The link's cell range is malformed, or reaches past what a sheet holds.
  eDataLinkRangeNotFound = 656,
  // Writing the table's data back to the source failed; the file is as it was.
  eDataLinkWriteFailed = 657,
};

}  // namespace Korv
