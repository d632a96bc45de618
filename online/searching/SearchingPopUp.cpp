/*
 * Runs the pop-up shown while an opponent is searched for, from opening to the change into the
 * game. InitializePopUp subscribes to the clock, the match events and the back key; a found
 * announcement swaps the texts, and the success event shows the opponent and starts a short wait
 * before loading. Cancelling, a dropped search and loading all end in ClosePopUp, which plays the
 * exit animation and then runs DoOnClose once. state_ guards these steps, and opening_ lets
 * callbacks left over from an earlier opening recognise that they are stale.
 */
#include "online/searching/SearchingPopUp.h"

#include <algorithm>
#include <cmath>

#include "engine/Resources.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Extensions.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/images/DownloadImageManager.h"
#include "framework/images/ImageDictionary.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "framework/BackKey.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/searching/SearchingScrollingImages.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/sound/SoundSystem.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using engine::Vector2;

namespace {

// A local static is built at first use, so hooks can be set from other static initialisers without
// depending on their order.
std::optional<SearchingPopUp::Hooks>& StoredHooks() {
    static std::optional<SearchingPopUp::Hooks> hooks;
    return hooks;
}

// Null until hooks are set. The helpers below test both this and their own entry, so a caller may
// replace just some of the services and keep the real ones for the rest.
const SearchingPopUp::Hooks* H() { return StoredHooks() ? &*StoredHooks() : nullptr; }

void RemovePlayerFromQueue() {
    if (H() && H()->removePlayerFromQueue) return H()->removePlayerFromQueue();
    if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->CancelSearch();
}

std::optional<GameData> CurrentMatch() {
    if (H() && H()->currentMatch) return H()->currentMatch();
    return VelmorMultiplayer::CurrentMatch();
}

// Empty when there is neither a hook nor a profile; callers then show a blank card or compare
// against an empty user id.
std::optional<VelmorUser> OwnUser() {
    if (H() && H()->ownUser) return H()->ownUser();
    if (Profile* p = ProfileServices::Get().Profile_()) return p->User;
    return std::nullopt;
}

float BotWaitTime() {
    if (H() && H()->botWaitTime) return H()->botWaitTime();
    return RemoteConfigManager::GamePlaySettings().BOT_WAIT_TIME;
}

float SearchWaitTime() {
    if (H() && H()->searchWaitTime) return H()->searchWaitTime();
    return RemoteConfigManager::GamePlaySettings().SEARCH_WAIT_TIME;
}

int GamesPlayed() {
    if (H() && H()->gamesPlayed) return H()->gamesPlayed();
    CurrencyManager* c = CurrencyManager::i();
    return c ? c->GetCurrency(CurrencyManager::GAMES) : 0;
}

void ChangeToGame() {
    if (H() && H()->changeToGame) return H()->changeToGame();
    GameFlowHooks::Get().ChangeToGame(LoadingMode::LoadingScreen);
}

// A negative span becomes zero, so a device clock set back during the search shows no negative
// time.
std::string MinutesSeconds(TimeSpan span) {
    if (span.Ticks < 0) span = TimeSpan();
    return Extensions::ToString_DaysToSeconds_msFormat(Extensions::TimeSpan(span.Ticks));
}

// ---------------------------------------------------------------- the view

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.65f};

GameObject* Node(const std::string& name, GameObject* parent, Vector2 pos, Vector2 size,
                 Vector2 anchor = {0.5f, 0.5f}) {
    return widgets::Node(name, parent, anchor, pos, size);
}

engine::Image* Img(GameObject* go, const std::string& sprite, bool sliced = false,
                   engine::Color color = kWhite) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

// Text may shrink to half its size but not below 10: size 44 can go down to 22, while size 16
// stops at 10 instead of 8.
widgets::TextLook Look(int size) {
    return {.size = size, .outline = 3, .minSize = std::max(10, size / 2), .outlineColor = kInk};
}

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color = kWhite) {
    return widgets::AddLabel(go, text, Look(size), color);
}

LocalizationText* Key(GameObject* go, const std::string& key, int size, engine::Color color = kWhite) {
    auto* l = widgets::AddLocalizedLabel(go, key, "", Look(size), color);
    // Translated at once: the pop-up is built while it is being hidden.
    l->Translate(Localization::SelectedLanguage());
    return l;
}

// A player's card: a photo in a frame, the name, the points and a flag.
struct Card {
    GameObject* root = nullptr;
    GameObject* photoArea = nullptr;
    engine::Image* photo = nullptr;
    engine::Label* name = nullptr;
    engine::Label* points = nullptr;
    engine::Image* flag = nullptr;
};

// Builds one card and returns the parts that are filled in later. The frame is created after the
// photo so that it is drawn over the photo's edge.
Card BuildCard(const std::string& name, GameObject* parent, float x, const std::string& caption) {
    Card c;
    c.root = Node(name, parent, {x, 110}, {400, 600});
    Img(c.root, "PanelPurple", true);
    Key(Node("Caption", c.root, {0, 250}, {360, 70}), caption, 44, kGold);
    c.photoArea = Node("PhotoArea", c.root, {0, 50}, {300, 300});
    Img(c.photoArea, "PanelDark", true);
    c.photo = Img(Node("Photo", c.photoArea, {0, 0}, {280, 280}), "Avatar_Anon");
    Img(Node("Frame", c.photoArea, {0, 0}, {316, 316}), "Frame", true);
    c.flag = Img(Node("Flag", c.photoArea, {120, 120}, {86, 60}), "");
    c.name = Lbl(Node("Name", c.root, {0, -160}, {370, 70}), "", 46);
    GameObject* points = Node("Points", c.root, {0, -240}, {300, 64});
    Img(Node("Trophy", points, {-110, 0}, {60, 60}), "Trophy");
    c.points = Lbl(Node("Value", points, {30, 0}, {220, 60}), "", 44, kGold);
    return c;
}

// Hands the value label back through the reference. The label must stay a direct child of the box,
// because SetTimesShown hides its parent to make the caption and clock vanish with it.
GameObject* BuildTime(const std::string& name, GameObject* parent, float x, const std::string& caption,
                      engine::Label*& value) {
    GameObject* box = Node(name, parent, {x, -330}, {400, 190});
    Img(box, "Bar_Back", true);
    Key(Node("Caption", box, {0, 45}, {370, 60}), caption, 36);
    Img(Node("Clock", box, {-110, -35}, {64, 64}), "Icon_Clock");
    value = Lbl(Node("Value", box, {30, -35}, {220, 80}), "00:00", 60, kGold);
    return box;
}

}  // namespace

void SearchingPopUp::SetHooks(Hooks hooks) { StoredHooks() = std::move(hooks); }
void SearchingPopUp::ResetHooks() { StoredHooks().reset(); }

void SearchingPopUp::Awake() {
    // A pop-up made by code builds its tree at its first activation.
    if (!animator && !searchingScrollingImages) Bind();
    if (!closeBtn) {
        // The path repeats the node names given in Bind, so renaming either node there breaks this
        // lookup.
        if (GameObject* child = gameObject()->Find("Panel/CancelButton"))
            closeBtn = child->GetComponent<TButton>();
    }
    if (closeBtn) closeBtn->OnClick.Add([this] { CancelSearch(); });
    // Hidden texts follow a language change too, so the pop-up never opens in the old one.
    languageToken_ = Localization::OnLanguageChange.Add([this](Language language) {
        for (LocalizationText* t : gameObject()->GetComponentsInChildren<LocalizationText>(true))
            if (!t->IsActiveAndEnabled()) t->Translate(language);
    });
}

// The pop-up's own tree, made the first time the pop-up is created.
void SearchingPopUp::Bind() {
    // A second call would build a second tree over the first and redirect the fields to it.
    if (bound_) return;
    bound_ = true;
    GameObject* root = gameObject();
    GameObject* shade = GameObject::Create("Shade", root);
    engine::RectTransform::Of(shade)->FillParent();
    Img(shade, "White", false, kShade)->raycastTarget = true;

    GameObject* panel = Node("Panel", root, {0, 0}, {980, 1380});
    panel->AddComponent<engine::CanvasGroup>();
    Img(panel, "Panel", true);
    auto* anim = panel->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    animator = panel->AddComponent<Template_Animation_UIPanel>();

    findingOpponentText = Key(Node("FindingOpponent", panel, {0, 560}, {900, 110}), "<SEARCHING_OPPONENT>", 66, kGold);
    // Shares its place with the searching title, so just one of the two may be active at a time.
    gameFoundText = Key(Node("GameFound", panel, {0, 560}, {900, 110}), "<GAME_FOUND>", 72, kGold);
    gameFoundText->gameObject()->SetActive(false);

    Card own = BuildCard("PlayerCard", panel, -235, "<YOU>");
    p1Photo = own.photo;
    p1Name = own.name;
    p1Points = own.points;
    p1Flag = own.flag;
    p1Flag->gameObject()->SetActive(false);

    Card rival = BuildCard("OpponentCard", panel, 235, "<RIVAL>");
    // The reel replaces the rival's single photo: three cards in a masked rect.
    rival.photo->gameObject()->SetActive(false);
    GameObject* reelGo = Node("Reel", rival.photoArea, {0, 0}, {280, 280});
    // Clips the cards to the photo area, so the parts that scroll outside it stay hidden.
    reelGo->AddComponent<engine::RectMask2D>();
    auto* reel = reelGo->AddComponent<SearchingReel>();
    const char* slotNames[3] = {"Down", "Mid", "Up"};
    for (int i = 0; i < 3; ++i) {
        GameObject* card = Node(slotNames[i], reelGo, {0, 0}, {280, 280});
        reel->cards[i] = Img(card, "");
        reel->cards[i]->SetEnabled(false);
    }
    // The frame stays above the moving cards.
    if (GameObject* frame = rival.photoArea->Find("Frame")) frame->SetAsLastSibling();
    searchingScrollingImages = panel->AddComponent<SearchingScrollingImages>();
    // From here on the scrolling component drives the rival's name, points and flag; this class
    // reaches them only through it.
    searchingScrollingImages->scrollingMaterial = reel;
    searchingScrollingImages->p2Name = rival.name;
    searchingScrollingImages->p2Points = rival.points;
    searchingScrollingImages->p2Flag = rival.flag;
    rival.flag->gameObject()->SetActive(false);

    Lbl(Node("Versus", panel, {0, 160}, {120, 110}), "VS", 84, kGold)->UseStyle("gold");

    BuildTime("ElapsedTime", panel, -235, "<ELAPSED_TIME>", elapsedTimeText);
    BuildTime("EstimatedTime", panel, 235, "<ESTIMATED_TIME>", estimatedTimeText);

    GameObject* cancel = Node("CancelButton", panel, {0, -555}, {520, 150});
    Img(cancel, "Button_Red", true)->raycastTarget = true;
    closeBtn = cancel->AddComponent<TButton>();
    Key(Node("Label", cancel, {0, 4}, {480, 120}), "<CANCEL>", 58);
}

// The events are static and their handlers capture this object, so a handler left behind would run
// on freed memory. The language handler is removed here and not in Unsubscribe, because it has to
// keep working between openings.
void SearchingPopUp::OnDestroy() {
    Unsubscribe();
    if (languageToken_) Localization::OnLanguageChange.Remove(languageToken_);
    languageToken_ = {};
}

void SearchingPopUp::SetShown(engine::Label* label, bool shown) {
    if (label) label->gameObject()->SetActive(shown);
}

void SearchingPopUp::SetTimesShown(bool shown) {
    if (elapsedTimeText && elapsedTimeText->gameObject()->Parent())
        elapsedTimeText->gameObject()->Parent()->SetActive(shown);
    if (estimatedTimeText && estimatedTimeText->gameObject()->Parent())
        estimatedTimeText->gameObject()->Parent()->SetActive(shown);
}

// Prepares a fresh opening and may be called again on the same object. Old subscriptions and the
// wait timer are dropped first, since otherwise a second opening would handle each event twice or
// load a match from the previous search. Raising opening_ invalidates the animation and download
// callbacks still pending.
void SearchingPopUp::InitializePopUp() {
    ++opening_;
    lastToast_.clear();
    Unsubscribe();
    StopWaitTimer();
    // Stays false until the enter animation has ended, so a cancel pressed during it is ignored.
    interactable = false;
    state_ = State::Searching;
    initialDate = DateTime::Now();
    tickId_ = TimeSystem::OnTimerUpdate.Add([this](DateTime now) { OnTick(now); });
    successToken_ = GEvent_OnMatchGameFoundSuccess::RegisterListener(
        [this](GEvent_OnMatchGameFoundSuccess& e) { OnMatchGameFoundSuccess(e.gameID); }, this);
    foundToken_ = GEvent_OnMatchGameFound::RegisterListener(
        [this](GEvent_OnMatchGameFound& e) { OnMatchGameFound(e.gameID, e.isAgainstBot); }, this);
    // The back key cancels like the button; the manager's bare close is off.
    AndroidBackClosable = false;
    backToken_ = BackKey::OnPress.Add(
        [this](bool) {
            // The button is hidden once a match is found, so from then on the back key no longer
            // cancels.
            if (closeBtn && closeBtn->gameObject()->ActiveInHierarchy()) CancelSearch();
        },
        this);

    OnTick(initialDate);
    if (closeBtn) closeBtn->Interactable(true);
    SetShown(findingOpponentText, true);
    SetShown(gameFoundText, false);
    SetTimesShown(true);
    if (elapsedTimeText) elapsedTimeText->SetText(MinutesSeconds(TimeSpan()));
    // The estimate is the bot wait in whole seconds plus a small random extra, so it differs
    // between searches. A wait of 12.7 with a draw of 3 gives 15 seconds; a negative wait counts
    // as 0.
    const int whole = static_cast<int>(std::floor(std::max(0.0f, BotWaitTime())));
    estimateSeconds_ = whole + engine::Random::Range(0, 5);
    if (estimatedTimeText)
        estimatedTimeText->SetText(MinutesSeconds(TimeSpan::FromSeconds(estimateSeconds_)));
    ShowOwnCard();
    if (searchingScrollingImages) searchingScrollingImages->Initialize();
    // The previous opening may have hidden the button when its match was found.
    if (closeBtn) closeBtn->gameObject()->SetActive(true);
    if (ScreenAnalytics) ScreenAnalytics(GamesPlayed(), MATCHMAKING);
    const int opening = opening_;
    if (animator)
        animator->StartEnterAnimation([this, opening] {
            // The animation can end after the pop-up has begun to close or has been opened again;
            // enabling input then would allow a cancel at the wrong moment.
            if (opening == opening_ && state_ != State::Closing && state_ != State::Closed)
                interactable = true;
        });
    else
        interactable = true;
}

// Shows the name at once and the photo, points and flag when the download returns. Without a user
// the card stays blank.
void SearchingPopUp::ShowOwnCard() {
    std::optional<VelmorUser> me = OwnUser();
    if (p1Name) p1Name->SetText(me ? me->Username() : std::string());
    if (p1Points) p1Points->SetText("");
    if (p1Flag) p1Flag->gameObject()->SetActive(false);
    if (!me) return;
    const int opening = opening_;
    // The user is copied into the coroutine because the local optional is gone by the time the
    // download completes.
    StartCoroutine([this, opening, user = *me]() mutable -> engine::Routine {
        engine::SpritePtr photo;
        if (DownloadImageManager* d = DownloadImageManager::i())
            photo = co_await d->GetImageAsync(user.UserId(), user.PhotoURL());
        // A reopened pop-up has started its own download, and this late answer must not overwrite
        // that card.
        if (opening != opening_) co_return;
        // Also covers a missing download manager, which leaves the photo null.
        if (!photo) photo = ImageDictionary::GetImage("anonimo64");
        if (p1Photo && photo) p1Photo->sprite = photo;
        if (p1Points) p1Points->SetText(std::to_string(user.Exp()));
        // The cast is unchecked, so Flag must really hold a Sprite or null; null hides the flag.
        auto flag = std::static_pointer_cast<engine::Sprite>(user.Flag());
        if (p1Flag) {
            p1Flag->gameObject()->SetActive(flag != nullptr);
            if (flag) p1Flag->sprite = flag;
        }
    });
}

void SearchingPopUp::OnTick(const DateTime& now) {
    if (state_ == State::Closed || state_ == State::Closing) return;
    if (elapsedTimeText) elapsedTimeText->SetText(MinutesSeconds(now - initialDate));
}

// Handles the first announcement of an opening and then stops listening. An empty id without a bot
// means there is no match, and the pop-up closes; otherwise it switches to the found view and
// waits for the success event.
void SearchingPopUp::OnMatchGameFound(const std::string& gameID, bool isAgainstBot) {
    if (foundToken_) GEvent_OnMatchGameFound::UnregisterListener(foundToken_);
    foundToken_ = {};
    if (gameID.empty() && !isAgainstBot) {
        // The search was dropped.
        if (successToken_) GEvent_OnMatchGameFoundSuccess::UnregisterListener(successToken_);
        successToken_ = {};
        ClosePopUp();
        return;
    }
    if (state_ == State::Closed || state_ == State::Closing) return;
    // The exchange answers a match against the computer within this announcement, so the
    // match may already be ready.
    if (state_ == State::Searching) state_ = State::Found;
    if (closeBtn) closeBtn->gameObject()->SetActive(false);
    SetShown(findingOpponentText, false);
    SetShown(gameFoundText, true);
    SetTimesShown(false);
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("gameFound");
    // A game whose record cannot be used is released by the exchange with an
    // empty announcement; the pop-up must not wait for it for ever.
    if (!isAgainstBot && state_ == State::Found) ListenForRelease();
}

// Listens to the same event again, this time for an empty id. The announcement being handled has a
// non-empty id, so the check below ignores it even if it were delivered to this new listener too.
void SearchingPopUp::ListenForRelease() {
    if (releaseToken_) return;
    releaseToken_ = GEvent_OnMatchGameFound::RegisterListener(
        [this](GEvent_OnMatchGameFound& e) {
            if (state_ != State::Found || !e.gameID.empty() || e.isAgainstBot) return;
            GEvent_OnMatchGameFound::UnregisterListener(releaseToken_);
            releaseToken_ = {};
            if (successToken_) GEvent_OnMatchGameFoundSuccess::UnregisterListener(successToken_);
            successToken_ = {};
            // Kept for DumpState, which reports the last message until the next opening clears it.
            lastToast_ = Localization::Translate("<SERVER_CONNECTION_ISSUE_DES>");
            Toast::ShowToast(lastToast_);
            ClosePopUp();
        },
        this);
}

// Shows the opponent on the reel, then waits so the player can see who it is before the game
// loads. An empty id closes the pop-up without loading.
void SearchingPopUp::OnMatchGameFoundSuccess(const std::string& gameID) {
    if (successToken_) GEvent_OnMatchGameFoundSuccess::UnregisterListener(successToken_);
    successToken_ = {};
    if (releaseToken_) GEvent_OnMatchGameFound::UnregisterListener(releaseToken_);
    releaseToken_ = {};
    std::optional<GameData> match = CurrentMatch();
    std::optional<VelmorUser> me = OwnUser();
    if (match && searchingScrollingImages) {
        // With no known user the id is empty, and Opponent still returns one of the two players.
        const std::string own = me ? me->UserId() : std::string();
        searchingScrollingImages->OpponentFound(match->Opponent(own));
    }
    if (gameID.empty()) {
        ClosePopUp();
        return;
    }
    state_ = State::WaitingToLoad;
    TimeSystem* ts = TimeSystem::i();
    auto load = [this] {
        // Cleared first because the timer is already firing: ClosePopUp calls StopWaitTimer, which
        // then finds nothing to stop.
        waitTimer_ = 0;
        if (SoundSystem* s = SoundSystem::i()) s->StopMusic(0.5f, nullptr);
        if (LoadingLevel) LoadingLevel();
        // The opener's callback is moved into the new one, so it still runs, and before the game
        // change. Reading DoOnClose from inside the wrapper instead would make it call itself.
        auto before = std::move(DoOnClose);
        DoOnClose = [before = std::move(before)] {
            if (before) before();
            ChangeToGame();
        };
        ClosePopUp();
    };
    if (!ts) {
        Trace::LogError("SearchingPopUp: no time service; the match loads at once");
        load();
        return;
    }
    // The timer gets its own copy of load, since the local one ends with this method. A negative
    // wait time counts as 0.
    waitTimer_ = ts->StartTimerWithID(std::max(0.0f, SearchWaitTime()), {}, [load](Timer&) { load(); });
}

// Shared by the button and the back key. Clearing interactable first means that a second press
// cannot leave the queue twice.
void SearchingPopUp::CancelSearch() {
    if (!interactable) return;
    interactable = false;
    RemovePlayerFromQueue();
    ClosePopUp();
}

// An id of 0 means no timer is running. The id is cleared even without a time service, so a later
// call does nothing.
void SearchingPopUp::StopWaitTimer() {
    if (waitTimer_ == 0) return;
    if (TimeSystem* ts = TimeSystem::i()) ts->StopTimerWithID(waitTimer_, nullptr);
    waitTimer_ = 0;
}

// Can be called repeatedly, since each token is tested and then reset. Opening, closing and
// destruction all rely on this.
void SearchingPopUp::Unsubscribe() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
    if (successToken_) GEvent_OnMatchGameFoundSuccess::UnregisterListener(successToken_);
    if (foundToken_) GEvent_OnMatchGameFound::UnregisterListener(foundToken_);
    if (releaseToken_) GEvent_OnMatchGameFound::UnregisterListener(releaseToken_);
    if (backToken_) BackKey::OnPress.Remove(backToken_);
    successToken_ = foundToken_ = releaseToken_ = backToken_ = {};
}

// Closes at most once per opening. Subscriptions and the timer go before the exit animation, so no
// match event or load can arrive while it plays; hiding the object and running DoOnClose wait for
// its end.
void SearchingPopUp::ClosePopUp() {
    if (state_ == State::Closing || state_ == State::Closed) return;
    interactable = false;
    state_ = State::Closing;
    Unsubscribe();
    StopWaitTimer();
    auto finish = [this, opening = opening_] {
        // If the pop-up was opened again during the exit animation, this old callback must not
        // hide it or use up the new DoOnClose.
        if (opening != opening_ || state_ != State::Closing) return;
        state_ = State::Closed;
        // Run once: a later opener sets its own.
        auto close = std::move(DoOnClose);
        DoOnClose = nullptr;
        gameObject()->SetActive(false);
        // Runs last, with the state closed and DoOnClose empty, so the callback may open the
        // pop-up again and set a new one.
        if (close) close();
    };
    // An inactive object has no exit animation to wait for, so closing finishes at once.
    if (animator && gameObject()->ActiveInHierarchy())
        animator->StartExitAnimation(finish);
    else
        finish();
}

const char* SearchingPopUp::StateName() const {
    switch (state_) {
        case State::Closed:
            return "closed";
        case State::Searching:
            return "searching";
        case State::Found:
            return "found";
        case State::WaitingToLoad:
            return "waitingToLoad";
        case State::Closing:
            return "closing";
    }
    return "closed";
}

// Points a copy's fields at the copy's own widgets. A new field that refers into the tree needs a
// line here, or the copy would go on changing the widgets of its source.
void SearchingPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(findingOpponentText);
    map.RemapField(gameFoundText);
    map.RemapField(elapsedTimeText);
    map.RemapField(estimatedTimeText);
    map.RemapField(p1Photo);
    map.RemapField(p1Name);
    map.RemapField(p1Points);
    map.RemapField(p1Flag);
    map.RemapField(searchingScrollingImages);
}

void SearchingPopUp::DumpState(nlohmann::json& out) const {
    out["state"] = StateName();
    out["interactable"] = interactable;
    out["estimateSeconds"] = estimateSeconds_;
    out["elapsed"] = elapsedTimeText ? elapsedTimeText->text() : std::string();
    out["estimate"] = estimatedTimeText ? estimatedTimeText->text() : std::string();
    // Reports the running timer and not the state, so it turns false as soon as loading begins.
    out["waitingToLoad"] = waitTimer_ != 0;
    if (!lastToast_.empty()) out["toast"] = lastToast_;
}

// The template holds just the canvas and the component; Awake builds the rest through Bind.
void RegisterSearchingPopUp() {
    engine::Resources::RegisterTemplate(SearchingPopUp::TEMPLATE, [](GameObject* root) {
        widgets::AddScreenCanvas(root, 500);
        root->AddComponent<SearchingPopUp>();
    });
}
