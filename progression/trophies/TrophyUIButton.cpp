/*
 * Keeps the trophy button's icon and its "won/known" count current. Start sets both; after that
 * the count is worked out again whenever the component is re-enabled and at each user data event
 * it hears. It listens only between Start or a later enabling and the next disabling, and `token_`
 * records whether it does. Attach finds the button by name, adds the component and creates the
 * label it writes to.
 */
#include "progression/trophies/TrophyUIButton.h"

#include "framework/GEvents.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "ui/widgets/Builders.h"

std::string TrophyUIButton::CounterText(int won, int known) {
    return std::to_string(won) + "/" + std::to_string(known);
}

void TrophyUIButton::SetIcon() {
    engine::Image* i = icon.Get();
    ChallengesManager* m = ChallengesManager::i();
    if (!i || !m) return;
    const auto running = m->CurrentChallenge();
    i->SetSprite(m->GetTrophyImage(running ? running->ID() : std::string()));
}

void TrophyUIButton::SetTrophiesText() {
    engine::Label* l = trophiesText.Get();
    if (!l) return;
    Profile* p = ProfileServices::Get().Profile_();
    // A missing profile or user record counts as 0 won and a missing manager as 0 known, so the
    // label can read "0/0".
    const int won = p && p->User ? static_cast<int>(p->User->UnlockedChallengeTrophies().size()) : 0;
    ChallengesManager* m = ChallengesManager::i();
    const int known = m ? static_cast<int>(m->GetAllChallengesIDs().size()) : 0;
    l->SetText(CounterText(won, known));
}

// Only the count follows the user record; the icon is left as it is.
void TrophyUIButton::OnUserDataUpdated() { SetTrophiesText(); }

void TrophyUIButton::Subscribe() {
    // Start and OnEnable both come here. A second registration would overwrite the token, and the
    // first listener could no longer be removed.
    if (token_) return;
    token_ = GEvent_OnUserDataUpdated::RegisterListener([this](GEvent_OnUserDataUpdated&) { OnUserDataUpdated(); },
                                                        this);
}

void TrophyUIButton::Start() {
    // Until this is set OnEnable does nothing, so the first setup is done here alone.
    started_ = true;
    SetIcon();
    SetTrophiesText();
    Subscribe();
}

void TrophyUIButton::OnEnable() {
    // Back on the screen after Start: listening again, with the count of now.
    if (!started_) return;
    SetTrophiesText();
    Subscribe();
}

void TrophyUIButton::OnDisable() {
    if (token_) GEvent_OnUserDataUpdated::UnregisterListener(token_);
    // An empty token lets the next Subscribe register again.
    token_ = {};
}

void TrophyUIButton::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(icon);
    map.RemapField(trophiesText);
}

void TrophyUIButton::DumpState(nlohmann::json& out) const {
    if (const engine::Label* l = trophiesText.Get()) out["text"] = l->text();
    out["listening"] = static_cast<bool>(token_);
}

namespace trophy_counter {

void Attach(engine::GameObject* homeCanvas) {
    if (!homeCanvas) return;
    engine::GameObject* button = nullptr;
    // A depth-first search over the whole canvas with its own stack; it ends at the first object
    // of that name.
    std::vector<engine::GameObject*> open{homeCanvas};
    while (!open.empty() && !button) {
        engine::GameObject* go = open.back();
        open.pop_back();
        if (go->Name() == "TrophiesButton") button = go;
        for (engine::GameObject* c : go->Children()) open.push_back(c);
    }
    if (!button) return;
    auto* counter = button->AddComponent<TrophyUIButton>();
    counter->icon = button->GetComponent<engine::Image>();
    // The count on a pill over the button's lower edge.
    engine::GameObject* pill = widgets::Node("TrophiesCount", button, {0.5f, 0}, {0, 6}, {124, 56});
    widgets::AddImage(pill, "Trophy_Pill", {.sliced = true});
    counter->trophiesText = widgets::AddLabel(widgets::Stretch("Text", pill), "",
                                              {.size = 34, .outline = 2, .minSize = 18,
                                               .outlineColor = {0.1f, 0.12f, 0.25f, 1}},
                                              {1, 214 / 255.f, 64 / 255.f, 1});
}

}  // namespace trophy_counter
