/*
 * Builds a JSON snapshot of the running engine and can write it to disk. DumpState records the
 * clock, screen and touches, then visits the scenes in index order and the persistent scene last;
 * DumpScene takes each root object, and DumpObject descends from there. No lock is taken here, so
 * the scenes must not change while a dump is being made.
 */
#include "engine/DumpState.h"

#include <fstream>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Time.h"

namespace engine {
namespace {

// Appends to one flat array, first the object and then its children by recursion, so the hierarchy
// shows only in "path".
void DumpObject(const GameObject* go, nlohmann::json& out) {
    nlohmann::json o;
    o["path"] = go->Path();
    o["name"] = go->Name();
    o["activeSelf"] = go->ActiveSelf();
    o["activeInHierarchy"] = go->ActiveInHierarchy();
    nlohmann::json comps = nlohmann::json::array();
    for (Component* c : go->Components()) {
        nlohmann::json cj = nlohmann::json::object();
        try {
            c->DumpState(cj);
        } catch (const std::exception& e) {
            // A component that throws keeps the fields it had already written, and the dump goes
            // on.
            LogError("DumpState: " + c->TypeName() + " on '" + go->Path() + "' threw: " + e.what());
        }
        // Set after the component's own fields, so these two keys win if it wrote the same names.
        cj["type"] = c->TypeName();
        cj["enabled"] = c->Enabled();
        comps.push_back(std::move(cj));
    }
    o["components"] = std::move(comps);
    out.push_back(std::move(o));
    for (const GameObject* child : go->Children()) DumpObject(child, out);
}

nlohmann::json DumpScene(Scene& scene, bool active) {
    nlohmann::json s;
    s["name"] = scene.Name();
    s["active"] = active;
    nlohmann::json objects = nlohmann::json::array();
    for (GameObject* root : scene.GetRootGameObjects()) DumpObject(root, objects);
    s["objects"] = std::move(objects);
    return s;
}

}  // namespace

nlohmann::json DumpState() {
    nlohmann::json j;
    j["frame"] = Time::FrameCount();
    j["time"] = Time::SinceStart();
    j["unscaledTime"] = Time::UnscaledSinceStart();
    j["timeScale"] = Time::TimeScale();
    Rect safe = Screen::SafeArea();
    j["screen"] = {{"width", Screen::Width()},
                   {"height", Screen::Height()},
                   {"dpi", Screen::Dpi()},
                   {"safeArea", {safe.x, safe.y, safe.width, safe.height}}};
    nlohmann::json touches = nlohmann::json::array();
    // Indexed by the numeric value of the touch phase, so the names must stay in the order of that
    // enum.
    static const char* const kPhases[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    for (int i = 0; i < Input::TouchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        touches.push_back({{"fingerId", t.fingerId},
                           {"phase", kPhases[static_cast<int>(t.phase)]},
                           {"position", {t.position.x, t.position.y}}});
    }
    j["touches"] = std::move(touches);
    Scene* active = SceneManager::GetActiveScene();
    j["activeScene"] = active ? active->Name() : "";
    nlohmann::json scenes = nlohmann::json::array();
    for (int i = 0; i < SceneManager::SceneCount(); ++i) {
        Scene* s = SceneManager::GetSceneAt(i);
        scenes.push_back(DumpScene(*s, s == active));
    }
    scenes.push_back(DumpScene(SceneManager::PersistentScene(), false));
    j["scenes"] = std::move(scenes);
    return j;
}

bool WriteDumpState(const std::string& path) {
    // The text is complete before the file is opened and truncated. If building it throws, as dump
    // does on invalid UTF-8, an existing file keeps its content.
    std::string text = DumpState().dump(2);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Flushed here: a full disk shows up on the flush, not on the buffered write.
    if (!f || !(f << text << '\n') || !f.flush()) {
        LogError("DumpState: cannot write '" + path + "'");
        return false;
    }
    return true;
}

}  // namespace engine
