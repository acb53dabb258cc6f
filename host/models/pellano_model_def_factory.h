#pragma once

// The definition dictionary of model-review models: one dictionary per
// drawing, under the key kDictionaryKey of its named-objects dictionary,
// whose entries are KrDbPellanoModelDef objects keyed by the names users
// gave them. A null database stands for the factory's choice of drawing:
// the host's working database.

#include "host/db/object_id.h"
#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;

class KORV_HOST_API PellanoModelDefFactory {
 public:
  static constexpr const wchar_t* kDictionaryKey = L"KRBIM_PELLANO_MODELS";

  // The dictionary's id; null when the drawing has none (or there is no
  // working database).
  static KrDbObjectId getDefinitionDictionaryId(KrDbDatabase* database);
  // Makes the dictionary (recorded for undo as any change); eOk when the
  // drawing has one already. eNoDatabase without a drawing, or the status
  // of opening its named-objects dictionary for write.
  static Korv::ErrorStatus createDefinitionDictionary(KrDbDatabase* database);
};
