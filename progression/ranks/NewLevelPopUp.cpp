/*
 * Shows the rank-up pop-up from opening to closing. InitializePopUp reads the current rank afresh
 * and fills the arena and unlock parts before the entry animation starts; ClosePopUp runs the exit
 * and switches the object off at its end. The flag closing_ links the two, so that a late end of
 * the entry cannot mark a closing pop-up as interactable. Without an animator both end steps run
 * at once.
 */
#include "progression/ranks/NewLevelPopUp.h"

#include "menus/Match3Manager.h"
#include "menus/VelmorCommands.h"
#include "player/profile/Profile.h"
#include "progression/ranks/RankTexts.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace ranks {

namespace {

// Without a profile the pop-up shows rank 1, so the arena index made from it, rank - 1, starts at
// 0.
int PlayerRank() {
    Profile* p = CurrentProfile();
    return p ? p->CurrentRank() : 1;
}

}  // namespace

// Copies only the references; closing_ and interactable_ keep their defaults, so a clone starts
// neither closing nor interactable. A new reference field belongs both here and in
// RemapReferences.
NewLevelPopUp::NewLevelPopUp(const NewLevelPopUp& o)
    : ComponentT(o),
      animator(o.animator),
      closeBtn(o.closeBtn),
      unlockName(o.unlockName),
      unlockDescription(o.unlockDescription),
      unlockImage(o.unlockImage),
      arenaName(o.arenaName),
      ArenaBackground(o.ArenaBackground) {}

void NewLevelPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(unlockName);
    map.RemapField(unlockDescription);
    map.RemapField(unlockImage);
    map.RemapField(arenaName);
    map.RemapField(ArenaBackground);
}

void NewLevelPopUp::Awake() {
    if (TButton* b = closeBtn.Get()) b->OnClickDown_zero.Add([this] { ClosePopUp(); });
}

void NewLevelPopUp::InitializePopUp() {
    closing_ = false;
    Interactable(false);
    if (TButton* b = closeBtn.Get()) {
        // The button works from the first frame of the entry animation, while the pop-up's own
        // flag stays false until its end. ClosePopUp can therefore run before `opened` does.
        b->Interactable(true);
        b->gameObject()->SetActive(true);
    }
    InitializeData();
    engine::Weak<NewLevelPopUp> self(this);
    auto opened = [self] {
        if (NewLevelPopUp* p = self.Get(); p && !p->closing_) p->Interactable(true);
    };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartEnterAnimation(opened);
    else
        opened();
}

void NewLevelPopUp::InitializeData() {
    SetArenaName();
    SetArenaBackground();
    SetUnlockData();
}

void NewLevelPopUp::SetArenaName() {
    if (engine::Label* l = arenaName.Get()) l->SetText(ArenaTitle(PlayerRank()));
}

void NewLevelPopUp::SetArenaBackground() {
    Match3Manager* m = Match3Manager::i();
    if (engine::Image* i = ArenaBackground.Get(); i && m)
        if (auto s = m->GetArenaBackground(PlayerRank() - 1)) i->sprite = s;
}

void NewLevelPopUp::SetUnlockData() {
    Match3Manager* m = Match3Manager::i();
    std::optional<UnlockData> u = m ? m->GetUnlockData(PlayerRank()) : std::nullopt;
    if (u) {
        if (engine::Label* l = unlockName.Get()) l->SetText(u->name.GetString());
        if (engine::Label* l = unlockDescription.Get()) l->SetText(u->description.GetString());
        if (engine::Image* i = unlockImage.Get()) i->sprite = u->image;
    }
    // Hides the picture's parent, which takes the frame, caption and texts with it. Texts of an
    // earlier unlock may stay in the labels, unseen.
    if (engine::Image* i = unlockImage.Get())
        if (engine::GameObject* group = i->gameObject()->Parent()) group->SetActive(u.has_value());
}

void NewLevelPopUp::ClosePopUp() {
    if (closing_) return;
    closing_ = true;
    Interactable(false);
    // Before the exit animation: the home screen's start-up goes on while it plays.
    if (::NewLevelPopUp::DoOnClose) ::NewLevelPopUp::DoOnClose();
    // The animation may outlast the pop-up, so the callback holds a weak reference and does
    // nothing once the object is gone.
    engine::Weak<NewLevelPopUp> self(this);
    auto closed = [self] {
        if (NewLevelPopUp* p = self.Get()) p->gameObject()->SetActive(false);
    };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartExitAnimation(closed);
    else
        closed();
}

void NewLevelPopUp::DumpState(nlohmann::json& out) const {
    out["interactable"] = interactable_;
    out["closing"] = closing_;
    out["arenaName"] = arenaName ? arenaName->text() : std::string();
    out["arena"] = ArenaBackground && ArenaBackground->sprite ? ArenaBackground->sprite->name : std::string();
    const bool shown = unlockImage && unlockImage->gameObject()->Parent() &&
                       unlockImage->gameObject()->Parent()->ActiveSelf();
    out["unlockShown"] = shown;
    out["unlockName"] = shown && unlockName ? unlockName->text() : std::string();
}

}  // namespace ranks
