// The debug panel's body: a dimmed screen under a purple card with the profile's figures, three
// number fields each with its button, the challenge theme list, the six profile buttons, a status
// line and Close. Laid out on the 1080x1920 reference screen; the canvas fits it to any screen.
#include <functional>
#include <string>

#include "devtools/debugpanel/DebugPanel.h"
#include "engine/gfx/RectTransform.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace debug_panel {

namespace {

using engine::GameObject;

const engine::Color kGold{1, 0.86f, 0.35f, 1};
const engine::Color kPale{0.92f, 0.9f, 1, 1};
constexpr float kHeight = 1480;
constexpr float kRowH = 110;

// Makes one sprite button on the card and ties its click to the panel. The action is copied into
// the click handler, while the panel is held weakly, so a click after the panel is gone finds null
// and does nothing.
TButton* Button(GameObject* parent, const std::string& name, const std::string& sprite, const std::string& text,
                engine::Vector2 pos, engine::Vector2 size, std::function<void(DebugPanel*)> action, DebugPanel* panel) {
    GameObject* go = widgets::Node(name, parent, {0.5f, 1}, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    GameObject* label = widgets::Stretch("Text", go);
    // Insets the label by 16 on the left and on the right, so the text of a 330 wide button has
    // 298 to fill.
    engine::RectTransform::Of(label)->SetOffsetMin({16, 0});
    engine::RectTransform::Of(label)->SetOffsetMax({-16, 0});
    widgets::AddLabel(label, text, {.size = 40, .outline = 2, .minSize = 24});
    engine::Weak<DebugPanel> self(panel);
    b->OnClick_zero.Add([self, action] {
        if (DebugPanel* p = self.Get()) action(p);
    });
    return b;
}

// Places one number field to the left of its button; both sit on the same y, and the caller keeps
// the returned pointer in the panel.
TInputField* Field(GameObject* parent, const std::string& name, const std::string& hint, float y) {
    GameObject* go = widgets::Node(name, parent, {0.5f, 1}, {-165, y}, {590, kRowH});
    return widgets::AddInputField(go, hint);
}

}  // namespace

// Fills host with the view and writes the parts that are needed later into panel's own members, so
// panel must be a live object here. Children are added from back to front, which makes the order
// of the blocks part of the layout.
void Build(GameObject* host, DebugPanel* panel) {
    // The screen under the card takes no taps while the panel shows.
    GameObject* body = widgets::Stretch("Body", host);
    widgets::AddImage(body, "White", {.color = {0.02f, 0.03f, 0.08f, 0.72f}, .raycastTarget = true});
    panel->MainPanel = body;

    GameObject* card = widgets::Node("Card", body, {0.5f, 0.5f}, {0, 0}, {1000, kHeight});
    widgets::AddImage(card, "PanelPurple", {.sliced = true, .raycastTarget = true});
    widgets::AddLabel(widgets::Node("Title", card, {0.5f, 1}, {0, -80}, {900, 100}), "Debug panel",
                      {.size = 66, .outline = 4, .minSize = 36}, kGold);
    panel->profileText = widgets::AddLabel(widgets::Node("Profile", card, {0.5f, 1}, {0, -185}, {920, 100}), "",
                                           {.size = 36, .outline = 2, .minSize = 22}, kPale);

    // Rows are 130 apart and 110 high, which leaves a gap of 20: -305, -435, -565, then -695 for
    // the theme row that is built last.
    panel->FakeInput = Field(card, "FakeInput", "Won levels", -305);
    Button(card, "FakeLevelsButton", "Button_Green", "Fake levels", {305, -305}, {330, kRowH},
           [](DebugPanel* p) { p->DebugPanel_FakeLevels(); }, panel);
    panel->FakeInputLevel = Field(card, "FakeInputLevel", "Rank 1-10", -435);
    Button(card, "SetRankButton", "Button_Green", "Set rank", {305, -435}, {330, kRowH},
           [](DebugPanel* p) { p->SetPLayerLevel(); }, panel);
    panel->FakeInputChallengePoints = Field(card, "FakeInputChallengePoints", "Challenge points", -565);
    Button(card, "SetPointsButton", "Button_Green", "Set points", {305, -565}, {330, kRowH},
           [](DebugPanel* p) { p->SetChallengePoints(); }, panel);


    // One row of the table below: the member function pointer lets the six buttons share one loop
    // and one click handler.
    struct Control {
        const char* name;
        const char* text;
        const char* sprite;
        void (DebugPanel::*action)();
    };
    const Control controls[] = {
        {"ResetSugarTimeButton", "Reset x2 mode", "Button_Blue", &DebugPanel::ResetSugarTime},
        {"ResetChallengeButton", "Reset challenge", "Button_Blue", &DebugPanel::ResetChallenge},
        {"ResetRewardsButton", "Reset claims", "Button_Blue", &DebugPanel::ResetChallengeRewards},
        {"UnlockBoostersButton", "Unlock boosters", "Button_Blue", &DebugPanel::UnlockAllBoosters},
        {"AddBoostersButton", "Add boosters", "Button_Blue", &DebugPanel::AddBoostersAmount},
        {"RemoveBoostersButton", "Remove boosters", "Button_Orange", &DebugPanel::RemoveAllBoosters},
    };
    for (int i = 0; i < 6; ++i) {
        const Control& c = controls[i];
        const float x = i % 2 == 0 ? -235.f : 235.f;
        // The integer division puts two buttons on a row: i = 0 and 1 give -845, 2 and 3 give
        // -975, 4 and 5 give -1105. The parity of i picks the column.
        const float y = -845.f - 130.f * static_cast<float>(i / 2);
        // A copy, because controls is a local array: a handler that held c by reference would
        // point at a dead row once Build returns.
        auto action = c.action;
        Button(card, c.name, c.sprite, c.text, {x, y}, {450, kRowH}, [action](DebugPanel* p) { (p->*action)(); },
               panel);
    }

    panel->statusText = widgets::AddLabel(widgets::Node("Status", card, {0.5f, 1}, {0, -1235}, {920, 90}), "",
                                          {.size = 34, .outline = 2, .minSize = 20});
    GameObject* close = widgets::Node("CloseButton", card, {0.5f, 0}, {0, 95}, {380, kRowH});
    TButton* c = widgets::AddSpriteButton(close, "Button_Red");
    widgets::AddLabel(widgets::Stretch("Text", close), "Close", {.size = 44, .outline = 3});
    engine::Weak<DebugPanel> self(panel);
    c->OnClick_zero.Add([self] {
        // Besides the weak check, the panel has to be showing: a click that comes once it is away
        // does not reach DebugPanel_Activate.
        if (DebugPanel* p = self.Get(); p && p->Shown()) p->DebugPanel_Activate();
    });

    // Last, so that its open list lies over the controls below it.
    widgets::AddLabel(widgets::Node("ThemeLabel", card, {0.5f, 1}, {-330, -695}, {260, kRowH}), "Theme",
                      {.size = 44, .outline = 3, .minSize = 28}, kGold);
    panel->challengeThemeDD = widgets::AddDropDown(widgets::Node("ThemeDropDown", card, {0.5f, 1}, {135, -695},
                                                                 {610, kRowH}));
}

}  // namespace debug_panel
