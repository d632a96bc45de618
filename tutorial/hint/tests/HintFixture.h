#pragma once

// A match screen on the headless engine with the hint built over it (tutorial/hint/Hint.h).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Time.h"
#include "matchscreen/tests/MatchFixture.h"
#include "tutorial/hint/Hint.h"

class HintFixture : public MatchFixture {
  protected:
    void SetUp() override {
        MatchFixture::SetUp();
        InGameUIController::TutorialPermitMoves.clear();
        host.inGame.HINT.WaitTime = 0.2f;
        host.inGame.HINT.AnimationTimes = 2;
    }
    void TearDown() override {
        DestroyHint();
        InGameUIController::TutorialPermitMoves.clear();
        MatchFixture::TearDown();
    }
    void DestroyHint() {
        if (hint) engine::DestroyImmediate(hint->gameObject());
        hint = nullptr;
    }
    // A tutorial match at `step` (rank 1), or an ordinary one (rank 3).
    void Tutorial(int step) {
        host.rank = 1;
        host.currencies["Tutorial"] = step;
    }
    // The match and its hint; the opening fall runs with the frames.
    void StartWithHint(const std::string& id, bool withBot = false, const std::string& starter = "me") {
        BuildMatch(MakeGame(id, "me", "cpu", starter, true), withBot);
        hint = Hint::Build(*ui);
    }
    std::string State() const { return hint->animator->GetCurrentAnimatorStateInfo(0).name; }
    // Seconds into the state the hand's animator plays.
    float StateTime() const {
        const auto info = hint->animator->GetCurrentAnimatorStateInfo(0);
        return info.normalizedTime * info.length;
    }
    // A cell's centre in world terms (screen pixels, y up).
    engine::Vector2 CellCentre(int x, int y) {
        Tile* t = ui->GetTile(x, y);
        const auto p = t->rectTransform->TransformPoint(
            {t->rectTransform->GetWidth() / 2, -t->rectTransform->GetHeight() / 2, 0});
        return {p.x, p.y};
    }
    engine::Vector2 HandTip() const {
        const auto p = hint->hand->position();
        return {p.x, p.y};
    }
    static float Distance(engine::Vector2 a, engine::Vector2 b) {
        return std::hypot(a.x - b.x, a.y - b.y);
    }

    Hint* hint = nullptr;
};
