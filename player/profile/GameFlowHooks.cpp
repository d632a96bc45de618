/*
 * Holds the process-wide hook set, created on first use, and resolves the starting orientation.
 */
#include "player/profile/GameFlowHooks.h"

GameFlowHooks& GameFlowHooks::Get() {
    static GameFlowHooks hooks;
    return hooks;
}

void GameFlowHooks::Reset() {
    // Assigns in place, so references from Get() stay valid.
    Get() = GameFlowHooks{};
}

Orientation GameFlowHooks::StartOrientation() const {
    if (DefaultOrientation) return DefaultOrientation();
    if (auto gb = GameBehaviour::Load()) return gb->default_Orientation;
    return Orientation::Portrait;
}
