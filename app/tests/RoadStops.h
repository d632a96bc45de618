#pragma once

// What the road tests' stops share: an object that has stopped moving, a button ready for a tap,
// and the settings' share button reached through the home screen's side menu.
//
//   tutorialwalk::Settled settled;
//   walk.Add({"the button", [&] { return roadstops::TapReady(b) && settled(b); }, ...});

#include <memory>
#include <optional>

#include "app/tests/TutorialWalk.h"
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
