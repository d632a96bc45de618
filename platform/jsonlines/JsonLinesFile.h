#pragma once

// Append-only files of one JSON record a line (crash reports, analytics, app
// events), safe against concurrent writers in threads and processes: each
// line goes out in one write under an exclusive lock, and readers take a
// shared lock.
//
//   platform::AppendLockedLine(path, line + "\n");
//   for (const std::string& l : platform::ReadLockedLines(path)) ...

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Appends the line (ending in "\n") to the file, made with mode 0600 when it
// does not exist (and its folder too). A last line cut short by a crash is
// ended first, so it never swallows this one. False when it cannot be written.
bool AppendLockedLine(const std::filesystem::path& path, std::string line);
// Every complete line of the file, oldest first (a torn last line is left out).
std::vector<std::string> ReadLockedLines(const std::filesystem::path& path);
// The present time in UTC, ISO 8601 with milliseconds ("2026-12-28T16:49:10.123Z"): the
// records' time stamps.
std::string UtcTimestampNow();

}  // namespace platform
