/*
 * Passes button presses to the static ads manager and turns its answers and events into stamped
 * lines, status texts and switched buttons. Start empties the list, shows the current state,
 * subscribes to the events and begins a refresh every second, so a change that raises no event
 * still appears. Lines are stored oldest first; adding one only requests a redraw, which happens a
 * frame later and writes them in reverse. Labels and buttons are held weakly and checked at each
 * use, so the logic also works without them. OnDisable takes the handlers off again.
 */
#include "devtools/adsconsole/TestAdmob.h"

#include <algorithm>

#include "engine/gfx/Graphic.h"
#include "gameflow/flow/GameFlow.h"
#include "monetization/ads/AdManager.h"

namespace {

// The console's line for each of the manager's events, in the order they are subscribed.
enum class Kind { Banner, Interstitial, Rewarded };
// One row of the subscription table. The event is a pointer to the manager's static object, so a
// row can be thrown away once its handler is added.
struct EventLine {
    AdEvent* event;
    const char* line;
    Kind kind;
    int loadingVisuals;  // 1 on, 0 off, -1 untouched
};

// Built anew at each call. A new event needs only a row here, because Subscribe takes the text,
// the status to refresh and the loading mark's state from it.
std::vector<EventLine> EventTable() {
    using M = AdManager_Template;
    return {
        {&M::OnBannerLoaded, "Banner Loaded", Kind::Banner, -1},
        {&M::OnBannerFailedToLoad, "Banner Failed To Load", Kind::Banner, -1},
        {&M::OnBannerClosed, "Banner Closed", Kind::Banner, -1},
        {&M::OnBannerLeavingApp, "Banner Leaving Application", Kind::Banner, -1},
        {&M::OnBannerOpening, "Banner Openning", Kind::Banner, -1},
        {&M::OnInterstitialLoaded, "Interstitial Loaded", Kind::Interstitial, -1},
        {&M::OnInterstitialOpening, "Interstitial Opening", Kind::Interstitial, -1},
        {&M::OnInterstitialLeavingApp, "Interstitial Leaving App", Kind::Interstitial, -1},
        {&M::OnInterstitialFailedToLoad, "Interstitial Failed To Load", Kind::Interstitial, -1},
        {&M::OnInterstitialClosed, "Interstitial Closed", Kind::Interstitial, -1},
        {&M::OnRewardedLoaded, "Rewarded Loaded", Kind::Rewarded, -1},
        {&M::OnRewardedCompleted, "Rewarded Rewarded: COMPLETED", Kind::Rewarded, -1},
        {&M::OnRewardedFailedToLoad, "Rewarded Failed To Load", Kind::Rewarded, -1},
        {&M::OnRewardedStarted, "Rewarded Started", Kind::Rewarded, -1},
        {&M::OnRewardedClosed, "Rewarded Closed", Kind::Rewarded, -1},
        {&M::OnRewardedLeavingApp, "Rewarded Leaving Application", Kind::Rewarded, -1},
        {&M::OnRewardedOpening, "Rewarded Opening", Kind::Rewarded, -1},
        {&M::OnRewarded_UpdateUI_AdIsLoading, "Rewarded UPDATE UI IsLoading", Kind::Rewarded, 1},
        {&M::OnRewarded_UpdateUI_AdIsNotLoading, "Rewarded UPDATE UI IsNotLoading", Kind::Rewarded, 0},
    };
}

// The answer lines shared by the three kinds, with the kind's own noun.
std::string AnswerLine(LoadAdResponse r, const std::string& noun) {
    // The noun goes into the text as it is: Loading with "Banner" gives "Hay otro Banner
    // cargando". A value outside the listed cases falls through to the empty string, which
    // LoadAnswer does not print.
    switch (r) {
        case LoadAdResponse::NotInialziedError: return "No se estan Inicializados, No lo cargamos";
        case LoadAdResponse::NoAds: return "No se usan Ads, No cargamos el " + noun;
        case LoadAdResponse::Loading: return "Hay otro " + noun + " cargando";
        case LoadAdResponse::Loaded: return "Ya hay un " + noun + " cargado";
        case LoadAdResponse::Error: return "Error inesperado \xC2\xBFLa instancia es null?";
        case LoadAdResponse::Started: return "Cargando " + noun;
        // BannerAnswerLine deals with this answer before it gets here, so for the other kinds it
        // stays silent.
        case LoadAdResponse::Banner_AlreadyExists: return "";
    }
    return "";
}

}  // namespace

// ---- statuses ----

void TestAdmob::SetStatus(engine::Label* label, const std::string& text, engine::Color color) {
    // A status label may be unset or already destroyed; the refresh then still goes on to the
    // buttons.
    if (!label) return;
    label->SetText(text);
    label->color = color;
}

void TestAdmob::Switch(const engine::Weak<engine::GameObject>& go, bool on) {
    if (engine::GameObject* g = go.Get()) g->SetActive(on);
}

// The checks run from the weakest state up: no banner, still loading, then shown or hidden.
// Loading is offered only while no banner exists, and showing only once one exists and has
// finished loading.
void TestAdmob::RefreshBannerStatus() {
    using M = AdManager_Template;
    // These defaults serve both the shown and the hidden state, as the same button toggles between
    // them.
    bool load = false, show = true;
    if (!M::Banner_Exists()) {
        SetStatus(BannerStatus.Get(), "No Instance", kRed);
        load = true;
        show = false;
    } else if (M::Banner_isLoading()) {
        SetStatus(BannerStatus.Get(), "Loading...", kYellow);
        show = false;
    } else if (M::Banner_Shown()) {
        SetStatus(BannerStatus.Get(), "Shown", kGreen);
    } else {
        SetStatus(BannerStatus.Get(), "Hidden", kYellow);
    }
    Switch(Banner_LoadAd_Button, load);
    Switch(Banner_Show_Button, show);
}

namespace {
// The video kinds' status: text, colour, load button, show button.
struct VideoStatus {
    const char* text;
    engine::Color color;
    bool load, show;
};
// Load is offered only when nothing is loaded or loading, and show whenever something is loaded.
// For example, loaded false and loading true gives a yellow "Loading..." with both buttons off.
VideoStatus VideoState(bool loaded, bool loading) {
    // Has to come first: the plain loaded test below would also match and hide, by its green, that
    // another load is running.
    if (loaded && loading) return {"Ready", TestAdmob::kMagenta, false, true};
    if (loaded) return {"Ready", TestAdmob::kGreen, false, true};
    if (loading) return {"Loading...", TestAdmob::kYellow, false, false};
    return {"No Ad", TestAdmob::kRed, true, false};
}
}  // namespace

void TestAdmob::RefreshInterstitialStatus() {
    const VideoStatus s =
        VideoState(AdManager_Template::Interstitial_isLoaded(), AdManager_Template::Interstitial_isLoading());
    SetStatus(InterstitialStatus.Get(), s.text, s.color);
    Switch(Interstitial_LoadAd_Button, s.load);
    Switch(Interstitial_Show_Button, s.show);
}

void TestAdmob::RefreshRewardedStatus() {
    const VideoStatus s = VideoState(AdManager_Template::Rewarded_isLoaded(), AdManager_Template::Rewarded_isLoading());
    SetStatus(RewardedStatus.Get(), s.text, s.color);
    Switch(Rewarded_LoadAd_Button, s.load);
    Switch(Rewarded_Show_Button, s.show);
}

// The delayed form starts a routine and returns at once, so the statuses are still the old ones
// when the caller goes on.
void TestAdmob::RefresAllStatus(bool nextFrame) {
    if (nextFrame) {
        StartCoroutine([this]() -> engine::Routine { return RefreshInTwoFrames(); });
        return;
    }
    RefreshBannerStatus();
    RefreshInterstitialStatus();
    RefreshRewardedStatus();
}

engine::Routine TestAdmob::RefreshInTwoFrames() {
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    // Passing true here would start another delayed refresh instead of doing one, and so on
    // without end.
    RefresAllStatus(false);
}

// ---- the console ----

std::string TestAdmob::ToHourTimeString(int amount) {
    // Pads to two digits: 7 becomes "07" and 12 stays "12".
    return (amount < 10 ? "0" : "") + std::to_string(amount);
}

std::string TestAdmob::Stamp(const DateTime& local) {
    return ToHourTimeString(local.Hour()) + ":" + ToHourTimeString(local.Minute()) + ":" +
           ToHourTimeString(local.Second());
}

void TestAdmob::AddLine(const std::string& line) {
    // A line can arrive before Start has made the list. Start then replaces the list, so such a
    // line is lost.
    if (!lines) lines.emplace();
    lines->push_back(Stamp(DateTime::Now()) + " " + line);
    RefreshConsole();
}

// The position counts in storage order, oldest first, not in screen order. With 3 lines stored,
// position 5 is clamped to 3 and the line is appended.
void TestAdmob::InsertLineAt(const std::string& line, std::size_t pos, std::optional<DateTime> dtime) {
    if (!lines) lines.emplace();
    const std::string stamped = Stamp(dtime ? *dtime : DateTime::Now()) + " " + line;
    lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(std::min(pos, lines->size())), stamped);
    RefreshConsole();
}

// Gathers all changes up to the next redraw into one: three lines added in a frame start a single
// routine, and the second and third call return at the flag.
void TestAdmob::RefreshConsole() {
    if (redrawPending_) return;
    redrawPending_ = true;
    StartCoroutine([this]() -> engine::Routine { return RedrawNextFrame(); });
}

engine::Routine TestAdmob::RedrawNextFrame() {
    co_await engine::NextFrame();
    // Cleared as the redraw begins, so that a line added after it can request the next one.
    redrawPending_ = false;
    std::string text;
    if (lines)
        for (auto it = lines->rbegin(); it != lines->rend(); ++it) {
            if (!text.empty()) text += "\n";
            text += *it;
        }
    if (engine::Label* l = console.Get()) l->SetText(std::move(text));
}

// ---- buttons ----

std::string TestAdmob::BannerAnswerLine(LoadAdResponse r) {
    if (r == LoadAdResponse::Banner_AlreadyExists) return "Ya exite un banner! Destruyelo antes...";
    return AnswerLine(r, "Banner");
}
std::string TestAdmob::InterstitialAnswerLine(LoadAdResponse r) { return AnswerLine(r, "Interstitital"); }
std::string TestAdmob::RewardedAnswerLine(LoadAdResponse r) { return AnswerLine(r, "Rewarded"); }

// Any response other than Show and Preload reads as "Do nothing".
std::string TestAdmob::BehaviourLine(const std::string& kind, AdVideoBehaviourResponse r) {
    const char* end = r == AdVideoBehaviourResponse::Show      ? "Show Ad"
                      : r == AdVideoBehaviourResponse::Preload ? "Preload Ad"
                                                               : "Do nothing";
    return kind + " Behaviour said: " + end;
}

// Common path of all the load buttons: note the position, call the manager, insert its answer,
// refresh that kind's status. The function pointers supply what differs between kinds.
void TestAdmob::LoadAnswer(LoadAdResponse (*load)(bool), bool playAfter, std::string (*line)(LoadAdResponse),
                           void (TestAdmob::*refresh)()) {
    if (!lines) lines.emplace();
    // With 4 lines stored, events raised during the load land at 4 and 5. Inserting the answer at
    // 4 moves them to 5 and 6, so on screen, newest on top, it stands below them.
    const std::size_t at = lines->size();
    // Events the load raises at once add their lines meanwhile; the answer goes before them.
    const LoadAdResponse answer = load(playAfter);
    if (const std::string text = line(answer); !text.empty()) InsertLineAt(text, at);
    (this->*refresh)();
}

void TestAdmob::Banner_LoadAd() {
    LoadAnswer(&AdManager_Template::Banner_LoadAd, false, &BannerAnswerLine, &TestAdmob::RefreshBannerStatus);
}
void TestAdmob::Interstitial_LoadAd() {
    LoadAnswer(&AdManager_Template::Interstitial_LoadAd, false, &InterstitialAnswerLine,
               &TestAdmob::RefreshInterstitialStatus);
}
void TestAdmob::Rewarded_LoadAd() {
    LoadAnswer(&AdManager_Template::Rewarded_LoadAd, false, &RewardedAnswerLine, &TestAdmob::RefreshRewardedStatus);
}
// Differs from the plain load only in the true passed to the manager as its play-after flag.
void TestAdmob::Interstitial_LoadShow() {
    LoadAnswer(&AdManager_Template::Interstitial_LoadAd, true, &InterstitialAnswerLine,
               &TestAdmob::RefreshInterstitialStatus);
}
void TestAdmob::Rewarded_LoadShow() {
    LoadAnswer(&AdManager_Template::Rewarded_LoadAd, true, &RewardedAnswerLine, &TestAdmob::RefreshRewardedStatus);
}

void TestAdmob::Banner_Show() {
    if (!AdManager_Template::Banner_Exists()) {
        AddLine("No existe el Banner!");
        return;
    }
    // One button both shows and hides. The line is written before the manager is called, so that
    // lines from events raised by the call come after it.
    if (AdManager_Template::Banner_Shown()) {
        AddLine("Ocultando Banner");
        AdManager_Template::Banner_Hide();
        // The caption names what the next press will do, not the present state.
        if (engine::Label* l = ShowHideBannerText.Get()) l->SetText("Show");
    } else {
        AddLine("Mostrando Banner");
        AdManager_Template::Banner_Show();
        if (engine::Label* l = ShowHideBannerText.Get()) l->SetText("Hide");
    }
    RefreshBannerStatus();
}

void TestAdmob::Interstitial_Show() {
    // Logged before the call, so the request precedes any event line that the call raises.
    AddLine("Mostrando Interstitial...");
    AdManager_Template::Interstitial_Show();
    RefreshInterstitialStatus();
}

void TestAdmob::Rewarded_Show() {
    AddLine("Mostrando Rewarded");
    AdManager_Template::Rewarded_Show();
    RefreshRewardedStatus();
}

// Prints the manager's response and leaves the statuses to the events and the periodic refresh.
void TestAdmob::Interstitial_Check() {
    AddLine(BehaviourLine("Interstitial", AdManager_Template::Interstitial_Check(false)));
}

void TestAdmob::Rewarded_Check() { AddLine(BehaviourLine("Rewarded", AdManager_Template::Rewarded_Check(false))); }

void TestAdmob::GoToMenu() {
    if (GameFlow_Template* flow = GameFlow_Template::Existing())
        flow->ChangeScene(GameFlow_Template::menuSceneName, LoadingMode::LoadingScreen, nullptr);
}

// ---- lifecycle ----

void TestAdmob::Start() {
    lines.emplace();
    // Done before subscribing, so the statuses are right from the start and do not wait for an
    // event or the first periodic refresh.
    RefresAllStatus(false);
    Subscribe();
    started_ = true;
    periodic_ = StartCoroutine([this]() -> engine::Routine { return PeriodicRefresh(); });
}

engine::Routine TestAdmob::PeriodicRefresh() {
    for (;;) {
        // Waits in real time, so a paused or slowed game clock does not hold the refresh back. The
        // wait comes first because Start has just refreshed.
        co_await engine::WaitForSecondsRealtime(1);
        RefresAllStatus(false);
    }
}

void TestAdmob::Subscribe() {
    // Makes a repeated call harmless: without it each event would have two handlers and print its
    // line twice.
    Unsubscribe();
    engine::Weak<TestAdmob> self(this);
    for (const EventLine& e : EventTable()) {
        const std::string line = e.line;
        const Kind kind = e.kind;
        const int visuals = e.loadingVisuals;
        // The handler captures copies and a weak handle, since the table row is gone after the
        // loop and the static event may fire when the console no longer exists.
        const int token = e.event->Add([self, line, kind, visuals] {
            TestAdmob* t = self.Get();
            if (!t) return;
            t->AddLine(line);
            // A value of -1 leaves the loading mark alone; 1 shows it and 0 hides it.
            if (visuals >= 0) Switch(t->Rewarded_LoadingVisuals, visuals == 1);
            if (kind == Kind::Banner) t->RefreshBannerStatus();
            if (kind == Kind::Interstitial) t->RefreshInterstitialStatus();
            if (kind == Kind::Rewarded) t->RefreshRewardedStatus();
        });
        // The token is what Remove needs later; a handler whose token is not kept could not be
        // taken off.
        handlers_.push_back({e.event, token});
    }
}

// The events are static and outlive the manager: the handlers go whether or not it exists.
void TestAdmob::Unsubscribe() {
    for (const Handler& h : handlers_) h.event->Remove(h.token);
    // Emptied so that a second call removes nothing twice, and so that Subscribed reports zero.
    handlers_.clear();
}

void TestAdmob::OnDisable() {
    Unsubscribe();
    // If the flag stayed set after its routine was stopped, RefreshConsole would return early from
    // then on and the text would no longer change.
    redrawPending_ = false;   // the routines of a switched-off component are stopped
}

void TestAdmob::DumpState(nlohmann::json& out) const {
    out["lines"] = lines ? *lines : std::vector<std::string>{};
    out["subscribed"] = handlers_.size();
    // A label that is unset or destroyed is dumped as an empty text, so the keys are present in
    // every dump.
    const auto text = [](const engine::Weak<engine::Label>& l) { return l.Get() ? l->text() : std::string(); };
    out["bannerStatus"] = text(BannerStatus);
    out["interstitialStatus"] = text(InterstitialStatus);
    out["rewardedStatus"] = text(RewardedStatus);
}

// ---- the menu button ----

void AdTesterMenuButton::GoToAdTestScene() {
    if (GameFlow_Template* flow = GameFlow_Template::i()) flow->ChangeScene(SceneName, LoadingMode::ASync, nullptr);
}

// Static, so the home button and the back key can call it without a console. When no game flow
// exists it does nothing.
void AdTesterMenuButton::BackToMenu() {
    if (GameFlow_Template* flow = GameFlow_Template::Existing())
        flow->ChangeScene(GameFlow_Template::menuSceneName, LoadingMode::ASync, nullptr);
}
