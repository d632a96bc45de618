#pragma once

// A JSON picture of every scene object, for tests and --dump-state.
//   {"frame": 120, "time": 2.0, "activeScene": "Splash", "screen": {...},
//    "scenes": [{"name": "Splash", "active": true, "objects": [
//        {"path": "Canvas/Title", "name": "Title", "activeSelf": true, "activeInHierarchy": true,
//         "components": [{"type": "SplashTitle", "enabled": true, "text": "Match Duel"}]}]}]}
// Objects are listed parent first, children in order; components add their own fields through
// Component::DumpState. The persistent scene is listed as "DontDestroyOnLoad".

#include <nlohmann/json.hpp>
#include <string>

namespace engine {

nlohmann::json DumpState();
// Writes DumpState() to a file; false (and an error in the log) when it cannot.
bool WriteDumpState(const std::string& path);

}  // namespace engine
