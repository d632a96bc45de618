#pragma once

// The reward chest as the givers reach it: fills RewardChestServices (gameflow/rewards) with
// the chest's multi-reward set-up and registers the pop-up's template and its developer scene.
// Call once the screens' services are reset (RunGame does).
void WireRewardChest();
