/*
 * Joins the analytics hooks of the match screen, menus, login, search, booster selection and duel
 * host to the Analytics facade, and gives the analytics stream the database client's backend.
 * WireAnalytics installs the hooks; the facade is looked up only when an event fires, so wiring
 * may come before the module starts. What this run installed is kept in file-level state: the
 * session listener's token, the match sink and the list of filled hooks. StopAnalytics reads that
 * state to undo the wiring, after flushing the stream.
 */
#include "app/AnalyticsWiring.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/duel/ProfileDuelHost.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/MatchScene.h"
#include "matchscreen/MatchServices.h"
#include "menus/VelmorCommands.h"
#include "online/analytics/Analytics.h"
#include "online/database/FirebaseDBManager.h"
#include "online/login/LoginPopUp.h"
#include "online/searching/SearchingPopUp.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/database/DatabaseClient.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {

// A games count the currency service does not know (no match played yet) is none played.
int KnownGames(int games) {
    return games == CurrencyManager::UNKNOWN ? 0 : games;
}

// Gives 0 both when the currency manager does not exist and when it has no count yet, so callers
// never see UNKNOWN.
int Games() {
    CurrencyManager* m = CurrencyManager::i();
    return m ? KnownGames(m->GetCurrency(CurrencyManager::GAMES)) : 0;
}

int Rank() {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? p->CurrentRank() : 0;
}

// Runs `fire` on the facade when the module has started; nothing before.
template <typename F>
void WithAnalytics(F fire) {
    // An event fired while there is no facade is dropped, not queued for later.
    if (Analytics* a = Analytics::i()) fire(*a);
}

// The match screen's analytics calls.
class MatchScreenAnalytics : public IAnalyticsSink {
  public:
    void Screen(const std::string& name) override {
        WithAnalytics([&](Analytics& a) { a.FireScreenAnalitycs(Games(), name); });
    }
    // The local side's booster (the opponent's is not the player's choice).
    void Booster(const std::string& name, int side) override {
        if (side == 0) WithAnalytics([&](Analytics& a) { a.FireBoosterAnalitycs(Rank(), name); });
    }
    void RunOutOfTime(const std::string& id) override {
        WithAnalytics([&](Analytics& a) { a.FireJustExtraAnalityc(id); });
    }
    void Event(const std::string& id) override {
        WithAnalytics([&](Analytics& a) { a.FireJustExtraAnalityc(id); });
    }
};

// The first entry with the key decides, even if a later duplicate would parse. std::stoi reads
// leading digits, so "12" gives 12, while "abc", an empty value or one beyond int throws and gives
// the fallback.
int Number(const std::vector<std::pair<std::string, std::string>>& params, const std::string& key,
           int fallback) {
    for (const auto& [k, v] : params) {
        if (k != key) continue;
        try {
            return std::stoi(v);
        } catch (const std::exception&) {
            return fallback;
        }
    }
    return fallback;
}

// A missing key and a key with an empty value both come back as an empty string.
std::string Text(const std::vector<std::pair<std::string, std::string>>& params,
                 const std::string& key) {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return {};
}

// The booster selection names its events; each is one of the facade's operations.
void BoosterSelectionEvent(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& params) {
    if (name == "screen") {
        const std::string tag = Text(params, "screen");
        WithAnalytics([&](Analytics& a) {
            // Games() is an argument, so it is evaluated even when "games" is present. The outer
            // KnownGames turns an UNKNOWN passed in the parameters into 0 as well.
            a.FireScreenAnalitycs(KnownGames(Number(params, "games", Games())), tag);
        });
    } else if (name == "booster_bought_coins") {
        const std::string booster = Text(params, "booster");
        WithAnalytics([&](Analytics& a) {
            a.FireBuyBoosterByCoinsAnalitycs(Number(params, "rank", Rank()), booster);
        });
    } else if (name == "run_out_of_boosters") {
        WithAnalytics(
            [&](Analytics& a) { a.FireRunOutOfBoostersAnalitycs(Number(params, "rank", Rank())); });
    } else if (name == "loading_level") {
        // The tutorial match's loading id goes out from InGameUIController::LoadingLevel.
    } else {
        // An unrecognised name is only logged; nothing is sent for it.
        engine::LogWarning("Analytics: the booster selection's event \"" + name +
                           "\" has no operation");
    }
}

GEventListenerToken g_finishedSession{};
// The match screen's sink this run installed (a sink installed before the run, a test's
// recording one, is left in place).
std::shared_ptr<IAnalyticsSink> g_matchSink;
// The hooks this run filled: each is filled only when nothing was installed before the run (a
// test's recorder stays), and emptied again when the run ends.
std::vector<std::function<void()>> g_filled;

// The undo step holds a reference to the hook itself, not a copy, so the hook must still exist
// when StopAnalytics runs the list. A hook that was already set gets no undo step and so survives
// the stop.
template <typename Hook, typename F>
void Fill(Hook& hook, F f) {
    if (hook) return;
    hook = std::move(f);
    g_filled.push_back([&hook] { hook = nullptr; });
}
// Only its address is used, as the key under which the OnClientReady listener is added and
// removed.
const int g_streamOwner = 0;

}  // namespace

void WireAnalytics() {
    // This hook and the next are assigned outright rather than through Fill, so StopAnalytics does
    // not empty them.
    AnalyticsServices::Get().IsGameScene = [](const std::string& scene) {
        GameFlow_Template* flow = GameFlow_Template::i();
        return flow && flow->IsGameScene(scene);
    };
    AnalyticsServices::Get().CurrentLevelId = [] {
        GameFlow_Template* flow = GameFlow_Template::i();
        // Level id 0 stands for no game flow or no current session.
        return flow && flow->CurrentSession ? flow->CurrentSession->Parameters().ID : 0;
    };
    // Wiring again without a stop in between would otherwise leave two listeners and report each
    // finished session twice.
    if (g_finishedSession) GEvent_GF_PlayerFinishSession::UnregisterListener(g_finishedSession);
    g_finishedSession =
        GEvent_GF_PlayerFinishSession::RegisterListener([](GEvent_GF_PlayerFinishSession& e) {
            if (!e.session) return;
            AnalyticsServices::OnPlayerFinishSession.Invoke(
                e.session->PlayerWon(), e.session->Parameters().ID, e.CurrentCoins);
        });

    if (!MatchAnalytics::Get().Sink()) {
        // The shared pointer is also kept here so that StopAnalytics can tell this sink from one
        // set by somebody else.
        g_matchSink = std::make_shared<MatchScreenAnalytics>();
        MatchAnalytics::Get().SetSink(g_matchSink);
    }
    Fill(MenuServices::Get().FireScreenAnalitycs, [](int games, const std::string& tag) {
        WithAnalytics([&](Analytics& a) { a.FireScreenAnalitycs(KnownGames(games), tag); });
    });
    Fill(MenuServices::Get().FireBoosterAnalitycs, [](int rank, const std::string& booster) {
        WithAnalytics([&](Analytics& a) { a.FireBoosterAnalitycs(rank, booster); });
    });
    Fill(BoosterSelectionServices::analytics, BoosterSelectionEvent);
    Fill(LoginPopUpServices::Get().FireConnectedWithFacebookAnalitycs,
         [] { WithAnalytics([](Analytics& a) { a.FireConnectedWithFacebookAnalitycs(); }); });
    Fill(SearchingPopUp::ScreenAnalytics, [](int games, const std::string& tag) {
        WithAnalytics([&](Analytics& a) { a.FireScreenAnalitycs(KnownGames(games), tag); });
    });
    // This hook does not send anything itself: it is handed a duel host and sets that host's four
    // analytics callbacks, which reach the facade when the duel calls them.
    Fill(MatchSceneHostHooks(), [](ProfileDuelHost& host) {
        host.analyticsExtra = [](const std::string& extra) {
            WithAnalytics([&](Analytics& a) { a.FireJustExtraAnalityc(extra); });
        };
        host.analyticsGamesPlayed = [](int games) {
            WithAnalytics([&](Analytics& a) { a.FireGamesPlayedAnalityc(games); });
        };
        host.analyticsSinglePlayer = [](int level) {
            WithAnalytics([&](Analytics& a) { a.FireSinglePlayerAnalityc(level); });
        };
        host.analyticsMatchBot = [](const std::string& wl, int rank, int botLevel, int difference) {
            WithAnalytics(
                [&](Analytics& a) { a.FireMatchBotAnalityc(wl, rank, botLevel, difference); });
        };
    });

    // The analytics lines also reach the database server's stream, where it keeps one.
    FirebaseDBManager_Template::OnClientReady.Remove(&g_streamOwner);
    // The removal just above keeps a repeated wiring from adding a second listener under the same
    // key. A notification without a database or client leaves the current stream backend as it is.
    FirebaseDBManager_Template::OnClientReady.Add(
        [](FirebaseDBManager_Template* db) {
            if (db && db->Client())
                platform::AnalyticsClient::SetStreamBackend(db->Client()->Backend());
        },
        &g_streamOwner);
}

// The order matters: the listener goes first so that a client becoming ready cannot set a backend
// again, then the queue is flushed while the backend is still attached, and only then is it
// detached. A flush that fails within its two seconds is logged and the shutdown goes on.
void StopAnalytics() {
    FirebaseDBManager_Template::OnClientReady.Remove(&g_streamOwner);
    if (!platform::AnalyticsClient::FlushStream(std::chrono::seconds(2)))
        engine::LogWarning("Analytics: the server's stream did not take every line before the end");
    platform::AnalyticsClient::SetStreamBackend(nullptr);
    // A sink that replaced this run's own in the meantime is left installed.
    if (g_matchSink && MatchAnalytics::Get().Sink() == g_matchSink.get())
        MatchAnalytics::Get().SetSink(nullptr);
    g_matchSink.reset();
    // Emptied hooks count as unset, so the next WireAnalytics fills them again.
    for (auto& empty : g_filled) empty();
    g_filled.clear();
    if (g_finishedSession) GEvent_GF_PlayerFinishSession::UnregisterListener(g_finishedSession);
    // The cleared token tells the next WireAnalytics that there is no listener to unregister.
    g_finishedSession = {};
}
