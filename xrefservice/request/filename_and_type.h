#pragma once

// The first request that every other one builds on: given records that
// carry at least an object id or a full file name, it fills in the file
// type and, where it can, the full file name (and, for a definition whose
// file cannot be named, a display name).
//
// A record whose name and type are both set is left as it is. A record
// named after the request document's own drawing becomes ActiveDwg (and
// ActiveDwg without a name gets the drawing's path). Otherwise the record is
// classified by the class of the host object its id names (an attached
// drawing's block, an image, underlay, point-cloud or model definition, a
// data link), and failing that by the extension of its full name (a file of
// no listed extension is a raster image when the drawing defines an image
// for it, else Other). A zombie object leaves the record as it was.
//
// The document's path is its file name when that is rooted or a URL, else
// DWGPREFIX followed by it; for a drawing never saved, the title of its
// framework document. Throws std::range_error ("resbuf.restype is not
// RTSTR") when the host answers DWGPREFIX with another type; nothing else:
// an object that cannot be opened is classified by its extension. Nothing
// opened here stays open. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/definitions_by_path.h"
#include "xrefservice/request/processor.h"

class KrApDocument;

namespace Request {

class DefinitionsByPath;

KRX_API void FilenameAndType(KrApDocument const& document, std::vector<Attachment::FileData>& records);
KRX_API void FilenameAndType(KrApDocument const& document, Attachment::FileData& record);

// The processor behind the request, on a document context.
class KRX_API FilenameAndType_ : public Processor {
 public:
  explicit FilenameAndType_(Context const& context) : Processor(context) {}
  FilenameAndType_(FilenameAndType_ const&) = default;
  virtual ~FilenameAndType_();

  // `option` is not used.
  void Process(std::vector<Attachment::FileData>& records, int option) override;
  using Processor::Process;

  // One record as Process would fill it, for a walk that meets its records
  // one at a time: the document's path and its definitions are taken at
  // the first record and kept for the later ones, so the drawing must not
  // change in between.
  void Name(Attachment::FileData& record);

 private:
  // Images are found by path in `definitions`, walked once for all the
  // records of a request.
  void Classify(Attachment::FileData& record, DefinitionsByPath& definitions) const;
  // True when the id named an object whose class settles the record.
  bool ClassifyByObject(Attachment::FileData& record) const;
  void ClassifyByExtension(Attachment::FileData& record, DefinitionsByPath& definitions) const;

  std::wstring documentPath_;
  // Name's definitions, from its first record on.
  std::optional<DefinitionsByPath> definitions_;
};

}  // namespace Request
