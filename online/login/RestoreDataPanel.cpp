/*
 * Shows a found account and carries out the player's choice between its data and the device's.
 * Initialize starts a numbered opening; a button press sets busy_, asks a service, and the answer
 * either closes the panel or shows a toast and frees the buttons. Answers compare the opening
 * number and the Shown state first, so a late one cannot act on a newer record. Restoring goes
 * through three steps in order: switch the database login, read the balances, then ApplyRestore.
 * Both choices end in ClosePopup, which hides the panel before it runs the owner's action.
 */
#include "online/login/RestoreDataPanel.h"

#include <algorithm>
#include <climits>

#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/BackKey.h"
#include "framework/Trace.h"
#include "framework/images/DownloadImageManager.h"
#include "online/login/LoginArt.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

RestoreDataServices& RestoreDataServices::Get() {
    static RestoreDataServices s;
    return s;
}

// Empties both functions. Without UpdateAllCurrencies the refresh is skipped; without
// CreateNewUserFromOldUser keeping the device's progress ends in a toast.
void RestoreDataServices::Reset() { Get() = RestoreDataServices{}; }

namespace {

// Clamps instead of wrapping: 3000000000 becomes 2147483647. A plain narrowing could turn a large
// balance negative, and ApplyRestore reads a negative value as no balance stored.
int ToInt32(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A name that no booster carries counts as not standard, so it gets no minimum of one.
bool IsStandardBooster(const std::string& name) {
    for (BoosterBase* b : Boosters::All())
        if (b && b->Name() == name) return b->Type() == Boosters::Types::Standard;
    return false;
}

void AddOnce(VelmorUser::StringList& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

// ------------------------------------------------------------------ the restore

bool RestoreDataPanel::ApplyRestore(const VelmorUser& found, const std::optional<Balances>& balances) {
    Profile* profile = ProfileServices::Get().Profile_();
    CurrencyManager* cm = CurrencyManager::i();
    // Checked before anything is written, so a false return leaves profile and balances as they
    // were.
    if (!profile || !cm || !cm->currentCurrency()) {
        Trace::LogWarning("RestoreDataPanel: no profile or balances; nothing restored");
        return false;
    }
    // Works on a copy whose unlocked list is rebuilt from the names in the balances; the list that
    // came with the found record is dropped. If the read brought no balances, only the default
    // booster is left in it.
    VelmorUser record = found;
    VelmorUser::StringList& unlocked = record.UnlockedBoosters();
    unlocked.clear();
    // Worked out before anything changes, then applied in one go.
    std::map<std::string, int> set;
    if (balances) {
        for (const auto& [name, stored] : *balances) {
            const int value = ToInt32(stored);
            const bool known = value >= 0;  // below 0: no balance was stored
            // These three are plain balances: they are never added to the unlocked list, and a
            // missing value leaves the device's number alone.
            if (name == CurrencyManager::MONEY || name == CurrencyManager::GAMES ||
                name == CurrencyManager::TUTORIAL) {
                if (known) set[name] = value;
                continue;
            }
            AddOnce(unlocked, name);
            // For a standard booster, a stored 5 gives 5 and a stored 0 gives 1. A stored -1 keeps
            // the device's count but at least one, so 6 stays 6 and 0 becomes 1. For other names a
            // 0 is taken as 0 and a negative value sets nothing.
            if (value > 0)
                set[name] = value;
            else if (IsStandardBooster(name))
                set[name] = known ? 1 : std::max(1, cm->GetCurrency(name));
            else if (known)
                set[name] = value;
        }
    }
    // The default booster stays playable, whatever the account stored.
    const std::string can = VelmorUser::DEFAULT_BOOSTER;
    AddOnce(unlocked, can);
    // Covers a map that set no value for the default booster: a device count of 0 becomes 1, and 4
    // stays 4.
    if (!set.count(can)) set[can] = std::max(1, cm->GetCurrency(can));

    if (VelmorMultiplayer* mp = VelmorMultiplayer::i())
        mp->AssignUser(record);
    else
        profile->User = record;
    // Only names collected in the set are written; this loop leaves other balances on the device
    // untouched.
    for (const auto& [name, value] : set) cm->SetCurrency(name, value);
    profile->CurrentExp(record.Exp());
    // Kept at once: the account's data now stands in for the device's.
    profile->Save();
    return true;
}

RestoreDataPanel* RestoreDataPanel::ShowOnScreen(const VelmorUser& record, std::function<void()> close) {
    // A weak reference, so once the canvas has been destroyed it reads as empty and the next call
    // builds a new one. While the canvas lives, its panel is used again.
    static engine::Weak<RestoreDataPanel> onScreen;
    RestoreDataPanel* panel = onScreen.Get();
    if (!panel) {
        GameObject* prefab = engine::Resources::LoadTemplate(TEMPLATE);
        if (!prefab) {
            Trace::LogError("RestoreDataPanel: no template '" + std::string(TEMPLATE) + "'");
            // On a null return the close action has not been kept and will not run, so the caller
            // has to handle that case.
            return nullptr;
        }
        GameObject* canvas = engine::Instantiate(prefab);
        canvas->SetName(SCREEN_CANVAS);
        canvas->SetActive(true);
        // The builder leaves the panel inactive under the canvas, so the search has to include
        // inactive objects.
        panel = canvas->GetComponentInChildren<RestoreDataPanel>(true);
        onScreen = panel;
        if (!panel) return nullptr;
    }
    panel->Initialize(record, std::move(close));
    return panel;
}

// ------------------------------------------------------------------ the component

RestoreDataPanel::RestoreDataPanel(const RestoreDataPanel& o)
    : ComponentT(o),
      animator(o.animator),
      usernameText(o.usernameText),
      scoreText(o.scoreText),
      photoImage(o.photoImage),
      restoreBtn(o.restoreBtn),
      nonRestoreBtn(o.nonRestoreBtn) {}

// Replaces the references taken from the source with the clone's own. The button fields may be
// empty here, since Bind can look them up later.
void RestoreDataPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(animator);
    map.RemapField(usernameText);
    map.RemapField(scoreText);
    map.RemapField(photoImage);
    map.RemapField(restoreBtn);
    map.RemapField(nonRestoreBtn);
}

void RestoreDataPanel::Awake() { Bind(); }

void RestoreDataPanel::Bind() {
    if (bound_) return;
    bound_ = true;
    auto find = [this](engine::Weak<TButton>& b, const char* name) {
        // A button that was set is kept. Otherwise the lookup by name is tried first, and the scan
        // over all child buttons runs only if that gave no TButton.
        if (b) return;
        if (GameObject* child = gameObject()->Find(name)) b = child->GetComponent<TButton>();
        if (!b)
            for (TButton* t : gameObject()->GetComponentsInChildren<TButton>(true))
                if (t->gameObject()->Name() == name) b = t;
    };
    find(restoreBtn, "RestoreBtn");
    find(nonRestoreBtn, "NoRestoreBtn");
    // Attached once: every opening acts on the record it was given.
    if (TButton* b = restoreBtn.Get()) b->OnClick.Add([this] { RestoreUserData(); });
    if (TButton* b = nonRestoreBtn.Get()) b->OnClick.Add([this] { NonRestoreUserData(); });
}

// The two checks make repeated calls count once: PanelsShowing is shared, so this panel may add
// only one to it. A back press takes the same path as the button that keeps the device's progress.
void RestoreDataPanel::OnEnable() {
    if (!counted_) {
        counted_ = true;
        ++BackKey::PanelsShowing;
    }
    if (!backToken_)
        backToken_ = BackKey::OnPress.Add([this](bool) { NonRestoreUserData(); }, this);
}

// Undoes exactly what OnEnable did, and only if it was done, so the counter cannot drop twice when
// OnDestroy follows a disable. The handler captures this panel and must be gone before the panel
// is.
void RestoreDataPanel::OnDisable() {
    if (counted_) {
        counted_ = false;
        --BackKey::PanelsShowing;
    }
    if (backToken_) BackKey::OnPress.Remove(backToken_);
    backToken_ = {};
}

void RestoreDataPanel::OnDestroy() { OnDisable(); }

void RestoreDataPanel::Initialize(const VelmorUser& record, std::function<void()> close) {
    // Needed here too, because a panel built inactive may be initialized before Awake has run.
    Bind();
    // Makes answers, photo loads and exit animations of the previous opening stale. A close action
    // still waiting from that opening is replaced below without being run.
    ++opening_;
    record_ = record;
    userID = record.UserId();
    doOnClose = std::move(close);
    busy_ = false;
    lastToast_.clear();
    state_ = State::Shown;
    // Has to come before LoadPhoto, which starts no download while the panel is inactive in the
    // hierarchy.
    gameObject()->SetActive(true);
    if (engine::Label* l = usernameText.Get()) l->SetText(record.Username());
    if (engine::Label* l = scoreText.Get()) l->SetText(std::to_string(record.Exp()));
    LoadPhoto();
    if (Template_Animation_UIPanel* a = animator.Get()) a->StartEnterAnimation();
}

void RestoreDataPanel::LoadPhoto() {
    engine::Image* photo = photoImage.Get();
    if (!photo) return;
    // A new account never shows the previous one's photo.
    photo->SetSprite(login_art::kAnonPhoto);
    DownloadImageManager* d = DownloadImageManager::i();
    if (!d || !gameObject()->ActiveInHierarchy()) return;
    const int opening = opening_;
    // The id and URL are copied into the coroutine because another Initialize can replace record_
    // during the download.
    StartCoroutine([this, d, opening, id = record_.UserId(), url = record_.PhotoURL()]() -> engine::Routine {
        engine::SpritePtr sprite = co_await d->GetImageAsync(id, url);
        // Example: a download begun in opening 1 that ends in opening 2 is discarded, so the first
        // account's photo never covers the second's.
        if (opening != opening_ || !sprite) co_return;  // a failure keeps what is shown
        if (engine::Image* p = photoImage.Get()) p->sprite = sprite;
    });
}

void RestoreDataPanel::ShowToast(const std::string& key) {
    lastToast_ = Localization::Translate(key);
    Toast::ShowToast(lastToast_);
}

void RestoreDataPanel::RestoreUserData() {
    if (!Interactable()) return;
    VelmorMultiplayer* mp = VelmorMultiplayer::i();
    VelmorUsersManager* users = mp ? mp->Users() : nullptr;
    // Returns before busy_ is set, so the buttons still act after the toast.
    if (!users || record_.UserId().empty()) {
        ShowToast("<RESTORE_FAILED>");
        return;
    }
    // Makes Interactable false, which blocks both buttons and the back key until an answer clears
    // it.
    busy_ = true;
    engine::Weak<RestoreDataPanel> self(this);
    const int opening = opening_;
    // The panel while it still waits for this press's answers.
    auto waiting = [self, opening]() -> RestoreDataPanel* {
        RestoreDataPanel* p = self.Get();
        return p && p->opening_ == opening && p->state_ == State::Shown ? p : nullptr;
    };
    // Nothing is taken over unless the stored balances came back: the database is then reached
    // as the profile's record's login again, and the panel says so.
    auto fail = [waiting] {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i())
            if (VelmorUsersManager* u = m->Users()) {
                Profile* profile = ProfileServices::Get().Profile_();
                u->UseLoginOf(profile && profile->User ? profile->User->UserId() : std::string());
            }
        if (RestoreDataPanel* p = waiting()) {
            p->busy_ = false;
            p->ShowToast("<RESTORE_FAILED>");
        }
    };
    // A login reaches only its own record: the found one is read as its login, kept when the
    // account service found the account.
    users->UseLoginOf(record_.UserId(), [waiting, fail, found = record_.UserId()](bool switched) {
        VelmorMultiplayer* m = VelmorMultiplayer::i();
        VelmorUsersManager* u = m ? m->Users() : nullptr;
        // The panel may have closed or been reopened during the switch. In that case the login is
        // given back through fail and the balances are not read.
        if (!switched || !u || !waiting()) return fail();
        u->GetCurrenciesFromDB(found, [waiting, fail](bool ok, std::optional<Balances> balances) {
            RestoreDataPanel* p = waiting();
            // waiting() has confirmed the same opening, so record_ is still the record whose
            // balances were read. ApplyRestore runs last in the condition and so only after a
            // successful read.
            if (!p || !ok || !ApplyRestore(p->record_, balances)) return fail();
            p->busy_ = false;
            // Runs after the new balances are in place and before the exit animation, so the
            // counters are refreshed while the panel is leaving.
            if (auto& refresh = RestoreDataServices::Get().UpdateAllCurrencies) refresh();
            p->ClosePopup();
        });
    });
}

void RestoreDataPanel::NonRestoreUserData() {
    if (!Interactable()) return;
    // Checked before busy_ is set: with no function to answer, the buttons would otherwise stay
    // blocked.
    auto& create = RestoreDataServices::Get().CreateNewUserFromOldUser;
    if (!create || record_.UserId().empty()) {
        ShowToast("<REGISTER_USER_FAILED>");
        return;
    }
    busy_ = true;
    engine::Weak<RestoreDataPanel> self(this);
    const int opening = opening_;
    // Same test as in RestoreUserData: an answer for an older opening, or for a panel already
    // closing, changes nothing.
    auto alive = [self, opening]() -> RestoreDataPanel* {
        RestoreDataPanel* p = self.Get();
        return p && p->opening_ == opening && p->state_ == State::Shown ? p : nullptr;
    };
    create(
        record_,
        [alive] {
            if (RestoreDataPanel* p = alive()) {
                p->busy_ = false;
                p->ClosePopup();
            }
        },
        [alive] {
            if (RestoreDataPanel* p = alive()) {
                p->busy_ = false;
                p->ShowToast("<REGISTER_USER_FAILED>");
            }
        });
}

void RestoreDataPanel::ClosePopup() {
    // A second call during the exit animation returns here, so the owner's action is not run
    // twice.
    if (state_ != State::Shown) return;
    state_ = State::Closing;
    auto finish = [this, opening = opening_] {
        // If Initialize showed the panel again during the exit animation, the opening number has
        // changed and the old animation's end must not hide the new showing.
        if (opening != opening_ || state_ != State::Closing) return;
        state_ = State::Hidden;
        // Taken out before the call, so the owner's action may initialize the panel again with a
        // new action without that one being cleared afterwards.
        auto close = std::move(doOnClose);
        doOnClose = nullptr;
        gameObject()->SetActive(false);
        if (close) close();
    };
    Template_Animation_UIPanel* a = animator.Get();
    // An inactive panel or one without an animator finishes directly, so the close action does not
    // depend on an animation.
    if (a && gameObject()->ActiveInHierarchy())
        a->StartExitAnimation(finish);
    else
        finish();
}

void RestoreDataPanel::DumpState(nlohmann::json& out) const {
    out["state"] = state_ == State::Shown ? "shown" : state_ == State::Closing ? "closing" : "hidden";
    out["interactable"] = Interactable();
    out["userID"] = userID;
    out["name"] = usernameText ? usernameText->text() : std::string();
    out["score"] = scoreText ? scoreText->text() : std::string();
    if (!lastToast_.empty()) out["toast"] = lastToast_;
}

// ------------------------------------------------------------------ the view

RestoreDataPanel* BuildRestoreDataPanel(GameObject* parent) {
    using namespace login_art;
    GameObject* root = widgets::Stretch("RestoreDataPanel", parent);
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0, 20}, {960, 1240});
    Img(window, "Panel", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);

    Key(Node("Title", window, {0, 520}, {860, 110}), "<RESTORE_TITLE>", 66, kGold);
    Key(Node("Text", window, {0, 390}, {840, 150}), "<RESTORE_DES>", 40, kWhite, true);

    GameObject* card = Node("Account", window, {0, 70}, {620, 440});
    Img(card, "PanelPurple", kWhite, true);
    GameObject* photoArea = Node("PhotoArea", card, {0, 70}, {250, 250});
    Img(photoArea, "PanelDark", kWhite, true);
    // Starts with the same placeholder that LoadPhoto puts back at each opening.
    engine::Image* photo = Img(Node("Photo", photoArea, {0, 0}, {230, 230}), kAnonPhoto);
    Img(Node("Frame", photoArea, {0, 0}, {266, 266}), "Frame", kWhite, true);
    engine::Label* name = Lbl(Node("Name", card, {0, -105}, {580, 70}), "", 48);
    GameObject* score = Node("Score", card, {0, -175}, {420, 64});
    Img(Node("Trophy", score, {-120, 0}, {60, 60}), "Trophy");
    engine::Label* exp = Lbl(Node("Value", score, {30, 0}, {260, 60}), "", 46, kGold);

    // The component's button fields are left unset below, so Bind finds these two by name.
    // Renaming one here without changing Bind would leave it without a handler.
    MakeButton(window, "RestoreBtn", "Button_Green", "<RESTORE>", {0, -290}, {700, 150}, 54, "Icon_Restore");
    MakeButton(window, "NoRestoreBtn", "Button_Orange", "<KEEP_DEVICE_PROGRESS>", {0, -470}, {700, 150}, 44);

    auto* c = root->AddComponent<RestoreDataPanel>();
    c->animator = panel;
    c->usernameText = name;
    c->scoreText = exp;
    c->photoImage = photo;
    // Stays hidden until Initialize activates it.
    root->SetActive(false);
    return c;
}

void RegisterRestoreDataPanelTemplate() {
    engine::Resources::RegisterTemplate(RestoreDataPanel::TEMPLATE, [](GameObject* root) {
        // The panel is a child of this canvas, so closing it hides the panel alone and the canvas
        // remains for the next ShowOnScreen.
        widgets::AddScreenCanvas(root, 520);
        BuildRestoreDataPanel(root);
    });
}
