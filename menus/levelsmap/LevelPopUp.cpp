/*
 * Runs the pop-up that lists a map tile's levels and starts the chosen one. Opening stores the
 * tile, its level ids and the mode, then fills a pool of reusable buttons and preselects a level.
 * A button reports its index to the pop-up, which moves the highlight and Selected_Index together;
 * Play turns that index into a level id for the game flow. Levels_Current, Selectable and the
 * buttons share the same indexing, so they must be filled together. The derived pop-up wraps
 * opening and closing in panel animations and keeps the play button shaking meanwhile.
 */
#include "menus/levelsmap/LevelPopUp.h"

#include <random>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "framework/Trace.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/Profile.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

engine::Weak<PopUpPanel_MenuLevel_Template> PopUpPanel_MenuLevel_Template::_instance;

// ---- level buttons ---------------------------------------------------------------------------

void LevelPopUpSlate_Template::Clicked() { OnClick.Invoke(IndexNumber); }

int LevelPopUpSlate_Template::Select() {
    if (engine::GameObject* fx = SelectedEffect.Get()) fx->SetActive(true);
    return IndexNumber;
}

void LevelPopUpSlate_Template::Deselect() {
    if (engine::GameObject* fx = SelectedEffect.Get()) fx->SetActive(false);
}

void LevelPopUpSlate_Template::Initialize(int indexNumber, std::function<void(int)> listener, LevelStateEnum) {
    IndexNumber = indexNumber;
    // Buttons are reused between openings, so the old listener has to go first, or one click would
    // be reported several times.
    OnClick.Clear();
    if (listener) OnClick.Add(std::move(listener));
}

void LevelPopUpSlate_Template::DumpState(nlohmann::json& out) const {
    out["index"] = IndexNumber;
    engine::GameObject* fx = SelectedEffect.Get();
    out["selected"] = fx && fx->ActiveSelf();
    engine::Image* img = ButtonImage.Get();
    out["look"] = img && img->sprite ? img->sprite->name : std::string();
}

// The base part sets index and listener; the state then picks the star sprite and whether the
// button reacts. A beaten level stays clickable, so it can be replayed.
void LevelPopUpSlate::Initialize(int indexNumber, std::function<void(int)> listener, LevelStateEnum state) {
    LevelPopUpSlate_Template::Initialize(indexNumber, std::move(listener), state);
    engine::Image* img = ButtonImage.Get();
    TButton* b = Button.Get();
    switch (state) {
        case LevelStateEnum::Beated:
            if (img) img->sprite = StarBeatedImg;
            if (b) b->Interactable(true);
            break;
        case LevelStateEnum::Unlocked:
            if (img) img->sprite = StarUnlockedImg;
            if (b) b->Interactable(true);
            break;
        case LevelStateEnum::Locked:
            if (img) img->sprite = StarLockedImg;
            if (b) b->Interactable(false);
            break;
    }
}

void LevelPopUpSlate::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(SelectedEffect);
    map.RemapField(ButtonImage);
    map.RemapField(Button);
}

// ---- the pop-up ------------------------------------------------------------------------------

PopUpPanel_MenuLevel_Template* PopUpPanel_MenuLevel_Template::i() {
    if (PopUpPanel_MenuLevel_Template* p = _instance.Get()) return p;
    // Without a running engine there are no objects to search, so the lookup gives null.
    if (!engine::Engine::TryCurrent()) return nullptr;
    if (auto* found = engine::FindObjectOfType<PopUpPanel_MenuLevel_Template>()) _instance = found;
    return _instance.Get();
}

void PopUpPanel_MenuLevel_Template::Awake() {
    // The first instance of the game's own pop-up registers itself; later ones and other
    // subclasses leave the slot alone.
    if (!_instance.Get() && dynamic_cast<PopUpPanel_MenuLevel*>(this)) _instance = this;
}

void PopUpPanel_MenuLevel_Template::OnDestroy() {
    // Only the registered instance clears the slot, so destroying a second pop-up does not
    // unregister the first.
    if (_instance.Get() == this) _instance.Reset();
}

bool PopUpPanel_MenuLevel_Template::isActive() const {
    engine::GameObject* panel = MainPopUpPanel.Get();
    return panel && panel->ActiveSelf();
}

void PopUpPanel_MenuLevel_Template::ActivatePopUp(int TileNumber, const std::vector<int>& levels,
                                                  const LevelStates& states, UnlockLevelModeEnum mode) {
    TileNumber_Current = TileNumber;
    Levels_Current = levels;
    Mode = mode;
    // Clears the choice of the previous tile. With an empty level list it stays -1, which Play
    // refuses.
    Selected_Index = -1;
    if (engine::Label* l = LevelNumberText.Get()) l->SetText(std::to_string(TileNumber));
    if (engine::GameObject* panel = MainPopUpPanel.Get()) panel->SetActive(true);
    SpawnLevels(states);
}

void PopUpPanel_MenuLevel_Template::SpawnLevels(const LevelStates& states) {
    engine::GameObject* parent = LevelsParent.Get();
    engine::GameObject* templ = LevelButtonTemplate.Get();
    // The pool only grows: after a tile with 5 levels, one with 3 adds nothing and the 2 spare
    // buttons stay inactive. Each pass appends an entry even if the copy lacks the slate
    // component, so the loop ends.
    while (Levels_Buttons.size() < Levels_Current.size() && templ && parent) {
        engine::GameObject* copy = engine::Instantiate(templ, parent);
        if (auto* rt = engine::RectTransform::Of(copy)) rt->localScale = {1, 1, 1};
        Levels_Buttons.emplace_back(copy->GetComponent<LevelPopUpSlate>());
    }
    Deactivate_All();
    Selectable.assign(Levels_Current.size(), false);
    // The listener outlives this call inside the buttons, so it holds the pop-up weakly and does
    // nothing once that is gone.
    engine::Weak<PopUpPanel_MenuLevel_Template> self(this);
    const auto listener = [self](int index) {
        if (PopUpPanel_MenuLevel_Template* p = self.Get()) p->SelectButtonListener(index);
    };
    bool found = false;
    for (std::size_t i = 0; i < Levels_Current.size(); ++i) {
        // A level the table has but the tile's states do not counts as locked.
        const LevelState* known = states.Find(Levels_Current[i]);
        const LevelStateEnum s = known ? known->State : LevelStateEnum::Locked;
        LevelPopUpSlate* b = i < Levels_Buttons.size() ? Levels_Buttons[i].Get() : nullptr;
        if (b) {
            b->gameObject()->SetActive(true);
            b->Initialize(static_cast<int>(i), listener, s);
            // Touches this button only, so the highlight given to an earlier unlocked level
            // survives the rest of the loop.
            b->Deselect();
        }
        Selectable[i] = true;
        if (s == LevelStateEnum::Locked) {
            Selectable[i] = false;
        } else if (s == LevelStateEnum::Unlocked && !found) {
            // The first unlocked level in list order wins. Select only moves the highlight;
            // Selected_Index is what Play reads, so both are set.
            Select(static_cast<int>(i));
            Selected_Index = static_cast<int>(i);
            found = true;
        }
        // In this mode taps cannot change the choice, not even to a beaten level; the preselected
        // index still stands and Play uses it.
        if (Mode == UnlockLevelModeEnum::NextLevelForced) Selectable[i] = false;
    }
    if (found || Levels_Current.empty()) return;
    // No unlocked level was found, so the choice follows the most recently beaten level on this
    // tile, or falls back to the first entry.
    int position = 0;
    GameFlow_Template* flow = GameFlow_Template::Existing();
    if (flow && flow->Profile) {
        if (auto last = flow->Profile->GetHistory_MostRecentBeated_OnTile(TileNumber_Current,
                                                                           flow->Behaviour.LevelWonThreshold)) {
            for (std::size_t i = 0; i < Levels_Current.size(); ++i)
                if (Levels_Current[i] == last->Parameters.ID) {
                    // The level after the last beaten one, wrapping at the end: with ids {11, 12,
                    // 13}, beating 12 gives position 2 and beating 13 gives 0.
                    position = i + 1 < Levels_Current.size() ? static_cast<int>(i) + 1 : 0;
                    break;
                }
        }
    }
    Select(position);
    Selected_Index = position;
}

void PopUpPanel_MenuLevel_Template::SelectButtonListener(int index) {
    // The bounds check comes before the lookup in Selectable; a refused index leaves the current
    // choice and highlight untouched.
    if (index >= 0 && static_cast<std::size_t>(index) < Selectable.size() && Selectable[index]) {
        Selected_Index = index;
        Select(index);
    } else {
        ClickedALockedButton(index);
    }
}

void PopUpPanel_MenuLevel_Template::Select(int index) {
    Deselect_All();
    if (index >= 0 && static_cast<std::size_t>(index) < Levels_Buttons.size())
        if (LevelPopUpSlate* b = Levels_Buttons[index].Get()) b->Select();
}

void PopUpPanel_MenuLevel_Template::Deselect_All() {
    for (auto& w : Levels_Buttons)
        if (LevelPopUpSlate* b = w.Get()) b->Deselect();
}

void PopUpPanel_MenuLevel_Template::Deactivate_All() {
    for (auto& w : Levels_Buttons)
        if (LevelPopUpSlate* b = w.Get()) b->gameObject()->SetActive(false);
}

void PopUpPanel_MenuLevel_Template::DeactivatePopUp() {
    Deselect_All();
    Deactivate_All();
    if (engine::GameObject* panel = MainPopUpPanel.Get()) panel->SetActive(false);
}

void PopUpPanel_MenuLevel_Template::Play() {
    if (Selected_Index < 0 || static_cast<std::size_t>(Selected_Index) >= Levels_Current.size()) {
        Trace::LogWarning("PopUpPanel: Error al darle al Play!");
        return;
    }
    const int id = Levels_Current[Selected_Index];
    GameFlow_Template* flow = GameFlow_Template::Existing();
    // With no game flow there is nothing to start the level, so the pop-up just logs the id and
    // closes.
    if (!flow) {
        Trace::Log("PopUpPanel: Estamos en Editor. Vamos al Nivel " + std::to_string(id));
        DeactivatePopUp();
        return;
    }
    const bool last = static_cast<std::size_t>(Selected_Index) + 1 == Levels_Current.size();
    // The flow gets the position counted from 1: index 2 of three levels goes out as 3, with the
    // last-level flag set.
    flow->GoToGame_Internal(id, false, Selected_Index + 1, TileNumber_Current, last);
}

void PopUpPanel_MenuLevel_Template::DumpState(nlohmann::json& out) const {
    out["active"] = isActive();
    out["tile"] = TileNumber_Current;
    out["selected"] = Selected_Index;
    out["levels"] = Levels_Current;
    out["selectable"] = Selectable;
    out["buttons"] = Levels_Buttons.size();
}

// ---- the game's pop-up -----------------------------------------------------------------------

void PopUpPanel_MenuLevel::ActivatePopUp(int TileNumber, const std::vector<int>& levels, const LevelStates& states,
                                         UnlockLevelModeEnum mode) {
    PopUpPanel_MenuLevel_Template::ActivatePopUp(TileNumber, levels, states, mode);
    if (Template_Animation_UIPanel* a = myAnimator.Get()) a->StartEnterAnimation();
    // Reopening without closing would otherwise leave two shake loops running on the same
    // animator.
    if (shaker) StopCoroutine(*shaker);
    shaker = StartCoroutine(Shaker());
}

void PopUpPanel_MenuLevel::DeactivatePopUp() {
    StopAllCoroutines();
    shaker.reset();
    engine::Weak<PopUpPanel_MenuLevel> self(this);
    const auto close = [self] {
        // The qualified call goes straight to the base version. A plain virtual call would land in
        // this method again and restart the exit animation instead of hiding the panel.
        if (PopUpPanel_MenuLevel* p = self.Get()) p->PopUpPanel_MenuLevel_Template::DeactivatePopUp();
    };
    // With an animator, hiding is left to the callback given to the exit animation; without one
    // the panel closes at once.
    if (Template_Animation_UIPanel* a = myAnimator.Get())
        a->StartExitAnimation(close);
    else
        close();
}

// Doubles the animator's speed, waits 2 seconds before the first shake, then repeats at random
// gaps of 3 to 5 seconds. It has no end of its own: closing or reopening the pop-up stops it.
engine::Routine PopUpPanel_MenuLevel::Shaker() {
    static std::mt19937 rng{std::random_device{}()};
    if (engine::Animator* a = PlayButtonAnimator.Get()) a->speed = 2;
    co_await engine::WaitForSeconds(2);
    std::uniform_real_distribution<double> wait(3.0, 5.0);
    for (;;) {
        if (engine::Animator* a = PlayButtonAnimator.Get()) a->Play("shake");
        co_await engine::WaitForSeconds(wait(rng));
    }
}

void PopUpPanel_MenuLevel::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(LevelNumberText);
    map.RemapField(MainPopUpPanel);
    map.RemapField(LevelsParent);
    map.RemapField(LevelButtonTemplate);
    map.RemapField(myAnimator);
    map.RemapField(PlayButtonAnimator);
}
