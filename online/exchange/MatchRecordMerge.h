#pragma once

// The write of a match's state ("games/{id}/data") as a merge into what is
// stored, run inside a database transaction so two crossing writes (a waiting
// player's surrender against the turn-holder's move, the two end-of-match
// writes) both keep their events.
//
//   client->RunTransaction(path, [mine](platform::MutableData& d) {
//       d.SetValue(MergeMatchData(d.Value(), mine));
//       return platform::TransactionResult::Success(d);
//   }, done);

#include "match3/records/MatchData.h"
#include "platform/database/DbValue.h"

// The merged node:
// - the stored events stay as they are, in their places;
// - the writer's events not stored yet are appended in order; one whose id is
//   not above the highest id then held takes the next id;
// - "player" and "turnTime" come from the writer when it appended an event,
//   else stay as stored;
// - "gameFinished" is set when either side has it.
// A writer's event counts as stored when a stored event of the same content
// (all keys but "id") carries its id or a higher one, each stored event
// answering one writer's event: a writer that has not yet heard its own
// renumbered event does not append it twice. Nothing stored (or no map) gives
// the writer's state as it is. The shape is that of MatchData::GetSerializedData.
platform::DbValue MergeMatchData(const platform::DbValue& stored, const MatchData& mine);

#include "platform/database/DatabaseClient.h"

// The transaction function that merges `mine` into the stored node.
platform::DatabaseClient::TransactionFunction MergeTransaction(MatchData mine);
