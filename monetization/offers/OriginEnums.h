#pragma once

// Where an own offer was shown from: the home screen's start-up (MENU) or the booster
// selection before a match (BOOSTERS). Analytics carry the name.
//
//   OriginName(OriginEnums::BOOSTERS)   // "BOOSTERS"

#include <string>

enum class OriginEnums : int { MENU = 0, BOOSTERS = 1 };

inline std::string OriginName(OriginEnums origin) {
    return origin == OriginEnums::BOOSTERS ? "BOOSTERS" : "MENU";
}
