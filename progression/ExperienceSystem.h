#pragma once

// Challenge points (bones) a won match earns.
namespace ExperienceSystem {

// Single player: the share of moves left; below 0 gives -1, below 0.3 gives 1,
// below 0.6 gives 2, else 3. No moves at most counts as share 0.
int CalculateBonesSinglePlayer(int leftMoves, int maxMoves);
// Duel: the point difference below 20 gives 1, below 30 gives 2, else 3.
int CalculateBonesMultiplayer(int pointsDifference);

}  // namespace ExperienceSystem
