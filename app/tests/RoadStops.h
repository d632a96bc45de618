#pragma once

// What the road tests' stops share: an object that has stopped moving, a button ready for a tap,
// and the settings' share button reached through the home screen's side menu.
//
//   tutorialwalk::Settled settled;
//   walk.Add({"the button", [&] { return roadstops::TapReady(b) && settled(b); }, ...});

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/tests/TempDir.h"
#include "menus/MenuController.h"
#include "menus/SettingsMenuPanel.h"
#include "menus/SettingsPopUp.h"
#include "tutorial/screen/AvatarTip.h"
#include "ui/widgets/TButton.h"

namespace tutorialwalk {

// True once the object's centre has stayed put for a few frames (its animation is over).
class Settled {
  public:
    bool operator()(const engine::GameObject* o) {
        auto c = o && o->ActiveInHierarchy() ? CentreOf(o) : std::nullopt;
        if (!c || !last_ || c->x != last_->x || c->y != last_->y) {
            last_ = c;
            still_ = 0;
            return false;
        }
        return ++still_ >= 5;
    }

  private:
    std::optional<Point> last_;
    int still_ = 0;
};

inline bool TapReady(const engine::GameObject* o) { return o && Ready(o->GetComponent<TButton>()); }

// The side menu's settings button, when the side menu exists.
inline engine::GameObject* DrawerSettings() {
    const MenuController* menu = MenuController::i();
    const SettingsMenuPanel* side = menu ? menu->settingsMenuPanel.Get() : nullptr;
    return side ? side->gameObject()->Find("Drawer/Buttons/SettingsButton") : nullptr;
}

// The settings pop-up's share button once it takes taps.
inline engine::GameObject* SettingsShareButton() {
    const auto* settings = engine::FindObjectOfType<SettingsPanelController>();
    const TButton* b = settings ? settings->shareBtn.Get() : nullptr;
    return b && Ready(b) ? b->gameObject() : nullptr;
}

// The tutorial's three matches and its booster lesson, the home screen after them, its avatar
// tip closed with Escape.
inline void AddTutorialToHome(Road& road, Walk& walk) {
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2);
    road.AddHomeAfterTheTutorial(walk);
    walk.Add({"the avatar tip over the home screen",
              [] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  return tip && tip->Showing();
              },
              [](Walk& w) { w.Escape(); }});
}

// A finger's script replayed by the game binary from a fresh data folder under the test's
// folder: its final dump, and a dump and a screenshot at one frame when asked.
struct Replay {
    std::filesystem::path folder;
    long at = -1;

    nlohmann::json Snapshot() const { return gametest::LoadDump(folder / ("state-" + std::to_string(at) + ".json")); }
    std::string ShotPath() const { return (folder / ("shot-" + std::to_string(at) + ".png")).string(); }
    nlohmann::json Final() const { return gametest::LoadDump(folder / "state.json"); }
    // Keeps the snapshot's screenshot under $GAME_TEST_SHOTS, for a person to look at.
    void KeepShot(const std::string& name) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(ShotPath(), std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

// Runs `script` for `frames` frames in <dir>/<name>; `at` >= 0 takes the snapshot there.
inline ::testing::AssertionResult ReplayScript(const std::string& binary, const TempDir& dir, const std::string& name,
                                              const std::string& script, long frames, long at, Replay& out) {
    out = Replay{dir.Path() / name, at};
    dir.Write(name + ".txt", script);
    std::vector<std::string> args = {"--headless",   "--frames",
                                      std::to_string(frames), "--data-dir",
                                      (out.folder / "data").string(), "--input",
                                      (dir.Path() / (name + ".txt")).string(), "--dump-state",
                                      (out.folder / "state.json").string()};
    if (at >= 0)
        args.insert(args.end(), {"--screenshot", (out.folder / "shot.png").string(), "--snapshot-at", std::to_string(at)});
    const std::filesystem::path log = dir.Path() / (name + ".log");
    const int rc = gametest::ExecGame(binary, args, {.log = log});
    if (rc != 0) return ::testing::AssertionFailure() << "the game ended with " << rc << ":\n" << gametest::ReadText(log);
    return ::testing::AssertionSuccess();
}

// The home screen's side menu, then its settings button: the settings pop-up opens.
inline void AddOpenSettings(Walk& walk) {
    auto menuSettled = std::make_shared<Settled>(), drawerSettled = std::make_shared<Settled>();
    walk.Add({"the side menu's button",
              [menuSettled] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  engine::GameObject* b = engine::GameObject::FindActive("MenuCanvas/SettingsButton");
                  return ActiveScene() == "Menu" && !(tip && tip->Showing()) && TapReady(b) && (*menuSettled)(b);
              },
              [](Walk& w) {
                  if (auto p = CentreOf(engine::GameObject::FindActive("MenuCanvas/SettingsButton"))) w.Tap(*p);
              }});
    walk.Add({"the side menu's settings",
              [drawerSettled] {
                  engine::GameObject* b = DrawerSettings();
                  return TapReady(b) && (*drawerSettled)(b);
              },
              [](Walk& w) {
                  if (auto p = CentreOf(DrawerSettings())) w.Tap(*p);
              }});
}

}  // namespace tutorialwalk
