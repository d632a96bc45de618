/*
 * Drives the login pop-up as a state machine: InitializePopUp opens it, a sign-in moves it from
 * Open to SigningIn, and the answer leads to a reward and a close, to the restore panel, or back
 * to Open. The interactable flag gates both buttons and is raised here only together with the Open
 * state. Answers of a sign-in or of the restore panel are matched against the opening that asked,
 * so one from an earlier showing is dropped. ClosePopUp, after its exit animation, and
 * UpdateUserDataAndClose, without one, both end in CloseAfterAnim, which runs DoOnClose.
 */
#include "online/login/LoginPopUp.h"

#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "online/login/LoginArt.h"
#include "online/login/RestoreDataPanel.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

LoginPopUpServices& LoginPopUpServices::Get() {
    static LoginPopUpServices s;
    return s;
}

// Puts empty functions back into the shared instance. Callers test a function before the call, so
// the events are then simply not sent.
void LoginPopUpServices::Reset() { Get() = LoginPopUpServices{}; }

namespace {

// Counts as 0 without a currency manager, so the screen event can still be sent.
int GamesPlayed() {
    CurrencyManager* cm = CurrencyManager::i();
    return cm ? cm->GetCurrency(CurrencyManager::GAMES) : 0;
}

void FireUserDataUpdated() {
    GEvent_OnUserDataUpdated e;
    e.FireEvent();
}

}  // namespace

// Copies the widget references only. bound_, state_ and the counter keep their defaults, so a
// clone starts closed and attaches click handlers of its own.
LoginPopUp::LoginPopUp(const LoginPopUp& o)
    : ComponentT(o),
      animator(o.animator),
      restoreDataPanel(o.restoreDataPanel),
      guestBtn(o.guestBtn),
      fbBtn(o.fbBtn),
      getCoinsText(o.getCoinsText) {}

// The copied references still name the source's widgets until the map replaces them. A new
// reference field belongs both here and in the copy constructor.
void LoginPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(animator);
    map.RemapField(restoreDataPanel);
    map.RemapField(guestBtn);
    map.RemapField(fbBtn);
    map.RemapField(getCoinsText);
}

void LoginPopUp::Awake() { Bind(); }

// Reached from Awake and from InitializePopUp, whichever comes first. Without bound_, the second
// call would add the handlers again and each press would run twice.
void LoginPopUp::Bind() {
    if (bound_) return;
    bound_ = true;
    // Keeps a button that is already set, otherwise takes the first one with that name. With no
    // match the reference stays empty and no handler is attached.
    auto find = [this](engine::Weak<TButton>& b, const char* name) {
        if (b) return;
        for (TButton* t : gameObject()->GetComponentsInChildren<TButton>(true))
            if (t->gameObject()->Name() == name) {
                b = t;
                return;
            }
    };
    find(guestBtn, "GuestButton");
    find(fbBtn, "FacebookButton");
    if (TButton* b = guestBtn.Get()) b->OnClick.Add([this] { ClosePopUp(); });
    if (TButton* b = fbBtn.Get()) b->OnClick.Add([this] { LoginFacebookUser(); });
}

void LoginPopUp::InitializePopUp() {
    Bind();
    showing_.Begin();
    state_ = State::Opening;
    interactable = false;
    lastToast_.clear();
    AndroidBackClosable = true;
    // A pop-up shown again may still have the panel visible from its last opening.
    if (RestoreDataPanel* p = restoreDataPanel.Get()) p->gameObject()->SetActive(false);
    const int coins = RemoteConfigManager::GamePlaySettings().FB_COINS;
    if (engine::Label* l = getCoinsText.Get()) l->SetText(Localization::Translate("<GET>", {std::to_string(coins)}));
    if (auto& f = LoginPopUpServices::Get().FireScreenAnalitycs) f(GamesPlayed(), SCREEN_TAG);
    // The callback acts only while the state is still Opening, so a late end of the animation
    // cannot raise interactable after the pop-up has moved on.
    showing_.Enter(animator.Get(), [this] {
        if (state_ != State::Opening) return;
        state_ = State::Open;
        interactable = true;
    });
}

void LoginPopUp::ClosePopUp() {
    if (!interactable) return;
    // Lowered before the animation starts, so a second press returns above instead of starting
    // another exit.
    interactable = false;
    state_ = State::Closing;
    showing_.Exit(animator.Get(), gameObject()->ActiveInHierarchy(), [this] { CloseAfterAnim(); });
}

void LoginPopUp::CloseAfterAnim() {
    // A second arrival for the same closing stops here, so the opener's action cannot run twice.
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    interactable = false;
    // Run once: the next opener sets its own.
    auto close = std::move(DoOnClose);
    // Cleared explicitly because a moved-from std::function has unspecified content, and before
    // the call, so an action that sets DoOnClose for another showing does not lose it.
    DoOnClose = nullptr;
    gameObject()->SetActive(false);
    if (close) close();
}

void LoginPopUp::Say(const std::string& key) {
    lastToast_ = Localization::Translate(key);
    Toast::ShowToast(lastToast_);
}

void LoginPopUp::LoginFacebookUser() {
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
        Say("<NO_INTERNET>");
        return;
    }
    if (!interactable) return;
    interactable = false;
    // Set before the facade is looked up: OnLoginFacebookUserFailed ignores calls outside
    // SigningIn, so on the path without a module the buttons would otherwise stay inert.
    state_ = State::SigningIn;
    ++signIns_;
    VelmorMultiplayer* mp = VelmorMultiplayer::i();
    if (!mp) {
        Trace::LogWarning("LoginPopUp: no multiplayer module; the sign-in cannot run");
        OnLoginFacebookUserFailed();
        return;
    }
    engine::Weak<LoginPopUp> self(this);
    const int opening = showing_.Current();
    // Yields the pop-up only if it still exists in the same opening. If the number was 3 at the
    // press and is 4 when the answer comes, the answer is dropped.
    auto alive = [self, opening]() -> LoginPopUp* {
        LoginPopUp* p = self.Get();
        return p && p->showing_.Current() == opening ? p : nullptr;
    };
    mp->SignIn(
        [alive](std::optional<VelmorUser> found) {
            if (LoginPopUp* p = alive()) p->OnLoginFacebookUserCompleted(std::move(found));
        },
        [alive] {
            if (LoginPopUp* p = alive()) p->OnLoginFacebookUserFailed();
        });
}

void LoginPopUp::OnLoginFacebookUserCompleted(std::optional<VelmorUser> found) {
    // The first answer takes the state out of SigningIn, so a repeated one returns here and cannot
    // pay the reward again.
    if (state_ != State::SigningIn) return;
    if (auto& f = LoginPopUpServices::Get().FireConnectedWithFacebookAnalitycs) f();
    if (found) {
        // The account exists: the player decides on the panel; the pop-up waits for it.
        state_ = State::Restoring;
        // Only the window leaves. The root stays active because the restore panel sits under it
        // and would be hidden along with it.
        if (Template_Animation_UIPanel* a = animator.Get()) a->StartExitAnimation();
        RestoreDataPanel* panel = restoreDataPanel.Get();
        if (!panel) {
            Trace::LogError("LoginPopUp: no restore panel; the found account is left as it is");
            UpdateUserDataAndClose();
            return;
        }
        engine::Weak<LoginPopUp> self(this);
        const int opening = showing_.Current();
        panel->Initialize(*found, [self, opening] {
            LoginPopUp* p = self.Get();
            if (p && p->showing_.Current() == opening) p->UpdateUserDataAndClose();
        });
        return;
    }
    // A new linked account: the reward, once.
    if (CurrencyManager* cm = CurrencyManager::i())
        cm->AddCurrency_UpdateUIInstant(CurrencyManager::MONEY, RemoteConfigManager::GamePlaySettings().FB_COINS);
    // The link and the reward are kept at once.
    if (Profile* p = ProfileServices::Get().Profile_()) p->Save();
    if (auto& refresh = RestoreDataServices::Get().UpdateAllCurrencies) refresh();
    FireUserDataUpdated();
    // ClosePopUp returns at once unless interactable is true, so the pop-up goes back to Open to
    // get its normal exit animation.
    state_ = State::Open;
    interactable = true;
    ClosePopUp();
}

void LoginPopUp::OnLoginFacebookUserFailed() {
    if (state_ != State::SigningIn) return;
    Say("<REGISTER_USER_FAILED>");
    state_ = State::Open;
    interactable = true;
}

// The way out of Restoring, where interactable is false and ClosePopUp would do nothing. The
// window's exit animation has already been started, so none is played here.
void LoginPopUp::UpdateUserDataAndClose() {
    FireUserDataUpdated();
    CloseAfterAnim();
}

void LoginPopUp::DumpState(nlohmann::json& out) const {
    // Indexed by the numeric value of State, so the order must match the enum: Restoring is 4 and
    // gives "restoring".
    static const char* names[] = {"closed", "opening", "open", "signingIn", "restoring", "closing"};
    out["state"] = names[static_cast<int>(state_)];
    out["interactable"] = interactable;
    out["reward"] = getCoinsText ? getCoinsText->text() : std::string();
    out["signIns"] = signIns_;
    if (!lastToast_.empty()) out["toast"] = lastToast_;
}

// ------------------------------------------------------------------ the view

namespace {

void BuildLoginPopUp(GameObject* root) {
    using namespace login_art;
    widgets::AddScreenCanvas(root, 500);
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0, 0}, {960, 1500});
    Img(window, "Panel", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);

    Key(Node("Title", window, {0, 620}, {860, 120}), "<LOGIN_TITLE>", 68, kGold);
    Img(Node("Emblem", window, {0, 330}, {420, 350}), "Login_Emblem");
    Key(Node("Text", window, {0, 55}, {840, 190}), "<LOGIN_DES>", 42, kWhite, true);

    GameObject* reward = Node("Reward", window, {0, -130}, {620, 120});
    Img(reward, "Bar_Back", kWhite, true);
    Img(Node("Coin", reward, {-225, 0}, {96, 96}), "Coin");
    // Stays empty in the template; InitializePopUp writes the amount at each opening.
    engine::Label* coins = Lbl(Node("Amount", reward, {50, 0}, {440, 96}), "", 60, kGold);

    TButton* fb = MakeButton(window, "FacebookButton", "Button_Blue", "<CONNECT_ACCOUNT>", {0, -330}, {760, 160}, 50,
                             "Icon_Social");
    TButton* guest = MakeButton(window, "GuestButton", "Button_Grey", "<PLAY_AS_GUEST>", {0, -530}, {760, 140}, 48);

    RestoreDataPanel* restore = BuildRestoreDataPanel(root);

    auto* popup = root->AddComponent<LoginPopUp>();
    popup->AndroidBackClosable = true;
    popup->animator = panel;
    popup->restoreDataPanel = restore;
    popup->guestBtn = guest;
    popup->fbBtn = fb;
    popup->getCoinsText = coins;
}

}  // namespace

// Registers the restore panel's separate template as well, so this one call also serves
// RestoreDataPanel::ShowOnScreen.
void RegisterLoginPopUp() {
    engine::Resources::RegisterTemplate(LoginPopUp::TEMPLATE, BuildLoginPopUp);
    RegisterRestoreDataPanelTemplate();
}
