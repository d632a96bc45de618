#pragma once

// File work of the save container: paths in the persistent-data folder, whole
// reads, synced writes, deleting a record's files and keeping unreadable ones.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace SaveFiles {

inline constexpr const char* TEMP_PREFIX = "temp_";

std::filesystem::path MainPath(const std::string& saveFile);
std::filesystem::path TempPath(const std::string& saveFile);

// The whole file, or nothing with the reason in `error`.
std::optional<std::vector<uint8_t>> ReadAll(const std::filesystem::path& file, std::string& error);
// Creates or truncates the file and writes every byte; with `sync` it is also
// flushed to disk before the answer.
bool WriteAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
              std::string& error, bool sync);
inline bool WriteAllSynced(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                           std::string& error) {
    return WriteAll(file, bytes, error, true);
}

// True when the record's main file exists in the persistent-data folder.
bool CheckIfSavedFile(const std::string& saveFile);
// Deletes the record's main file and its "temp_" twin, each on its own; true
// when either existed.
bool DeleteSavedFile(const std::string& saveFile);

// Renames an unreadable file to "<name>.corrupt" (or ".corrupt2", ... when taken)
// so that the next save cannot overwrite it; answers the new path.
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& file);

// Records whose files must not be written in this run (written under an
// earlier cipher pair).
void Hold(const std::string& saveFile);
bool IsHeld(const std::string& saveFile);
// Logs `text` as an error the first time it is reported for the record.
void ReportOnce(const std::string& saveFile, const std::string& text);

}  // namespace SaveFiles
