#pragma once

// Zones whose clocks go forward at midnight: the hour after midnight is skipped. Shared by the
// date tests and the profile's daily check.

#include "framework/time/DateTime.h"

struct MidnightChange {
    const char* zone;
    const char* tz;
    DateTime day;
};
inline const MidnightChange kMidnightChanges[] = {
    {"Havana", "CST5CDT,M3.2.0/0,M11.1.0/1", DateTime(2026, 3, 8)},
    {"Santiago", "<-04>4<-03>,M9.1.6/24,M4.1.6/24", DateTime(2026, 9, 6)},
    {"Beirut", "EET-2EEST,M3.5.0/0,M10.5.0/0", DateTime(2026, 3, 29)},
};
