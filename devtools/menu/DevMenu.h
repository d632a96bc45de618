#pragma once
// The developer menu of a development build: a list of the developer tools and scenes over
// whatever screen shows, opened with F10 or the home screen's "Dev" button, closed by Escape, a
// tap beside it or its Close button. Tools add their entries at start-up; an entry runs its
// action and closes the menu.
//
//   DevMenu::AddScene("DemoWidgets");                   // an entry that goes to that scene
//   DevMenu::AddEntry("Home", [] { ... });
//   if (GameFlow_Template::DevelopmentBuild()) DevMenu::Install();
//
// While the menu is open it holds the keyboard, so Escape closes it and not the screen below.

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"

class DevMenu : public engine::ComponentT<DevMenu> {
  public:
    struct Entry {
        std::string label;
        std::function<void()> action;
    };
    static void AddEntry(std::string label, std::function<void()> action);
    // An entry that changes to the scene (through the game flow when there is one).
    static void AddScene(const std::string& scene);
    static const std::vector<Entry>& Entries();
    static void ResetEntries();

    // The menu's object, kept across scenes; made on first call.
    static DevMenu* Install();
    static DevMenu* Current();

    bool IsOpen() const;
    void Open();
    void Close();
    void Toggle() { IsOpen() ? Close() : Open(); }
    // Runs entry `index` (in the order added) and closes the menu; false when there is none.
    bool Choose(std::size_t index);

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Build();
    engine::Weak<engine::GameObject> view_;
    std::uint64_t openedFrame_ = 0;
    static inline engine::Weak<DevMenu> current_;
};
