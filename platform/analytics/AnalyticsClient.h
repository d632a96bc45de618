#pragma once

// Our stand-in for the analytics service's client. Every call is one JSON line appended to
// "analytics.jsonl" in the persistent-data folder (an operator reads it, or tails it):
//
//   {"time":"2026-01-02T10:00:00.000Z","kind":"event","name":"Booster_LatadeComida",
//    "parameters":[{"name":"level","type":"int","value":4}]}
//   {"time":"...","kind":"screen","name":"Menu","screenClass":"GameFlow"}
//
//   platform::AnalyticsClient::LogEvent("GamesPlayed_Game_007_EN");
//   platform::AnalyticsClient::LogEvent("Coins_Mid", {{"level", std::int64_t{7}}});
//   platform::AnalyticsClient::SetCurrentScreen("Menu", "GameFlow");
//
// The file is safe against concurrent writers (threads and processes): each line goes out in
// one write under an exclusive lock. With a database backend set (SetStreamBackend), each line
// also goes to the server's capped analytics stream (IDatabaseBackend::AppendAnalytics) from a
// sender thread, so a slow or absent server never holds up the caller; a backend that keeps no
// analytics (the embedded one) is dropped at its first answer and the file alone remains.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class IDatabaseBackend;

// One typed parameter of an event.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::int64_t, double, std::string> value;

    AnalyticsParameter(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
    AnalyticsParameter(std::string n, int v) : name(std::move(n)), value(std::int64_t{v}) {}
    AnalyticsParameter(std::string n, double v) : name(std::move(n)), value(v) {}
    AnalyticsParameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    AnalyticsParameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    bool operator==(const AnalyticsParameter&) const = default;
};

struct AnalyticsRecord {
    std::string time;  // UTC, ISO 8601
    std::string kind;  // "event" or "screen"
    std::string name;  // the event's name, or the screen's
    std::vector<AnalyticsParameter> parameters;
    std::string screenClass;  // "screen" only
};

class AnalyticsClient {
  public:
    static constexpr const char* kFileName = "analytics.jsonl";
    // Longest event or screen name, parameter name and text value kept; longer ones are cut
    // (at a character boundary) so one runaway text cannot fill the file or the stream.
    static constexpr std::size_t kMaxNameBytes = 256;
    static constexpr std::size_t kMaxTextBytes = 1024;
    static constexpr std::size_t kMaxParameters = 25;
    // Lines waiting for the stream; beyond this the oldest is dropped (the file keeps it).
    static constexpr std::size_t kMaxQueued = 4096;

    // False when the line could not be written to the file.
    static bool LogEvent(std::string_view name);
    static bool LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters);
    static bool SetCurrentScreen(std::string_view screenName, std::string_view screenClass);

    // The file: set explicitly, else the persistent-data folder's "analytics.jsonl".
    static std::filesystem::path FilePath();
    static void SetFilePath(const std::filesystem::path& path);

    // The server that also receives every line; none: the file only. Lines queued for an
    // earlier backend are sent to it before the change takes effect for later lines.
    static void SetStreamBackend(std::shared_ptr<IDatabaseBackend> backend);
    // Waits until every queued line was handed to the stream (sent, refused or dropped), or
    // the time ran out; true when the queue is empty.
    static bool FlushStream(std::chrono::milliseconds timeout);
    // Lines dropped from the stream queue since the start (queue full or refused).
    static std::size_t StreamDropped();

    // The JSON line of a record (without its line end).
    static std::string ToLine(const AnalyticsRecord& record);
    // A record from one line; false for a torn or foreign line.
    static bool FromLine(std::string_view line, AnalyticsRecord* out);
    // Every readable record, oldest first; torn or foreign lines are skipped.
    static std::vector<AnalyticsRecord> ReadAll();
    static std::vector<AnalyticsRecord> ReadAll(const std::filesystem::path& path);

  private:
    static bool Emit(AnalyticsRecord record);
};

}  // namespace platform
