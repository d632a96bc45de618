#pragma once

// The kinds of tutorial phase: each shows one overlay when it executes. The first
// three belong to the match screen's queue (TutorialDriver), the last two to the
// booster pop-up's lesson.
//
//   CoachDialogPhase          the coach's bubble with its pages; end action once it has closed
//   HintPhase                 the hand on a swap; end action at once, right after the hand shows
//   HighlightMovePhase        the highlighted area; end action when the highlight hides
//   BoostersCoachDialogPhase  the pop-up's coach bubble; end action once it has closed
//   BoostersScreenPhase       the pop-up's hand; end action at once

#include <string>
#include <vector>

#include "engine/Math.h"
#include "match3/board/Board.h"
#include "tutorial/TutorialPhase.h"

class CoachDialogPhase : public TutorialPhase {
  public:
    explicit CoachDialogPhase(std::vector<std::string> texts) : texts(std::move(texts)) {}
    void Execute() override;
    const char* Kind() const override { return "CoachDialogPhase"; }
    std::vector<std::string> texts;  // already translated
};

class HintPhase : public TutorialPhase {
  public:
    HintPhase(Board::Cell from, Board::Cell to, std::string text, bool obligatory, bool mask)
        : from(from), to(to), text(std::move(text)), obligatory(obligatory), mask(mask) {}
    void Execute() override;
    const char* Kind() const override { return "HintPhase"; }
    Board::Cell from, to;
    std::string text;
    bool obligatory, mask;
};

class HighlightMovePhase : public TutorialPhase {
  public:
    HighlightMovePhase(Board::Cell from, Board::Cell to, std::string text, bool permanent,
                       bool blockInput, bool highlightBoosterBar)
        : from(from), to(to), text(std::move(text)), permanent(permanent), blockInput(blockInput),
          highlightBoosterBar(highlightBoosterBar) {}
    void Execute() override;
    const char* Kind() const override { return "HighlightMovePhase"; }
    Board::Cell from, to;
    std::string text;
    bool permanent, blockInput, highlightBoosterBar;
};

class BoostersCoachDialogPhase : public TutorialPhase {
  public:
    explicit BoostersCoachDialogPhase(std::vector<std::string> texts) : texts(std::move(texts)) {}
    void Execute() override;
    const char* Kind() const override { return "BoostersCoachDialogPhase"; }
    std::vector<std::string> texts;
};

class BoostersScreenPhase : public TutorialPhase {
  public:
    BoostersScreenPhase(engine::Vector2 position, std::string text, bool obligatory)
        : position(position), text(std::move(text)), obligatory(obligatory) {}
    void Execute() override;
    const char* Kind() const override { return "BoostersScreenPhase"; }
    engine::Vector2 position;
    std::string text;
    bool obligatory;
};
