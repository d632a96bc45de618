/*
 * Builds and runs what the player sees around a scene change: the splash canvas, the loading
 * screen with its tip, and the no-connection pop-up. RegisterStartScreens connects them to the
 * game flow and the ads through service hooks. A load request goes from the flow's hook to
 * LoadScene, which starts a coroutine that loads the target, holds its activation, lets it in and
 * then hides the screen. The ads can prolong that last step through the static WaitInterstitial
 * flag. Splash and loading screen are reached through static instance pointers that are null while
 * no such object exists.
 */
#include "gameflow/screens/StartScreens.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "gameflow/consent/Cookies.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "framework/GEvents.h"
#include "monetization/ads/AdsServices.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using engine::Vector2;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kNight{24 / 255.f, 40 / 255.f, 86 / 255.f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.6f};

using widgets::Node;
using widgets::Stretch;

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color = kWhite,
                   bool sliced = false) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

// A one-line text shrinks to fit its box (a longer language), down to half its size.
widgets::TextLook Look(int size, bool wrap = false) {
    // One-line text of size 60 may shrink to 30; wrapped text passes 0 as its minimum instead.
    return {.size = size,
            .outline = 3,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .minSize = wrap ? 0 : size / 2};
}

// A key ("<RETRY>") gives a label that translates itself again on every change of language.
engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color = kWhite,
                   bool wrap = false) {
    // Needs at least one character between the brackets, so a bare "<>" is shown as plain text.
    if (text.size() > 2 && text.front() == '<' && text.back() == '>')
        return widgets::AddLocalizedLabel(go, text, Localization::Translate(text), Look(size, wrap), color);
    return widgets::AddLabel(go, text, Look(size, wrap), color);
}

// A screen-space canvas scaled from 1080×1920.
GameObject* MakeCanvas(const std::string& name, int sortOrder) {
    auto* root = GameObject::Create(name);
    widgets::AddScreenCanvas(root, sortOrder);
    return root;
}

std::string Tr(const std::string& key) {
    return Localization::Translate(key);
}

}  // namespace

// ------------------------------------------------------------------ splash canvas

bool Canvas_Template::AnimationFinished = false;
Canvas_Template* Canvas_Template::_instance = nullptr;

Canvas_Template* Canvas_Template::i() {
    return _instance;
}

void Canvas_Template::Awake() {
    // The first canvas to wake stays the instance; a later one does not take its place.
    if (!_instance) _instance = this;
}

void Canvas_Template::OnDestroy() {
    // Compared first, so that destroying a second canvas does not forget the registered one.
    if (_instance == this) _instance = nullptr;
}

// Without an animator no clip could ever report its end, so the finished flag is raised at once
// and whoever polls it can go on. Otherwise the flag is lowered before the clip starts, and the
// clip's "FinishAnimation" event, registered in RegisterStartScreens, calls back into this class.
void Canvas_Template::StartSplashAnimation() {
    auto* anim = gameObject()->GetComponent<engine::Animator>();
    if (!anim) {
        AnimationFinished = true;
        return;
    }
    AnimationFinished = false;
    anim->SetBool("start", true);
    ShowLoading(true);
}

void Canvas_Template::ShowLoading(bool active) {
    if (GameObject* go = loadingGO.Get()) go->SetActive(active);
}

// Adds the component, its animator and a loading label that stays hidden until
// StartSplashAnimation or the ads' ShowSplashLoading hook shows it.
void AddSplashCanvas(GameObject* canvas, GameObject* animated) {
    auto* ct = canvas->AddComponent<Canvas_Template>();
    auto* anim = canvas->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Splash");
    (void)animated;  // the clip animates the child "Title" by path
    GameObject* loading = Node("Loading", canvas, {0.5f, 0}, {0, 260}, {900, 80});
    // The splash is up before the tables are: the label translates itself once they are.
    widgets::AddLocalizedLabel(loading, "<LOADING>", Tr("<LOADING>"), Look(46));
    loading->SetActive(false);
    ct->loadingGO = loading;
}

// ------------------------------------------------------------------ tips

std::vector<TutorialScreenData> LoadTutorialScreens() {
    // Missing settings give an empty list and a warning. An entry that is no object is skipped,
    // while a missing or mistyped field just keeps its default, so the rest of that tip survives.
    std::vector<TutorialScreenData> out;
    auto json = engine::Resources::LoadJson("Match3Settings");
    if (!json || !json->contains("tutorialScreens") || !(*json)["tutorialScreens"].is_array()) {
        Trace::LogWarning("LoadingScreen: Match3Settings has no tutorialScreens");
        return out;
    }
    for (const auto& e : (*json)["tutorialScreens"]) {
        if (!e.is_object()) continue;
        TutorialScreenData d;
        if (e.contains("rank") && e["rank"].is_number_integer()) d.rank = e["rank"].get<int>();
        if (e.contains("image") && e["image"].is_string()) d.image = e["image"].get<std::string>();
        if (e.contains("text") && e["text"].is_string()) d.text = e["text"].get<std::string>();
        out.push_back(std::move(d));
    }
    return out;
}

// Picks at random among the tips whose rank is not above the player's: with tips for ranks 1, 3
// and 8, a player of rank 5 gets one of the first two. If none fits, the first tip of the list
// serves, and with an empty list a default one.
TutorialScreenData GetRandomTutorialScreenData(int rank) {
    // Read on the first call and kept for the process. The list does not change afterwards, which
    // keeps the pointers collected below valid.
    static const std::vector<TutorialScreenData> all = LoadTutorialScreens();
    std::vector<const TutorialScreenData*> fit;
    for (const auto& d : all)
        if (d.rank <= rank) fit.push_back(&d);
    if (fit.empty()) return all.empty() ? TutorialScreenData{} : all.front();
    return *fit[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(fit.size())))];
}

// ------------------------------------------------------------------ loading screen

std::atomic<bool> LoadingScreenManager::WaitInterstitial{false};
LoadingScreenManager* LoadingScreenManager::_instance = nullptr;

// Forgets the instance without destroying it and puts the shared flags and wait hooks back to
// their initial state, since statics outlive the scenes.
void LoadingScreenManager::ResetStaticState() {
    _instance = nullptr;
    AtAStart = false;
    WaitInterstitial = false;
    WaitingOthers = false;
    WaitForOthers_Starter.clear();
    WaitForOthers_Finisher = nullptr;
}

void LoadingScreenManager::Awake() {
    // The screen has to survive the very scene change that it covers.
    engine::DontDestroyOnLoad(gameObject());
    if (GameObject* t = SceneThings.Get()) t->SetActive(false);
    if (!_instance) _instance = this;
}

void LoadingScreenManager::OnDestroy() {
    // The listener captures this object, so it must not stay registered after it.
    if (unloadListener_) engine::SceneManager::RemoveListener(unloadListener_);
    if (_instance == this) _instance = nullptr;
}

// The visible panel counts as well as the operation: LoadRoutine lets three frames pass before it
// creates the operation, and a second request in that gap has to be refused too.
bool LoadingScreenManager::isLoading() const {
    GameObject* t = SceneThings.Get();
    return operation != nullptr || (t && t->ActiveSelf());
}

float LoadingScreenManager::operationProgress() const {
    if (!operation) return 0;
    // The load counts as done at 0.9, so that value is stretched to a full bar: 0.45 reads as 0.5,
    // and 0.9 or more as 1.
    return std::clamp(operation->Progress() / 0.9f, 0.f, 1.f);
}

bool LoadingScreenManager::DoneLoading() const {
    return operation && operation->Progress() >= 0.9f;
}

// The first name is ignored. Without a manager, or while a load is running, the answer is false
// and the callback is dropped without being called.
bool LoadingScreenManager::LoadScene(const std::string&, const std::string& target,
                                     std::function<void()> callback) {
    LoadingScreenManager* ls = _instance;
    if (!ls || ls->isLoading()) return false;
    ls->Init(target, std::move(callback));
    return true;
}

void LoadingScreenManager::Init(std::string target, std::function<void()> callback) {
    if (target.empty()) return;
    localCallback = std::move(callback);
    // Removes a listener left by an earlier load, so this object has at most one registered.
    if (unloadListener_) engine::SceneManager::RemoveListener(unloadListener_);
    // Runs for the first scene unloaded after this point, whichever it is, and removes itself. The
    // callback is moved out of the member before it is called, so it runs once.
    unloadListener_ = engine::SceneManager::AddSceneUnloadedListener([this](const std::string&) {
        engine::SceneManager::RemoveListener(unloadListener_);
        unloadListener_ = 0;
        if (localCallback) {
            auto cb = std::move(localCallback);
            localCallback = nullptr;
            cb();
        }
    });
    // Shown before the coroutine starts, so isLoading already answers true from here.
    if (GameObject* t = SceneThings.Get()) t->SetActive(true);
    StartCoroutine(LoadRoutine(std::move(target)));
}

// The steps are: tip and label, three frames, asynchronous load up to 0.9, two delays, activation,
// an optional wait for an ad, and hiding. The target is taken by value because the coroutine goes
// on after the caller's string may be gone.
engine::Routine LoadingScreenManager::LoadRoutine(std::string target) {
    Trace::Log("LoadingScreen: InitiateLoading");
    // Visuals: a tip for the player's rank and the animated label.
    GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
    const ::Profile* p = flow ? flow->Profile.get() : nullptr;
    // Without a flow or a profile the player counts as rank 1.
    const int rank = p ? p->CurrentRank() : 1;
    // An installed TipSource is asked first; when it has no tip, the settings table supplies one.
    std::optional<TutorialScreenData> fromModule = TipSource ? TipSource(rank) : std::nullopt;
    TutorialScreenData tip = fromModule ? *fromModule : GetRandomTutorialScreenData(rank);
    if (engine::Image* img = image.Get()) img->SetSprite(tip.image);
    // A text that starts with '<' is taken for a localization key and translated; other text is
    // shown as it is.
    if (engine::Label* d = descriptionText.Get())
        d->SetText(!tip.text.empty() && tip.text.front() == '<' ? Tr(tip.text) : tip.text);
    labelStep_ = 0;
    // Runs beside this routine and ends by itself once the panel is hidden.
    StartCoroutine(LabelRoutine());
    for (int f = 0; f < 3; ++f) co_await engine::NextFrame();
    operation = engine::SceneManager::LoadSceneAsync(target);
    if (!operation) {
        Trace::LogError("LoadingScreen: the scene " + target + " cannot be loaded");
        Hide();
        co_return;
    }
    // Holds the loaded scene back, so that it does not replace the current one before the delays
    // below have passed.
    operation->SetAllowSceneActivation(false);
    {
        // The condition owns its own share of the operation and does not depend on the member
        // staying set.
        auto op = operation;
        auto waitLoad = engine::WaitUntil([op] { return op->Progress() >= 0.9f; });
        co_await waitLoad;
    }
    // Completion: delay, then the finishing delay (both through the time service).
    bool completed = false;
    TimeSystem* ts = TimeSystem::i();
    // Two waits of the same length, so a delay of 0.5 would keep the screen up for one more
    // second. The time service sets completed through a reference into this coroutine's frame,
    // which has to exist until it does.
    for (int wait = 0; wait < 2; ++wait) {
        completed = false;
        if (ts) {
            ts->WaitFor(delay, [&completed] { completed = true; });
            auto waitDelay = engine::WaitUntil([&completed] { return completed; });
            co_await waitDelay;
        } else {
            co_await engine::WaitForSeconds(delay);
        }
    }
    // AtAStart is up just around the activation and the frame after it. Both wait flags are
    // cleared before the scene is let in, because code that runs during the activation may raise
    // WaitInterstitial through the ads hook; clearing them later would lose that request.
    AtAStart = true;
    WaitInterstitial = false;
    WaitingOthers = false;
    operation->SetAllowSceneActivation(true);
    co_await engine::NextFrame();
    AtAStart = false;
    // Tested once, so a hold requested after this point no longer keeps this loading screen up.
    if (WaitInterstitial)
        co_await WaitInterstitialRoutine();
    Hide();
}

// Keeps the screen up until someone lowers WaitInterstitial, or until 3 seconds of frame time have
// added up, so an ad that never appears cannot block the game.
engine::Routine LoadingScreenManager::WaitInterstitialRoutine() {
    double counter = 0;
    WaitingOthers = true;
    if (!WaitForOthers_Starter.empty()) {
        // Set before the starters run, so one that calls the finisher finds a function there and
        // not an empty one.
        WaitForOthers_Finisher = [] {};
        for (auto& act : WaitForOthers_Starter)
            if (act) act();
    }
    while (WaitInterstitial && counter < 3.0) {
        counter += engine::Time::DeltaTime();
        co_await engine::NextFrame();
        Trace::Log("Waiting Interstitial");
    }
    if (WaitInterstitial)
        Trace::LogWarning("Interstitial Timeout, disabling Loading Screen");
    else
        Trace::Log("Interstitial was Shown, disabling Loading Screen");
    // Lowered after a timeout too; otherwise the LoadingScreenWaits hook would go on reporting a
    // wait that has ended.
    WaitInterstitial = false;
    WaitingOthers = false;
}

// Clears both things that isLoading looks at, which lets the next LoadScene through; the hidden
// panel also ends LabelRoutine at its next step.
void LoadingScreenManager::Hide() {
    if (GameObject* t = SceneThings.Get()) t->SetActive(false);
    operation.reset();
}

// Animates the label in steps of 0.3 s for as long as the panel is visible. The counter runs 0, 1,
// 2, 3: the bare word, then one more DOT each time. At 4 the word is written afresh and the
// counter starts over, so a cycle lasts 1.2 s.
engine::Routine LoadingScreenManager::LabelRoutine() {
    int dots = 0;
    while (true) {
        GameObject* t = SceneThings.Get();
        if (!t || !t->ActiveSelf()) co_return;
        engine::Label* l = loadingText.Get();
        if (l) {
            if (dots == 0 || dots > 3) {
                // Translated anew in each cycle, so a change of language shows within one round.
                l->SetText(Tr("<LOADING>"));
                dots = 0;
            } else {
                l->SetText(l->text() + DOT);
            }
        }
        ++dots;
        ++labelStep_;
        co_await engine::WaitForSeconds(0.3);
    }
}

void LoadingScreenManager::DumpState(nlohmann::json& out) const {
    out["isLoading"] = isLoading();
    out["AtAStart"] = AtAStart;
    out["WaitInterstitial"] = WaitInterstitial.load();
    out["labelSteps"] = labelStep_;
}

// ------------------------------------------------------------------ no-connection pop-up

void NoConnectionPopUp::Awake() {
    engine::DontDestroyOnLoad(gameObject());
    if (TButton* b = retryBtn.Get()) b->OnClickDown_zero.Add([this] { ClosePopUp(); });
    // Any part of the game can raise the advice by sending this event; no reference to the pop-up
    // is needed.
    GEvent_ShowNoConnectionAdvice::RegisterListener(
        [this](GEvent_ShowNoConnectionAdvice& e) { ShowNoConnectionPopUp(e); }, this);
    if (GameObject* p = panel.Get()) p->SetActive(false);
}

void NoConnectionPopUp::OnDestroy() {
    // The listener captures this object and is registered under it, so it goes when the object
    // does.
    GEvent_ShowNoConnectionAdvice::UnregisterListener(this);
}

bool NoConnectionPopUp::Showing() const {
    GameObject* p = panel.Get();
    return p && p->ActiveSelf();
}

// Also handles an advice that arrives while another is open or closing: the state is reset and a
// new number drawn, by which callbacks of the older animations recognise that they are out of
// date.
void NoConnectionPopUp::ShowNoConnectionPopUp(GEvent_ShowNoConnectionAdvice& data) {
    interactable_ = false;
    closing_ = false;
    ++adviceId_;
    if (TButton* b = retryBtn.Get()) {
        b->Interactable(true);
        b->gameObject()->SetActive(data.showButton);
    }
    // Replaces the callback of an advice that is still open; that earlier one is then not called.
    doOnClose = data.callback;
    // An event without a text of its own gets the general connection message.
    if (engine::Label* l = descriptionText.Get())
        l->SetText(data.descriptionText.empty() ? Tr("<CONNECTION_ISSUE_DES>") : data.descriptionText);
    if (GameObject* p = panel.Get()) p->SetActive(true);
    if (Template_Animation_UIPanel* a = animator.Get()) {
        const auto id = adviceId_;
        a->StartEnterAnimation([this, id] {
            // The enter animation of an older advice, or one overtaken by a close, must not unlock
            // the pop-up.
            if (id == adviceId_ && !closing_) interactable_ = true;
        });
    } else {
        // With no animation to wait for, input is allowed straight away.
        interactable_ = true;
    }
}

void NoConnectionPopUp::ClosePopUp() {
    // One close per advice: presses while closing are ignored.
    if (closing_ || !Showing()) return;
    closing_ = true;
    interactable_ = false;
    // Taken out of the member now, so an advice that arrives during the exit animation can store
    // its own callback without losing this one.
    auto action = std::move(doOnClose);
    doOnClose = nullptr;
    const auto id = adviceId_;
    // If advice 2 arrives while advice 1 is closing, the numbers differ and the panel stays up for
    // advice 2, but the action of advice 1 still runs. The panel is hidden before the action, so
    // an action that raises a new advice finds it shown afterwards.
    auto finish = [this, action, id] {
        if (id == adviceId_)
            if (GameObject* p = panel.Get()) p->SetActive(false);
        if (action) action();
    };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartExitAnimation(finish);
    else
        finish();
}

void NoConnectionPopUp::DumpState(nlohmann::json& out) const {
    out["showing"] = Showing();
    out["interactable"] = interactable_;
    out["closing"] = closing_;
}

namespace {

// Builds the pop-up in code on a canvas with sort order 700, below the 800 of the loading screen.
// The component sits on the root and the panel under it is what gets switched on and off, so the
// listener stays alive while nothing is shown.
void BuildNoConnectionPopUp() {
    GameObject* root = MakeCanvas("NoConnectionCanvas", 700);
    auto* popup = root->AddComponent<NoConnectionPopUp>();
    GameObject* panel = Stretch("Advice", root);
    // The shade covers the whole screen and takes the touches that miss the box.
    Img(panel, "White", kShade)->raycastTarget = true;
    GameObject* box = Node("Box", panel, {0.5f, 0.5f}, {0, 0}, {900, 620});
    box->AddComponent<engine::CanvasGroup>();
    Img(box, "Panel", kWhite, true);
    auto* anim = box->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    auto* uiPanel = box->AddComponent<Template_Animation_UIPanel>();
    Lbl(Node("Title", box, {0.5f, 1}, {0, -90}, {820, 90}), "<CONNECTION_ISSUE_TITLE>", 60, kGold);
    // Left empty here; ShowNoConnectionPopUp fills it for each advice.
    auto* text = Lbl(Node("Description", box, {0.5f, 0.5f}, {0, 40}, {780, 240}), "", 42, kWhite, true);
    GameObject* btnGo = Node("Retry", box, {0.5f, 0}, {0, 110}, {460, 140});
    Img(btnGo, "Button_Green", kWhite, true)->raycastTarget = true;
    auto* btn = btnGo->AddComponent<TButton>();
    Lbl(Node("Label", btnGo, {0.5f, 0.5f}, {0, 0}, {440, 120}), "<RETRY>", 52, kWhite);
    popup->panel = panel;
    popup->animator = uiPanel;
    popup->descriptionText = text;
    popup->retryBtn = btn;
    // Awake ran at AddComponent before the references were set: wire the button now.
    btn->OnClickDown_zero.Add([popup] { popup->ClosePopUp(); });
    panel->SetActive(false);
}

// The builder behind "LoadingScene". The tip's image and text stay empty until LoadRoutine fills
// them for the player's rank.
void BuildLoadingScene() {
    GameObject* root = MakeCanvas("LoadingScreen", 800);
    GameObject* things = Stretch("SceneThings", root);
    Img(things, "Background_Menu")->raycastTarget = true;
    Img(Stretch("Shade", things), "White", engine::Color{kNight.r, kNight.g, kNight.b, 0.55f});
    GameObject* card = Node("TipCard", things, {0.5f, 0.5f}, {0, 120}, {900, 900});
    Img(card, "Panel", kWhite, true);
    auto* tipImage = Img(Node("TipImage", card, {0.5f, 0.5f}, {0, 140}, {420, 420}), "");
    auto* tipText = Lbl(Node("TipText", card, {0.5f, 0.5f}, {0, -260}, {820, 260}), "", 44, kNight, true);
    tipText->settings.outlineWidth = 0;
    // Left-aligned, so the dots that come and go do not move the word; the box ends at the
    // right edge of the reference screen.
    auto* label = Lbl(Node("LoadingText", things, {0.5f, 0}, {0, 260}, {800, 100}), "", 64, kGold);
    label->settings.alignment = engine::TextAnchor::MiddleLeft;
    // Moved 140 to the right of the centre, the 800 wide box spans 280 to 1080 of the 1080 wide
    // reference.
    engine::RectTransform::Of(label->gameObject())->anchoredPosition = {140, 260};
    auto* m = root->AddComponent<LoadingScreenManager>();
    m->SceneThings = things;
    m->image = tipImage;
    m->descriptionText = tipText;
    m->loadingText = label;
    // Awake has already run with SceneThings still unset, so the panel has to be hidden here.
    things->SetActive(false);
    // The pop-up outlives scene changes, so building this scene again must not add a second one.
    if (!engine::FindObjectOfType<NoConnectionPopUp>()) BuildNoConnectionPopUp();
}

}  // namespace

// Gives the ads access to the loading screen's flags and the splash label through hooks. An ad
// that wants to appear right after a scene change can read AtAStart, raise the hold and lower it
// again when it is done, which ends WaitInterstitialRoutine before its timeout.
void InstallStartScreenAdsServices() {
    AdsServices& a = AdsServices::Get();
    a.LoadingScreenAtStart = [] { return LoadingScreenManager::AtAStart; };
    a.LoadingScreenWaits = [] { return LoadingScreenManager::WaitInterstitial.load(); };
    a.HoldLoadingScreen = [](bool wait) { LoadingScreenManager::WaitInterstitial = wait; };
    a.ShowSplashLoading = [](bool active) {
        // Does nothing once the splash canvas is gone.
        if (Canvas_Template* c = Canvas_Template::i()) c->ShowLoading(active);
    };
}

// Clears the static state first, then registers the clip event, the scene builder and the hooks of
// the game flow. The hooks look up the current instance at each call, so they can be installed
// before any of these screens exists.
void RegisterStartScreens() {
    LoadingScreenManager::ResetStaticState();
    CurrencyUI::ResetStaticState();
    Canvas_Template::AnimationFinished = false;
    engine::AnimationEvents::Register<Canvas_Template>(
        "FinishAnimation", [](Canvas_Template& c, const engine::AnimationEvent&) { c.FinishAnimation(); });
    engine::SceneManager::RegisterScene("LoadingScene", [](engine::Scene&) { BuildLoadingScene(); });
    auto& s = GameFlowServices::Get();
    s.HasSplashCanvas = [] { return Canvas_Template::i() != nullptr; };
    s.StartSplashAnimation = [] {
        if (Canvas_Template* c = Canvas_Template::i()) c->StartSplashAnimation();
    };
    s.SplashAnimationFinished = [] { return Canvas_Template::AnimationFinished; };
    // The answer tells the flow whether the load was accepted; it is false when no loading screen
    // exists or one is busy.
    s.LoadingScreen = [](const std::string& target, std::function<void()> cb) {
        return LoadingScreenManager::LoadScene("LoadingScene", target, std::move(cb));
    };
    s.Translate = [](const std::string& key) { return Localization::Translate(key); };
    s.LanguageCode = [] {
        auto codes = Localization::LanguageShortCodes(Localization::SelectedLanguage());
        // A language without short codes is reported as "en".
        return codes.empty() ? std::string("en") : codes.front();
    };
    InstallStartScreenAdsServices();
}
