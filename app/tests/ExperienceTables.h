#pragma once

// The shipped experience tables ("EXPERIENCE" in the remote settings' defaults, what a fresh
// data folder plays with) and the figures a merged match gives by them.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace experiencetables {

struct Figures {
    int exp = 0, rank = 1;
};

struct Tables {
    std::vector<int> next, win, lose;
    static Tables Shipped() {
        const auto file = nlohmann::json::parse(
            std::ifstream(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
        const auto& d = file["DefaultsDictionary"];
        Tables t;
        for (std::size_t i = 0; i < d["_keys"].size(); ++i)
            if (d["_keys"][i] == "EXPERIENCE") {
                const auto& v = d["_values"][i]["StringValue"];
                t.next = v["EXP_TO_NEXT_LEVEL"].get<std::vector<int>>();
                t.win = v["EXP_WIN"].get<std::vector<int>>();
                t.lose = v["EXP_LOSE"].get<std::vector<int>>();
            }
        return t;
    }
    static int At(const std::vector<int>& v, int rank) {
        return v.empty() ? 0 : v[std::min<std::size_t>(static_cast<std::size_t>(rank), v.size() - 1)];
    }
    int RankOf(int exp, int rank) const {
        for (std::size_t i = 0; i < next.size(); ++i)
            if (exp < next[i]) return static_cast<int>(i);
        return rank;
    }
    // A match merged: `change` booked (never below nothing), the rank of the new experience;
    // once the tutorial is done the experience does not stay under the floor of rank 2.
    Figures Merge(Figures f, int change, bool tutorialDone) const {
        f.exp = std::max(0, f.exp + change);
        f.rank = RankOf(f.exp, f.rank);
        if (tutorialDone && next.size() > 1 && f.exp < next[1]) f.exp = next[1], f.rank = RankOf(f.exp, f.rank);
        return f;
    }
};

}  // namespace experiencetables
