/*
 * Turns the points gained during an action into one praise message. Setup reads the thresholds and
 * seeds the generator, Init takes the current score as the starting point, Set adds what was
 * gained since the last call, and Show spends the total on one message. The static methods work on
 * `instance` and do nothing while it is null.
 */
#include "matchscreen/ComboMessages.h"

void ComboMessages::Setup() {
    instance = this;
    rng = MatchGenerator(seed ? seed() : 0);
    const ComboMessagesData d = data();
    for (auto& m : messages) {
        if (m.name == "Boom") m.points = d.Boom;
        else if (m.name == "Excelent") m.points = d.Excelent;
        else if (m.name == "Fresh") m.points = d.Fresh;
        else if (m.name == "OMG") m.points = d.OMG;
        else if (m.name == "Super") m.points = d.Super;
        else if (m.name == "Wow") m.points = d.Wow;
        else if (m.name == "Yeah") m.points = d.Yeah;
    }
    Init();
}

void ComboMessages::Init() {
    if (!instance) return;
    instance->acumulatedPoints = 0;
    instance->lastPoints = instance->currentPoints ? instance->currentPoints() : 0;
}

void ComboMessages::Set() {
    if (!instance) return;
    const int now = instance->currentPoints ? instance->currentPoints() : 0;
    const int gain = now - instance->lastPoints;
    instance->lastPoints = now;
    instance->acumulatedPoints += gain;
}

engine::Routine ComboMessages::Show() {
    ComboMessages* self = instance;
    if (!self) co_return;
    // With thresholds 10, 20 and 20 and a total of 25, best becomes 20 and two messages compete. A
    // total of 5 leaves best at 0, which only a message with threshold 0 matches.
    int best = 0;
    for (const auto& m : self->messages)
        if (m.points <= self->acumulatedPoints && m.points > best) best = m.points;
    std::vector<const Message*> candidates;
    for (const auto& m : self->messages)
        if (m.points == best) candidates.push_back(&m);
    // Cleared before the first wait, so points added while the message plays count towards the
    // next one.
    self->acumulatedPoints = 0;
    if (candidates.empty()) {
        co_await engine::NextFrame();
        co_return;
    }
    const Message* pick = candidates[static_cast<std::size_t>(
        self->rng.NextInt(0, static_cast<int>(candidates.size())))];
    self->shown.push_back(pick->name);
    if (pick->animation) {
        pick->animation->gameObject()->SetActive(true);
        pick->animation->Play("ComboMessage");
    }
    co_await engine::WaitForSeconds(0.75);
}

void ComboMessages::DumpState(nlohmann::json& out) const {
    out["acumulatedPoints"] = acumulatedPoints;
    out["shown"] = shown;
}
