/*
 * Grades a match result by fixed thresholds, tested in rising order so that the first one undercut
 * decides.
 */
#include "progression/ExperienceSystem.h"

namespace ExperienceSystem {

int CalculateBonesSinglePlayer(int leftMoves, int maxMoves) {
    // The cast keeps the fraction: 9 of 20 is 0.45 and gives 2, where integer division would give
    // 0 and then 1.
    const double share = maxMoves > 0 ? static_cast<double>(leftMoves) / maxMoves : 0.0;
    if (share < 0) return -1;
    if (share < 0.3) return 1;
    if (share < 0.6) return 2;
    return 3;
}

int CalculateBonesMultiplayer(int pointsDifference) {
    if (pointsDifference < 20) return 1;
    if (pointsDifference < 30) return 2;
    return 3;
}

}  // namespace ExperienceSystem
