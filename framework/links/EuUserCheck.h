#pragma once

// Whether the player is in the European Union, in place of the phone's plug-in: the setting
// "GAME_EU_USER" (1/0, true/false) when set, else the region of the locale ("LANG" as xx_YY)
// against the member states. Anything unreadable answers false.

#include <functional>
#include <string>

class EuUserCheck {
  public:
    static bool isEuUser();
    // The answer for an override text and a locale text (empty: not set).
    static bool Decide(const std::string& override_, const std::string& locale);
};
