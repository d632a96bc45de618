#pragma once
// The level list of a development build: every single-player level as a button ("ID: 4\nPage:
// 1, Position: 4") that starts that level through the home screen, and a button that starts
// the level after the last one played. It stands on the home screen, hidden until Show.
//
//   NivelesTest::Show();       // builds the list anew (the buttons of an earlier Show go) and opens it
//   NivelesTest::Hide();
//
// The panel is the component's own object; while it shows, the back key is its own (Escape
// closes it, the home screen below ignores it).

#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {
class Label;
}

class NivelesTest : public engine::ComponentT<NivelesTest> {
  public:
    engine::Weak<engine::Label> nextText;
    engine::Weak<engine::GameObject> pannel, content, prefab;
    // The component last created.
    static inline engine::Weak<NivelesTest> instance;
    // The rows' height and the room the list keeps below them.
    static constexpr float kRow = 200, kExtra = 450;

    static void Show();
    static void Hide();
    void Hidenos();
    void LoadNext();
    void Initialize();
    // Starts the level through the home screen's controller; false without one.
    static bool StartLevel(int page, int position);

    // The level buttons the last Initialize made.
    const std::vector<engine::Weak<engine::GameObject>>& Buttons() const { return buttons_; }
    bool Open() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void CountPanel(bool showing);
    std::vector<engine::Weak<engine::GameObject>> buttons_;
    bool counted_ = false;
};

// The panel with its list, its go-next and close buttons, on its own canvas over `home` (the
// home screen's canvas); hidden.
NivelesTest* BuildNivelesTest(engine::GameObject* home);
