// Turns and banners: the opening fall's round banner, each turn change (banner,
// time bars, saturation, round and action marks, extra moves), and the queued turn
// and move analytics.

#include "matchscreen/InGameUIController.h"

#include <algorithm>

#include "engine/Time.h"
#include "framework/Haldo.h"
#include "framework/Trace.h"
#include "matchscreen/InGameUIControllerDetail.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "matchscreen/MatchServices.h"

using engine::Routine;
using engine::Vector3;
using ingame_ui_detail::SetText;
using ingame_ui_detail::Show;

namespace {

// A banner line wider than its box (its rich-text sizes are absolute, so best fit cannot shrink
// it) is laid out at its own width and scaled down to the width the box is shown at.
void SetBannerText(engine::Label* l, const std::string& t) {
    if (!l) return;
    l->SetText(t);
    auto* rt = engine::RectTransform::Of(l->gameObject());
    // Labels anchored to stretch sideways are left alone, since their sizeDelta is not their
    // width.
    if (!rt || rt->anchorMin.x != rt->anchorMax.x || rt->localScale.x <= 0) return;
    // The shown width survives repeated calls, because width times scale stays the same. A box 400
    // wide with a line of 500 becomes 500 wide at scale 0.8, which again shows as 400; a later
    // line of 300 brings it back to 400 at scale 1.
    const float shown = rt->rect().width * rt->localScale.x;
    const float width = std::max(shown, l->preferredWidth());
    rt->sizeDelta.x = width;
    const float k = shown / width;
    rt->localScale = {k, k, 1};
}

std::string Replace(std::string s, const std::string& what, const std::string& with) {
    // Only the first occurrence is replaced, and a template without the placeholder comes back
    // unchanged.
    const auto at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return s;
}

// Returns the playing time of a state in seconds, taken from the first layer that has it: a clip
// of 2 s at speed 0.5 lasts 4 s. The floor on speed avoids a division by zero. A missing animator,
// state or clip gives 0, which leaves BannerOut with just its one spare second.
float ClipLength(engine::Animator* a, const std::string& state) {
    if (!a || !a->runtimeAnimatorController) return 0;
    for (const auto& layer : a->runtimeAnimatorController->layers)
        if (const auto* s = layer.Find(state))
            return s->clip ? s->clip->length / std::max(0.01f, s->speed) : 0;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- analytics

void InGameUIController::FireTurnAnalytic(int player) {
    auto& q = player == 1 ? OPPONENT_TURN_ANALYTICS : PLAYER_TURN_ANALYTICS;
    // Reset ahead of the empty check, so the count of moves starts afresh each turn even when no
    // turn ids are left to send.
    Moves = 0;
    if (q.empty()) return;
    // Copied before the erase, which would otherwise leave a reference to a removed element.
    const std::string id = q.front();
    q.erase(q.begin());
    MatchAnalytics::Get().FireJustExtraAnalityc(id);
}

void InGameUIController::FireMoveAnalytic(int player) {
    auto& q = player == 1 ? OPPONENT_MOVE_ANALYTICS : PLAYER_MOVE_ANALYTICS;
    if (q.empty()) return;
    // Moves are counted only while ids remain. The moves numbered 0 and 1 each use up an id;
    // number 2 leaves its id at the front of the queue for a later move.
    const int m = Moves++;
    if (m == 2) return;  // the third move of a turn sends nothing
    const std::string id = q.front();
    q.erase(q.begin());
    MatchAnalytics::Get().FireJustExtraAnalityc(id);
}

Routine InGameUIController::BoardInfoSound() {
    PlaySound("open_popup");
    co_await engine::WaitForSeconds(0.5);
    PlaySound("close_popup");
}

// ---------------------------------------------------------------- turns and banners

void InGameUIController::PlayBanner(const std::string& state) {
    Log("banner:" + state);
    if (gameInfoData.boardInfoEvents && gameInfoData.boardInfoEvents->animatorA)
        gameInfoData.boardInfoEvents->animatorA->Play(state);
}

// Closes a banner after the given delay and makes sure the match goes on. The flag is shared with
// the banner's callback, so this routine can tell whether the clip has already done its part.
Routine InGameUIController::BannerOut(std::string stem, float after, std::shared_ptr<bool> fired,
                                      std::function<void()> onCallback) {
    if (after > 0) co_await engine::WaitForSeconds(after);
    PlayBanner(stem + "Out");
    // The banner's clip raises the callback; a clip that never does ends the wait anyway.
    const float limit = ClipLength(gameInfoData.boardInfoEvents ? gameInfoData.boardInfoEvents->animatorA
                                                                : nullptr,
                                   stem + "Out") +
                        1.f;
    // The wait lasts at most the clip's own length plus one second, so a clip of 1.5 s gets 2.5 s.
    // Without an animator the limit is one second.
    const double until = engine::Time::SinceStart() + limit;
    while (!*fired && engine::Time::SinceStart() < until) co_await engine::NextFrame();
    if (!*fired) {
        Trace::LogWarning("InGameUIController: the banner raised no callback; going on after " +
                          std::to_string(limit) + " s");
        // The callback must run before the flag is set: the one from TurnChangeStep returns at
        // once when it finds the flag true, and AfterBanner would then never start play.
        if (onCallback) onCallback();
        *fired = true;
    }
}

void InGameUIController::TurnFinished(int player, int lastPlayer, bool newRound) {
    // The arguments are captured by value, because a tutorial step may hold the turn change until
    // long after this call has returned.
    StartCoroutine(TurnFinishedWaitTutorial(
        [this, player, lastPlayer, newRound] { TurnChangeStep(player, lastPlayer, newRound); }));
}

Routine InGameUIController::TurnFinishedWaitTutorial(std::function<void()> action) {
    if (TutorialExecuteBeforeTurnAnimation && ExecuteNextTutorialPhase) {
        // Cleared before the step starts, so that the step is not repeated and can arm the flag
        // again itself. Without a waiting step the action runs straight away.
        TutorialExecuteBeforeTurnAnimation = false;
        ExecuteNextTutorialPhase();
        co_await WaitTutorialRelease();
    }
    action();
}

// The tutorial's step just started holds the match until it sets TutorialRefBool; the release
// is taken back for the next step.
Routine InGameUIController::WaitTutorialRelease() {
    if (!TutorialRefBool->value) co_await engine::WaitUntil([this] { return TutorialRefBool->value; });
    TutorialRefBool->value = false;
}

// Here p is the player whose turn begins and q the one whose turn ended. The banner, the time bars
// and the sounds run side by side as routines, and play resumes only through AfterBanner, once the
// banner has called back or timed out.
void InGameUIController::TurnChangeStep(int p, int q, bool newRound) {
    auto& info = informationData;
    // Every turn starts with a fresh last-seconds warning.
    info.lastTimeEnding = static_cast<float>(gc_->MaxTime());
    Show(info.timeEnding, false);
    // Past the last round no new turn is opened: the old bar drains, the -1 stops DrainAndFill
    // before it fills another, and the blocker stays on.
    if (gc_->Round() > GameController::ROUNDS) {
        SetBlocker(true);
        StartCoroutine(DrainAndFill(q, -1, false));
        return;
    }
    FireTurnAnalytic(p);
    SetInformationSaturation();
    const auto bp = gc_->BoostersPoints(), bm = gc_->BoostersPointsMax();
    Show(boostersData.leftButtonOverlay, p == 1 && bp[0] == bm[0]);
    StartCoroutine(BoardInfoSound());
    Show(gameInfoData.boardInfo, true);
    // Both the clip's event and the timeout in BannerOut can reach the callback below. The shared
    // flag lets the first one through and turns the second away, so play is not started twice for
    // one turn.
    auto fired = std::make_shared<bool>(false);
    auto after = [this, fired, newRound] {
        if (*fired) return;
        *fired = true;
        AfterBanner(newRound);
    };
    if (gameInfoData.boardInfoEvents) gameInfoData.boardInfoEvents->callback = after;
    auto* top = gameInfoData.boardInfoTopText;
    if (top) {
        top->UseStyle("normal");
        SetBannerText(top, Replace(TranslatableTexts::roundTextTemplate, "{round}",
                                   T("<ROUND>") + " " + std::to_string(gc_->Round())));
    }
    std::string bottom = Replace(TranslatableTexts::turnTextTemplate, "{turn}",
                                 T(p == 1 ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
    bottom = Replace(bottom, "{color}", HexColor(p == 1 ? utilsData.rightColor : utilsData.leftColor));
    SetBannerText(gameInfoData.boardInfoBotText, bottom);
    const std::string stem = p == 1 ? "ChangeRound" : "ChangeTurn";
    PlayBanner(stem + "In");
    StartCoroutine(BannerOut(stem, static_cast<float>(gc_->Host().InGameSettings().CHANGE_TURN_INFO_TIME),
                             fired, after));
    SetText(info.timeTurn, T(p == 1 ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
    // The final round overwrites the line set above with its own text and style. The normal style
    // is applied first on every turn, so gold does not carry over to another round.
    if (gc_->Round() == GameController::ROUNDS && top) {
        top->UseStyle("gold");
        SetBannerText(top, Replace(TranslatableTexts::roundTextTemplate, "{round}", T("<FINAL_ROUND>")));
    }
    AnimateTileSaturation(CurrentPlayer() == 1 ? 25.f : 100.f);
    RoundAnimation();
    // The blocker is lifted only when the new turn is the local player's, and then only after the
    // bar has filled.
    StartCoroutine(DrainAndFill(q, p, p == 0));
    slot_.Clear();  // an action handed over for the turn that ended never runs
}

// Empties the bar of player q and then fills that of player p. A q outside 0 and 1 drains nothing,
// and a negative p ends the routine after the drain.
Routine InGameUIController::DrainAndFill(int q, int p, bool releaseBlocker) {
    auto& info = informationData;
    const float full = info.timeFillSize.x, h = info.timeFillSize.y;
    engine::RectTransform* old = q >= 0 && q < 2 ? info.timeFill[q] : nullptr;
    const float w = old ? old->GetWidth() : 0;
    // Draining takes time in proportion to what is left, so the speed is constant: a bar at 50 of
    // 200 with a full time of 1 s empties in 0.25 s. A full width of zero gives no drain time
    // instead of a division by zero.
    const float d = full > 0 ? w / full * info.timeToTotalFill : 0;
    if (old) {
        if (d > 0)
            co_await Haldo::Utils::Animate(0, d, [old, w, h](float t) { old->SetSize({w * (1 - t), h}); });
        // Sets the exact end size, also when the drain was skipped because nothing was left.
        old->SetSize({0, h});
    }
    if (p < 0) co_return;
    engine::RectTransform* bar = info.timeFill[p];
    co_await Haldo::Utils::Animate(0, info.timeToTotalFill, [bar, full, h](float t) {
        if (bar) bar->SetSize({full * t, h});
    });
    if (releaseBlocker) SetBlocker(false);
}

void InGameUIController::AfterBanner(bool newRound) {
    Log("banner:callback");
    // The marks come back only with a new round; a turn change inside a round leaves them as they
    // are.
    if (newRound) RestoreTurns();
    // Play starts before the tutorial step, and unlike the other tutorial points this one does not
    // wait for a release.
    gc_->Play();
    if (TutorialExecuteAfterTurnAnimation && ExecuteNextTutorialPhase) {
        TutorialExecuteAfterTurnAnimation = false;
        ExecuteNextTutorialPhase();
    }
}

void InGameUIController::RestoreTurns() {
    for (std::size_t i = 0; i < informationData.leftTurns.size(); ++i) {
        // Held weakly because the mark may be gone by the time its delay has passed.
        engine::Weak<engine::Animator> a = informationData.leftTurns[i];
        StartCoroutine(Haldo::Utils::DoAfter(i * 0.05f, [a] {
            if (a) a->Play("Show");
        }));
    }
    for (std::size_t i = 0; i < informationData.rightTurns.size(); ++i) {
        engine::Weak<engine::Animator> a = informationData.rightTurns[i];
        // Marks appear 0.05 s apart, with the right side 0.1 s behind the left: two marks a side
        // show at 0 and 0.05 s, then at 0.1 and 0.15 s.
        StartCoroutine(Haldo::Utils::DoAfter(i * 0.05f + 0.1f, [a] {
            if (a) a->Play("Show");
        }));
    }
}

void InGameUIController::ActionsAnimation() {
    const int p = CurrentPlayer();
    const int a = gc_->ActionsLeft();
    auto& marks = p == 1 ? informationData.rightTurns : informationData.leftTurns;
    // Two actions left hide mark 0 and one action left hides mark 1; any other count changes
    // nothing.
    if (a == 1 || a == 2) {
        const std::size_t idx = static_cast<std::size_t>(2 - a);
        if (idx < marks.size() && marks[idx]) marks[idx]->Play("Hide");
    }
}

void InGameUIController::ExtraAction(Vector3 position) {
    Log("extra-move");
    if (informationData.extraTurn) {
        engine::RectTransform::Of(informationData.extraTurn)->SetPosition(position);
        // Switching the object off and on starts it afresh if it is still showing from an earlier
        // extra move.
        informationData.extraTurn->SetActive(false);
        informationData.extraTurn->SetActive(true);
        if (auto* a = informationData.extraTurn->GetComponent<engine::Animator>()) a->Play("Show");
    }
    const int p = CurrentPlayer();
    const int a = gc_->ActionsLeft();
    auto& marks = p == 1 ? informationData.rightTurns : informationData.leftTurns;
    // The reverse of ActionsAnimation: with two actions left mark 1 returns, with three left mark
    // 0 does. Larger counts have no mark to bring back.
    if (a == 2 || a == 3) {
        const std::size_t idx = static_cast<std::size_t>(3 - a);
        if (idx < marks.size() && marks[idx]) marks[idx]->Play("Show");
    }
}

void InGameUIController::RoundAnimation() {
    // Round points are lit on the local player's turn only. They are switched on and not off here,
    // so the points of earlier rounds stay lit.
    if (gc_->PlayerSide() == 1) return;
    const int r = gc_->Round();
    if (r >= 1 && r <= 5 && static_cast<std::size_t>(r - 1) < informationData.roundPoints.size())
        Show(informationData.roundPoints[static_cast<std::size_t>(r - 1)], true);
}

// ---------------------------------------------------------------- the opening fall

// Built outside the routines: a capturing lambda kept in a routine's frame is not safe
// with every compiler.
std::function<void()> InGameUIController::FlagSetter(std::shared_ptr<bool> flag) {
    return [flag] { *flag = true; };
}

// Runs the opening in strict order: the tiles fall, a tutorial step may hold the match, the first
// banner and time bar play, a booster may be unlocked, and only then does play begin. A
// single-player match skips the banner and the bar.
Routine InGameUIController::InitialFall() {
    auto& info = informationData;
    for (auto* bar : info.timeFill)
        if (bar) bar->SetSize({0, info.timeFillSize.y});
    co_await engine::WaitForSeconds(0.25);
    // Set before any fall starts, since the wait below ends when this count reaches zero; an empty
    // board skips the wait.
    animatingFalligTiles = static_cast<int>(boardData.tiles.size());
    for (auto& t : boardData.tiles)
        StartCoroutine(FallTile(utilsData.gravityDelayTiles * (t->x - t->lasty - 1), t.get()));
    if (animatingFalligTiles > 0) co_await engine::WaitUntil([this] { return animatingFalligTiles <= 0; });
    if (TutorialExecuteBeforeEverything && ExecuteNextTutorialPhase) {
        TutorialExecuteBeforeEverything = false;
        ExecuteNextTutorialPhase();
        co_await WaitTutorialRelease();
    }
    FireTurnAnalytic(gc_->PlayerSide() != 0 ? 1 : 0);
    if (!gc_->IsSinglePlayerMatch()) {
        auto running = std::make_shared<bool>(false);
        StartCoroutine(BoardInfoSound());
        Show(gameInfoData.boardInfo, true);
        PlayBanner("ChangeRoundIn");
        // The same setter goes to the banner's event and to BannerOut, so the flag turns true by
        // the clip or by the timeout, and the loop that ends this block cannot wait forever.
        std::function<void()> clear = FlagSetter(running);
        if (gameInfoData.boardInfoEvents) gameInfoData.boardInfoEvents->callback = clear;
        if (auto* top = gameInfoData.boardInfoTopText) {
            top->UseStyle("normal");
            SetBannerText(top, Replace(TranslatableTexts::roundTextTemplate, "{round}", T("<ROUND>") + " 1"));
        }
        const bool opponent = gc_->PlayerSide() != 0;
        std::string bottom = Replace(TranslatableTexts::turnTextTemplate, "{turn}",
                                     T(opponent ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
        bottom = Replace(bottom, "{color}", HexColor(opponent ? utilsData.rightColor : utilsData.leftColor));
        SetBannerText(gameInfoData.boardInfoBotText, bottom);
        StartCoroutine(BannerOut("ChangeRound",
                                 static_cast<float>(gc_->Host().InGameSettings().CHANGE_TURN_INFO_TIME),
                                 running, clear));
        co_await engine::WaitForSeconds(0.5);
        RestoreTurns();
        // The first round's point is lit here directly, whichever side opens, because
        // RoundAnimation is not used during the opening.
        if (!info.roundPoints.empty()) Show(info.roundPoints[0], true);
        engine::RectTransform* bar = info.timeFill[opponent ? 1 : 0];
        const float full = info.timeFillSize.x, h = info.timeFillSize.y;
        co_await Haldo::Utils::Animate(0, info.timeToTotalFill, [bar, full, h](float t) {
            if (bar) bar->SetSize({full * t, h});
        });
        while (!*running) co_await engine::NextFrame();
        Log("banner:callback");
    }
    // Match 3 unlocks the booster before play begins; the booster lesson keeps the flag.
    if (TutorialBoosterEnabled) co_await UnlockBooster();
    gc_->Play();
    if (TutorialExecuteAfterTurnAnimation && ExecuteNextTutorialPhase) {
        TutorialExecuteAfterTurnAnimation = false;
        ExecuteNextTutorialPhase();
    }
    // Input opens only if the local player has the first turn; for the other side the blocker
    // stays on.
    SetBlocker(gc_->PlayerSide() == 1);
}

// Built outside the routine: the callbacks capture, and a capturing lambda kept in a routine's
// frame is not safe with every compiler.
void InGameUIController::PlayUnlockBooster() {
    // Entry 1 is the locked slot and entry 0 the booster that replaces it. The slot is held
    // weakly, as it may be destroyed before the clip's events arrive.
    engine::Weak<engine::GameObject> locked = tutorialBooster[1];
    auto* events = locked ? locked->GetComponent<MatchAnimatorEvents>() : nullptr;
    auto* animator = locked ? locked->GetComponent<engine::Animator>() : nullptr;
    auto reveal = [this] {
        Show(tutorialBooster[0], true);
        for (auto* l : boostersData.texts)
            if (l) Show(l->gameObject(), true);
        Log("unlock-booster:shown");
    };
    // With no clip to raise the events the booster would never appear, so it is shown at once.
    if (!events || !animator) {
        Trace::LogWarning("InGameUIController: no locked booster slot to unlock; the booster shows at once");
        reveal();
        return;
    }
    Log("unlock-booster");
    // The clip's first event shows the booster, its second takes the slot away.
    events->callback = [this, reveal, locked, events] {
        reveal();
        // The callback replaces itself, so the next event runs the removal instead of a second
        // reveal.
        events->callback = [this, locked] {
            if (auto* go = locked.Get()) engine::Destroy(go);
            tutorialBooster[1] = nullptr;
        };
    };
    // Played only after the callback is in place, so the first event cannot be missed.
    animator->Play("UnlockBooster");
}

Routine InGameUIController::UnlockBooster() {
    PlayUnlockBooster();
    // Holds InitialFall for a fixed second before play begins, whether or not the clip has
    // finished.
    co_await engine::WaitForSeconds(1);
}
