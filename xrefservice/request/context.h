#pragma once

// What a request asks about: a document, or a database (a drawing that may
// have no document, such as an attached one). Exactly one of the two is
// set. A small value; the objects stay the host's.

#include "xrefservice/export.h"

class KrApDocument;
class KrDbDatabase;

namespace Request {

class KRX_API Context {
 public:
  explicit Context(KrApDocument const& document) noexcept : document_(&document) {}
  explicit Context(KrDbDatabase const& database) noexcept : database_(&database) {}

  // The database asked about, else the document's database.
  KrDbDatabase const* Database() const noexcept;
  // The document; only for a document context.
  KrApDocument const& Document() const noexcept { return *document_; }
  // The document, or null for a database context.
  KrApDocument const* DocumentPtr() const noexcept { return document_; }

 private:
  KrDbDatabase const* database_ = nullptr;
  KrApDocument const* document_ = nullptr;
};

}  // namespace Request
