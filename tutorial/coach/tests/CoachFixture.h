#pragma once

// The match screen of MatchFixture with the coach's overlays built on it: the in-game settings
// give a highlight 5 s and a coach page 1 s unless a test sets others before StartMatch.

#include <gtest/gtest.h>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/RectTransform.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/tests/MatchFixture.h"
#include "tutorial/coach/CoachDialog.h"
#include "tutorial/coach/HighlightMove.h"

class CoachFixture : public MatchFixture {
  protected:
    static constexpr float kFrame = 1.f / 60;

    void SetUp() override {
        MatchFixture::SetUp();
        host.inGame.HIGHLIGHT.WaitTime = 5;
        host.inGame.COACHDIALOG.WaitTime = 1;
    }
    void TearDown() override {
        for (engine::Component* c : {static_cast<engine::Component*>(HighlightMove::instance),
                                     static_cast<engine::Component*>(CoachDialog::instance)})
            if (c) engine::DestroyImmediate(c->gameObject()->Root());
        MatchFixture::TearDown();
    }
    // The match set up and quiet, then the two overlays on it.
    void StartMatch() {
        BuildMatch(MakeGame("coach-overlays", "me", "cpu", "me", true), false);
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        highlight = HighlightMove::Build(*ui);
        dialog = CoachDialog::Build(*ui);
        ASSERT_NE(highlight, nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    static std::string State(const engine::Animator* a) {
        return a ? a->GetCurrentAnimatorStateInfo(0).name : "";
    }
    // World rect of an object: x, y (bottom left), width, height.
    static engine::Rect WorldRect(const engine::GameObject* go) {
        engine::Vector3 c[4];
        engine::RectTransform::Of(const_cast<engine::GameObject*>(go))->GetWorldCorners(c);
        return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
    }
    // The centre of a tile's view on the screen.
    engine::Vector2 TileCentre(int x, int y) {
        Tile* t = ui->GetTile(x, y);
        const engine::Rect r = WorldRect(t->rectTransform->gameObject());
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    HighlightMove* highlight = nullptr;
    CoachDialog* dialog = nullptr;
};
