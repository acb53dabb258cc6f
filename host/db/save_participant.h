#pragma once

// What a feature above the database layer does to a drawing that is about to
// be written to a file: KrDbDatabase::saveAs() tells the participant before
// it writes, so that what the feature changes goes into the file, and after,
// with the outcome, so that a failed save can put those changes back. The
// attached-drawings feature uses it to make references' saved paths
// relative once an untitled drawing gets a folder.

#include "host/export.h"

class KrDbDatabase;

namespace Korv::Db {

class KORV_HOST_API SaveParticipant {
 public:
  SaveParticipant() = default;
  SaveParticipant(SaveParticipant const&) = delete;
  SaveParticipant& operator=(SaveParticipant const&) = delete;
  virtual ~SaveParticipant();

  // `fileName` is the host path the drawing is written to.
  virtual void WillSave(KrDbDatabase& database, const wchar_t* fileName) = 0;
  // After the write of the same database; `saved` false when it failed.
  virtual void SaveEnded(KrDbDatabase& database, bool saved) = 0;
};

// Set once, when the host library is loaded; null takes it away. Not owned.
KORV_HOST_API void SetSaveParticipant(SaveParticipant* participant);
KORV_HOST_API SaveParticipant* CurrentSaveParticipant();

}  // namespace Korv::Db
