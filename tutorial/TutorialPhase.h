#pragma once

// One step of a tutorial script: an overlay to show (a coach bubble, a hand, a
// highlighted area), what runs when the overlay is done (`endAction`) and what
// runs when the step reaches the head of its queue (`flagAction`, which arms
// the match screen's hook where the step will show). The setters return the
// step itself, so a script builds one in a single chained expression:
//
//   queue.push_back(Make<HintPhase>(from, to, "", true, false)
//                       .SetEndAction(next).SetFlagAction(armAfterTurn).Share());

#include <functional>
#include <memory>
#include <string>

class TutorialPhase : public std::enable_shared_from_this<TutorialPhase> {
  public:
    using Action = std::function<void()>;
    static constexpr const char* NO_ANALYTIC = "NONE";

    virtual ~TutorialPhase() = default;

    TutorialPhase& SetEndAction(Action action) {
        endAction = std::move(action);
        return *this;
    }
    TutorialPhase& SetFlagAction(Action action) {
        flagAction = std::move(action);
        return *this;
    }
    TutorialPhase& SetAnalytic(std::string id) {
        analytic = std::move(id);
        return *this;
    }
    // The step as a queue entry (it must have been made with std::make_shared).
    std::shared_ptr<TutorialPhase> Share() { return shared_from_this(); }

    // Arms the step's hook, when it has one.
    void SetFlag() {
        if (flagAction) flagAction();
    }
    // Fires the step's analytics id (none for "NONE"); every kind calls this first.
    virtual void Execute();

    // The kind's name, for the state dump and the tests ("CoachDialogPhase", ...).
    virtual const char* Kind() const { return "TutorialPhase"; }

    Action endAction;
    Action flagAction;
    std::string analytic = NO_ANALYTIC;
};
