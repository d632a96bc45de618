/*
 * Keeps a list of labelled actions for the whole run and draws it as a panel over the current
 * screen. Install makes one object that outlives scene changes, and its Update polls the keys.
 * Open rebuilds the view from the list and takes the text focus; Close hides the view and hands
 * the focus back, unless an input field is current. Buttons hold an entry's index, not its action,
 * and Choose looks the entry up when pressed.
 */
#include "devtools/menu/DevMenu.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "gameflow/flow/GameFlow.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace {

// Created on first use, so entries can be added from static initialisers in other source files
// whatever order those run in.
std::vector<DevMenu::Entry>& Registry() {
    static std::vector<DevMenu::Entry> entries;
    return entries;
}

constexpr float kRow = 130;
constexpr int kColumns = 2;
const engine::Color kGold{1, 0.86f, 0.35f, 1};

}  // namespace

void DevMenu::AddEntry(std::string label, std::function<void()> action) {
    auto& entries = Registry();
    // Reads the label, so it must run before the move below. For a label already taken, the first
    // action stays and the new one is dropped.
    const auto same = [&label](const Entry& e) { return e.label == label; };
    if (std::any_of(entries.begin(), entries.end(), same)) return;   // registered once per run
    entries.push_back({std::move(label), std::move(action)});
}

void DevMenu::AddScene(const std::string& scene) {
    AddEntry(scene, [scene] {
        // Checked at the press rather than when the entry is added, so a scene may be registered
        // after its entry.
        if (!engine::SceneManager::IsRegistered(scene)) {
            engine::LogError("DevMenu: no scene '" + scene + "'");
            return;
        }
        if (GameFlow_Template* flow = GameFlow_Template::Existing())
            flow->ChangeScene(scene, LoadingMode::ASync, nullptr);
        else
            engine::SceneManager::LoadScene(scene);
    });
}

const std::vector<DevMenu::Entry>& DevMenu::Entries() { return Registry(); }

// Buttons of a view already built keep their index. With the list empty, Choose returns false for
// them.
void DevMenu::ResetEntries() { Registry().clear(); }

DevMenu* DevMenu::Current() { return current_.Get(); }

DevMenu* DevMenu::Install() {
    if (DevMenu* m = current_.Get()) return m;
    engine::GameObject* host = engine::GameObject::Create("DevMenu");
    engine::DontDestroyOnLoad(host);
    widgets::AddScreenCanvas(host, 32000);
    current_ = host->AddComponent<DevMenu>();
    return current_.Get();
}

void DevMenu::OnDestroy() {
    // Clears the shared pointer only when it refers to this object, so destroying another instance
    // leaves the current one in place.
    if (current_.Get() == this) current_ = nullptr;
    if (IsOpen()) engine::Input::SetTextFocus(TInputField::Current() != nullptr);
}

bool DevMenu::IsOpen() const { return view_.Get() && view_->ActiveSelf(); }

void DevMenu::Build() {
    // Close only hides the view, so the previous one still exists here. It goes at once, before
    // its replacement is made.
    if (engine::GameObject* old = view_.Get()) engine::DestroyImmediate(old);
    engine::GameObject* view = widgets::Stretch("View", gameObject());
    view_ = view;
    // The dimmed screen: a tap on it closes the menu.
    TButton* outside = widgets::AddAnimatedButton(view);
    widgets::AddImage(view, "White", {.color = {0.02f, 0.03f, 0.08f, 0.7f}, .raycastTarget = true});
    // The button sits on the view itself, so a press animation would play on the whole menu, panel
    // included.
    outside->Animate_OnDown = false;
    engine::Weak<DevMenu> self(this);
    outside->OnClick_zero.Add([self] {
        if (DevMenu* m = self.Get()) m->Close();
    });

    const auto& entries = Registry();
    // Rounds up: 5 entries give (5 + 1) / 2 = 3 rows and a height of 240 + 390 + 150 = 780. An
    // empty list still gets the space of one row.
    const int rows = std::max(1, static_cast<int>((entries.size() + kColumns - 1) / kColumns));
    const float height = 240 + kRow * static_cast<float>(rows) + 150;
    engine::GameObject* panel = widgets::Node("Panel", view, {0.5f, 0.5f}, {0, 0}, {980, height});
    widgets::AddImage(panel, "PanelPurple", {.sliced = true, .raycastTarget = true});
    widgets::AddLabel(widgets::Node("Title", panel, {0.5f, 1}, {0, -90}, {900, 110}), "Developer",
                      {.size = 72, .outline = 4}, kGold);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Columns sit at -230 and 230 from the centre. Entry 3 is column 1 of row 1, so y is -200
        // - 130 * 1.5 = -395.
        const float x = (static_cast<float>(i % kColumns) - 0.5f) * 460;
        const float y = -200 - kRow * (static_cast<float>(i / kColumns) + 0.5f);
        engine::GameObject* row = widgets::Node("Entry" + std::to_string(i), panel, {0.5f, 1}, {x, y}, {440, 110});
        TButton* b = widgets::AddSpriteButton(row, "Button_Blue");
        widgets::AddLabel(widgets::Node("Text", row, {0, 0}, {1, 1}, {0, 0}, {-48, 0}), entries[i].label,
                          {.size = 40, .outline = 2, .overflow = engine::HorizontalWrapMode::Overflow, .minSize = 24});
        b->OnClick_zero.Add([self, i] {
            if (DevMenu* m = self.Get()) m->Choose(i);
        });
    }
    engine::GameObject* close = widgets::Node("CloseButton", panel, {0.5f, 0}, {0, 95}, {380, 110});
    TButton* c = widgets::AddSpriteButton(close, "Button_Red");
    widgets::AddLabel(widgets::Stretch("Text", close), "Close", {.size = 44, .outline = 3});
    c->OnClick_zero.Add([self] {
        if (DevMenu* m = self.Get()) m->Close();
    });
}

void DevMenu::Open() {
    if (IsOpen()) return;
    Build();
    openedFrame_ = engine::Time::FrameCount();
    engine::Input::SetTextFocus(true);
}

void DevMenu::Close() {
    if (!IsOpen()) return;
    view_->SetActive(false);
    engine::Input::SetTextFocus(TInputField::Current() != nullptr);
}

bool DevMenu::Choose(std::size_t index) {
    const auto& entries = Registry();
    if (index >= entries.size()) return false;
    // A copy, because the action may add or reset entries, which would destroy the function while
    // it runs. Closing first means the action starts with the menu's hold on the keyboard already
    // released.
    const std::function<void()> action = entries[index].action;
    Close();
    if (action) action();
    return true;
}

void DevMenu::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::F10)) {
        Toggle();
        return;
    }
    if (!IsOpen()) return;
    // Claimed again in each frame while open, since another control may have released the focus in
    // the meantime.
    engine::Input::SetTextFocus(true);
    // The frame check ignores an Escape pressed in the very frame the menu opened.
    if (engine::Time::FrameCount() > openedFrame_ && engine::Input::GetKeyDown(engine::KeyCode::Escape)) Close();
}

void DevMenu::DumpState(nlohmann::json& out) const {
    out["open"] = IsOpen();
    nlohmann::json labels = nlohmann::json::array();
    for (const Entry& e : Registry()) labels.push_back(e.label);
    out["entries"] = labels;
}
