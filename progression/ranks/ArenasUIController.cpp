/*
 * Shows the player's arena: title, background, avatar and the experience at which the shown rank
 * ends. Initialize either shows the current rank at once or, after a rank-up, shows the rank
 * below, plays the animation and returns a task that completes when the presentation is over.
 * Start subscribes to avatar, user data and language changes, which refresh the display in place.
 * Disabling or destroying the object ends the subscriptions and completes a pending task, so its
 * waiter is not left hanging.
 */
#include "progression/ranks/ArenasUIController.h"

#include <algorithm>

#include "framework/GEvents.h"
#include "framework/time/TimeSystem.h"
#include "menus/Match3Manager.h"
#include "player/profile/Profile.h"
#include "progression/ranks/RankTexts.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"

namespace {

int PlayerRank() {
    Profile* p = ranks::CurrentProfile();
    return p ? p->CurrentRank() : 1;
}

}  // namespace

// Subscriptions, the pending wait and the shown rank are not copied; a clone subscribes in its own
// Start.
ArenasUIController::ArenasUIController(const ArenasUIController& o)
    : ComponentT(o),
      arenaName(o.arenaName),
      ArenaBackground(o.ArenaBackground),
      avatar(o.avatar),
      anim(o.anim),
      nextLevelAmount(o.nextLevelAmount),
      onAnimationCompleted(o.onAnimationCompleted) {}

void ArenasUIController::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(arenaName);
    map.RemapField(ArenaBackground);
    map.RemapField(avatar);
    map.RemapField(anim);
    map.RemapField(nextLevelAmount);
}

void ArenasUIController::Awake() { current_ = this; }

void ArenasUIController::Start() {
    // The callbacks hold a weak reference, so one that fires after the controller is gone does
    // nothing.
    engine::Weak<ArenasUIController> self(this);
    avatarToken_ = GEvent_OnAvatarSelected::RegisterListener(
        [self](GEvent_OnAvatarSelected& e) {
            if (ArenasUIController* c = self.Get()) c->SetPlayerAvatar(e.avatarName);
        },
        this);
    userToken_ = GEvent_OnUserDataUpdated::RegisterListener(
        [self](GEvent_OnUserDataUpdated&) {
            if (ArenasUIController* c = self.Get()) {
                c->SetPlayerAvatar(ranks::AvatarName());
                c->SetNewLevelData();
            }
        },
        this);
    // Only the title follows the language: it is the current rank's, even while the bar still
    // shows the rank below during a rank-up.
    languageToken_ = Localization::OnLanguageChange.Add(
        [self](Language) {
            if (ArenasUIController* c = self.Get()) c->SetArenaName(PlayerRank());
        },
        this);
    listening_ = true;
}

void ArenasUIController::Unlisten() {
    // Both OnDisable and OnDestroy come here, so the flag makes the second call a no-op.
    if (!listening_) return;
    GEvent_OnAvatarSelected::UnregisterListener(avatarToken_);
    GEvent_OnUserDataUpdated::UnregisterListener(userToken_);
    Localization::OnLanguageChange.Remove(languageToken_);
    listening_ = false;
}

void ArenasUIController::OnDisable() {
    Unlisten();
    // The start-up command waiting for the presentation goes on.
    if (wait_) StopCoroutine(wait_);
    wait_ = {};
    FinishWait();
}

void ArenasUIController::OnDestroy() {
    Unlisten();
    FinishWait();
    // Another instance may have taken the place in its Awake; that one must stay registered.
    if (current_.Get() == this) current_ = nullptr;
}

void ArenasUIController::FinishWait() {
    if (!waiting_) return;
    // The source is copied out and the state cleared before completing it, so code resumed by
    // SetResult finds no wait pending and may call Initialize again.
    auto done = *waiting_;
    waiting_.reset();
    animating_ = false;
    done.SetResult();
}

engine::Task<void> ArenasUIController::Initialize(bool isNewLevel) {
    SetPlayerAvatar(ranks::AvatarName());
    if (!isNewLevel) {
        SetNewLevelData();
        // Nothing to present, so the caller gets a task that is already complete.
        engine::TaskCompletionSource<> done;
        done.SetResult();
        return done.GetTask();
    }
    SetLastLevelData();
    if (engine::Animator* a = anim.Get()) a->Play("NewLevel");
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("newLevel");
    engine::Weak<ArenasUIController> self(this);
    auto completed = [self] {
        if (ArenasUIController* c = self.Get()) {
            // Iterates over a copy, so a listener may change the list while it runs.
            const auto listeners = c->onAnimationCompleted;
            for (const auto& l : listeners)
                if (l) l();
        }
    };
    // The listeners are called after 1 second, the task completes after 1.5, so they normally run
    // before the waiter goes on.
    if (TimeSystem* t = TimeSystem::i())
        t->WaitFor(1.0f, completed);
    else
        StartCoroutine([completed]() -> engine::Routine {
            co_await engine::WaitForSeconds(1.0);
            completed();
        });
    // Completes the task of an earlier call before its source is replaced; otherwise that caller
    // would wait forever.
    FinishWait();
    waiting_.emplace();
    animating_ = true;
    // Taken before the check below, because FinishWait discards the source.
    engine::Task<void> task = waiting_->GetTask();
    // An inactive object gets no timed wait; the task is returned already completed.
    if (!gameObject()->ActiveInHierarchy()) {
        FinishWait();
        return task;
    }
    wait_ = StartCoroutine([self]() -> engine::Routine {
        co_await engine::WaitForSeconds(1.5);
        if (ArenasUIController* c = self.Get()) {
            // Forgotten before completing, so a resumed waiter that disables this object does not
            // try to stop the coroutine it is running in.
            c->wait_ = {};
            c->FinishWait();
        }
    });
    return task;
}

void ArenasUIController::ShowRank(int rank) {
    shownRank_ = rank;
    SetArenaName(rank);
    SetArenaBackground(rank);
    SetNextLevelText(rank);
}

void ArenasUIController::SetNewLevelData() { ShowRank(PlayerRank()); }

// Rank 5 shows 4, while rank 1 stays at 1, the lowest shown.
void ArenasUIController::SetLastLevelData() { ShowRank(std::max(1, PlayerRank() - 1)); }

void ArenasUIController::SetArenaName(int playerLevel) {
    if (engine::Label* l = arenaName.Get()) l->SetText(ranks::ArenaTitle(playerLevel));
}

void ArenasUIController::SetArenaBackground(int playerLevel) {
    Match3Manager* m = Match3Manager::i();
    // Backgrounds count from 0, so rank 1 asks for index 0. Without a manager or a sprite the
    // present picture stays.
    if (engine::Image* i = ArenaBackground.Get(); i && m)
        if (auto s = m->GetArenaBackground(playerLevel - 1)) i->sprite = s;
}

void ArenasUIController::SetNextLevelText(int playerLevel) {
    // The experience at which that rank ends; past the table, its last entry.
    if (engine::Label* l = nextLevelAmount.Get()) l->SetText(std::to_string(ranks::TableEntry(playerLevel)));
}

void ArenasUIController::SetPlayerAvatar(const std::string& avatarName) {
    Match3Manager* m = Match3Manager::i();
    if (engine::Image* a = avatar.Get(); a && m)
        if (auto s = m->GetAvatarImage(avatarName)) a->sprite = s;
}

// Missing references give empty strings. The rank is the one on display, which during a rank-up
// can be one below the player's.
void ArenasUIController::DumpState(nlohmann::json& out) const {
    out["rank"] = shownRank_;
    out["title"] = arenaName ? arenaName->text() : std::string();
    out["nextLevelAmount"] = nextLevelAmount ? nextLevelAmount->text() : std::string();
    out["arena"] = ArenaBackground && ArenaBackground->sprite ? ArenaBackground->sprite->name : std::string();
    out["avatar"] = avatar && avatar->sprite ? avatar->sprite->name : std::string();
    out["animating"] = animating_;
}
