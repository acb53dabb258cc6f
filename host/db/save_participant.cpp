/*
 * Keeps the one current save participant for the whole process: null until set, replaced by each
 * call.
 */
#include "host/db/save_participant.h"

namespace Korv::Db {

namespace {
SaveParticipant* participant = nullptr;
}  // namespace

SaveParticipant::~SaveParticipant() = default;

void SetSaveParticipant(SaveParticipant* newParticipant) { participant = newParticipant; }
SaveParticipant* CurrentSaveParticipant() { return participant; }

}  // namespace Korv::Db
