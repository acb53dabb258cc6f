#pragma once

// What the host reads of an underlay's file to load it: the items (sheets,
// pages) it holds, or why it cannot be shown. PDF files are read with
// poppler; a DWFx file is a zip package whose sheets are its fixed-page
// parts; a DWF file is only recognised by its signature, so that any item
// name is taken. Host-internal; the signature test is kept apart from the
// file so that it can be fuzzed.

#include <cstddef>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::Underlays {

struct UnderlayItems {
  ErrorStatus status = eOk;
  // The file's items in its own order; empty with itemsKnown false when the
  // format does not name them (plain DWF).
  std::vector<std::wstring> items;
  bool itemsKnown = false;
  // Why it failed, without the file name (the caller adds it).
  std::wstring cause;
};

// "(DWF V" two digits "." two digits ")" at the start of the bytes.
KORV_HOST_API bool HasDwfSignature(unsigned char const* bytes, std::size_t size) noexcept;
// A zip archive's local-file signature at the start of the bytes.
KORV_HOST_API bool HasZipSignature(unsigned char const* bytes, std::size_t size) noexcept;

// The pages of a PDF file, named "1", "2", ... in page order. ePasswordNeeded
// for a protected file without its password; eNotThatFormat for anything
// poppler does not open, or a document without pages.
KORV_HOST_API UnderlayItems ReadPdfPages(std::string const& native, std::string const& password);

// A DWFx package's sheets (the names of its ".fpage" parts without folder
// and extension, in archive order), or a DWF file's signature.
KORV_HOST_API UnderlayItems ReadDwfSheets(std::string const& native);

}  // namespace Korv::Underlays
