/*
 * Gathers memory figures into one JSON object and writes it to a file as text. WriteMemoryReport
 * calls MemoryReport, which parses text under /proc through the two helpers, then adds heap,
 * texture, sprite and sound counters. Figures taken from /proc are in kB, while the heap, texture
 * and sound sizes are in bytes.
 */
#include "engine/gfx/MemoryReport.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vector>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Texture.h"

namespace engine {
namespace {

// "Name:   1234 kB" lines of a /proc file, as kB numbers.
nlohmann::json KilobyteLines(const char* file, std::initializer_list<const char*> keys) {
    // A file that cannot be opened gives an empty object, and a key that is not found is left out
    // rather than reported as 0.
    nlohmann::json out = nlohmann::json::object();
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        for (const char* k : keys)
            if (key == k) {
                // Extraction skips the padding and stops before the unit, so "VmRSS:   1234 kB"
                // yields 1234.
                std::istringstream rest(line.substr(colon + 1));
                long value = 0;
                rest >> value;
                out[key] = value;
            }
    }
    return out;
}

// Resident kB of /proc/self/smaps summed by what is mapped (a file, "[heap]", "[stack]", or
// "[anon]" for nameless memory: other heap arenas, thread stacks, driver buffers), largest first.
nlohmann::json ResidentByMapping(std::size_t top) {
    std::map<std::string, long> by;
    std::ifstream in("/proc/self/smaps");
    // Holds the mapping named by the last header line; the Rss lines that follow are added to it.
    std::string line, current = "[anon]";
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A hex digit alone is not enough: "Anonymous:" starts with one too. It has no '-', so
        // find gives npos, which is not below the space's position.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            // "start-end perms offset dev inode   path"
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode, path;
            fields >> range >> perms >> offset >> dev >> inode;
            // Reads the rest of the line, so a path with spaces stays whole; a nameless mapping
            // leaves path empty.
            std::getline(fields >> std::ws, path);
            current = path.empty() ? "[anon]" : path;
        } else if (line.rfind("Rss:", 0) == 0) {
            std::istringstream rest(line.substr(4));
            long kb = 0;
            rest >> kb;
            by[current] += kb;
        }
    }
    std::vector<std::pair<std::string, long>> sorted(by.begin(), by.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < sorted.size() && i < top; ++i)
        if (sorted[i].second > 0) out.push_back({{"mapping", sorted[i].first}, {"kB", sorted[i].second}});
    return out;
}

}  // namespace

nlohmann::json MemoryReport() {
    nlohmann::json r;
    r["status_kB"] = KilobyteLines("/proc/self/status", {"VmRSS", "RssAnon", "RssFile", "RssShmem", "VmStk"});
    r["smaps_kB"] = KilobyteLines("/proc/self/smaps_rollup",
                                  {"Rss", "Pss", "Pss_Anon", "Pss_File", "Private_Dirty", "Shared_Clean"});
    nlohmann::json threads = nlohmann::json::array();
    std::error_code ec;
    // With ec, a directory that cannot be opened gives no iterations instead of an exception.
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(t.path() / "comm");
        std::string name;
        std::getline(in, name);
        threads.push_back(name);
    }
    r["threads"] = threads;
    // The struct keyword is needed because the function of the same name hides the type. uordblks
    // leaves out blocks mapped on their own, so hblkhd is added: 10 MB in arenas and 4 MB mapped
    // give 14 MB in use.
    const struct mallinfo2 heap = mallinfo2();
    r["heap"] = {{"inUse", heap.uordblks + heap.hblkhd}, {"free", heap.fordblks}, {"mapped", heap.hblkhd}};
    r["textures"] = {{"count", Texture::LiveCount()},
                     {"pixelBytes", Texture::LiveBytes()},
                     {"derivedBytes", Texture::DerivedBytes()},
                     {"rendererBytes", Renderer2D::AllUploadBytes()}};
    nlohmann::json byName = nlohmann::json::array();
    for (const Texture::Share& share : Texture::LiveByName()) {
        // The first share of zero bytes ends the list, so later entries are dropped whatever their
        // size.
        if (byName.size() >= 60 || share.bytes == 0) break;
        byName.push_back({{"name", share.name}, {"bytes", share.bytes}, {"count", share.count}});
    }
    // Must follow the assignment of r["textures"], which replaces the whole object.
    r["textures"]["byName"] = byName;
    SpriteLibrary& sprites = SpriteLibrary::Get();
    r["sprites"] = {{"rasters", SpriteLibrary::RasterCount()},
                    {"keptCount", sprites.KeptCount()},
                    {"keptBytes", sprites.KeptBytes()},
                    {"recentBudget", sprites.RecentBudget()}};
    r["residentByMapping"] = ResidentByMapping(25);
    // Stays 0 when the audio backend is not the mixer.
    std::size_t chunks = 0;
    if (auto* mixer = dynamic_cast<MixerAudioBackend*>(&Audio::Get().backend())) chunks = mixer->ChunkBytes();
    r["sounds"] = {{"clipBytes", SoundBank::Get().ClipBytes()}, {"mixerBytes", chunks}};
    return r;
}

bool WriteMemoryReport(const std::string& path) {
    std::ofstream out(path);
    out << MemoryReport().dump(1) << "\n";
    // A failed open also ends up here, since writes to a failed stream do nothing.
    if (!out) {
        LogError("engine: cannot write the memory report to " + path);
        return false;
    }
    return true;
}

}  // namespace engine
