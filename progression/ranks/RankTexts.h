#pragma once
// What the rank screens share: the live profile, the rank table of the remote "EXPERIENCE"
// settings and the two texts made from it.
//
//   ranks::ArenaTitle(3)       // "3. BONE BEACH": the rank and its arena's name, upper-cased
//   ranks::Threshold(2)        // "100+": the experience at which rank 2 begins
//
// A rank table entry is read with its index clamped to the table (an empty table reads 0).

#include <string>
#include <vector>

class Profile;

namespace ranks {

Profile* CurrentProfile();
// EXP_TO_NEXT_LEVEL of the remote "EXPERIENCE" settings (through ProfileServices when set).
const std::vector<int>& RankTable();
// RankTable()[index], the index clamped to the table; 0 for an empty table.
int TableEntry(int index);
// "{0}. {1}": the rank and the translated name of arena rank - 1, upper-cased.
std::string ArenaTitle(int rank);
// "{0}+" with the experience needed to reach the rank (table entry rank - 1).
std::string Threshold(int rank);
// The player's avatar name (the default dog without a player record).
std::string AvatarName();

}  // namespace ranks
