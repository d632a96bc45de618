#pragma once

// Time records kept in saved data: a GMT / local / device-time triple, stored as
// the three 64-bit binary dates only.
//
//   TimeState last(online);                         // from a DateTime_Online
//   nlohmann::ordered_json j = last;                // "_sessionFinished_binary", "_LocalLong",
//   "_GMTLong" DateTime when = last.GetTime(true, false);      // local time

#include <cstdint>
#include <nlohmann/json.hpp>

#include "framework/time/DateTime.h"

enum class TimeType { Offline = 0, Local = 1, GMT = 2 };

class DateTime_Online {
  public:
    DateTime GMT;
    DateTime Local;
    DateTime Offline;
    int64_t _GMTLong = 0;
    int64_t _LocalLong = 0;
    int64_t _offlineLong = 0;

    DateTime_Online() = default;
    DateTime_Online(DateTime gmt, DateTime local, DateTime offline);
    // Offline = now.
    DateTime_Online(DateTime gmt, DateTime local);

    void OnBeforeSerialize();
    void OnAfterDeserialize();
};

void to_json(nlohmann::ordered_json& j, const DateTime_Online& d);
void from_json(const nlohmann::ordered_json& j, DateTime_Online& d);

class TimeState {
  public:
    DateTime LocalTime;
    DateTime OfflineTime;
    DateTime GMTTime;
    int64_t _sessionFinished_binary = 0;
    int64_t _LocalLong = 0;
    int64_t _GMTLong = 0;

    TimeState() = default;
    TimeState(DateTime localtime, DateTime gmttime, DateTime offlinetime);
    // OfflineTime = now.
    TimeState(DateTime localtime, DateTime gmttime);
    explicit TimeState(const DateTime_Online& o);

    // OfflineTime when AvoidOnline, else LocalTime when Local, else GMTTime.
    DateTime GetTime(bool Local, bool AvoidOnline) const;

    void OnBeforeSerialize();
    void OnAfterDeserialize();

    friend TimeState operator+(const TimeState& t, TimeSpan s) {
        return TimeState(t.LocalTime + s, t.GMTTime + s, t.OfflineTime + s);
    }
    friend TimeState operator+(TimeSpan s, const TimeState& t) { return t + s; }
    friend TimeState operator-(const TimeState& t, TimeSpan s) {
        return TimeState(t.LocalTime - s, t.GMTTime - s, t.OfflineTime - s);
    }
    friend TimeState operator-(TimeSpan s, const TimeState& t) { return t - s; }
};

void to_json(nlohmann::ordered_json& j, const TimeState& t);
void from_json(const nlohmann::ordered_json& j, TimeState& t);
