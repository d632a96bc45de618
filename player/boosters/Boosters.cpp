/*
 * Keeps the fixed set of boosters and the process-wide hooks that give them numbers and behaviour.
 * A booster's cost and rank are read through Settings on each call, so they follow whatever the
 * installed source returns at that moment. Use and Reset look up their hook by the booster's Name,
 * which makes that string the key shared with SetEffect. Hooks are copied under one mutex and
 * called after it is released.
 */
#include <algorithm>
#include <map>
#include <mutex>

#include "framework/FrameworkRandom.h"
#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "player/boosters/BoosterBase.h"

namespace {
// The mutex guards both the settings source and the effects map.
struct State {
    std::mutex mutex;
    std::function<const Booster_RCSettings*()> settings;
    std::map<std::string, std::pair<Boosters::UseEffect, Boosters::ResetEffect>> effects;
};
// Built on first call, so hooks can be installed even during another file's static initialisation.
State& S() {
    static State s;
    return s;
}
// Settings returns this by reference, so it has to live as long as the program.
const Booster_RCSettings kZero{};

}  // namespace

// The order is part of the contract: it decides rank ties in RandomByRank, and callers may index
// into it.
const std::array<BoosterBase*, 6>& Boosters::All() {
    static LataDeComida lata;
    static Aspirador aspirador;
    static KingDog kingDog;
    static Frisbee frisbee;
    static Ovni ovni;
    static AgujeroNegro agujero;
    static const std::array<BoosterBase*, 6> all{&lata,    &aspirador, &kingDog,
                                                 &frisbee, &ovni,      &agujero};
    return all;
}

BoosterBase* Boosters::ByName(const std::string& name, bool reset) {
    for (BoosterBase* b : All()) {
        if (b->Name() != name) continue;
        if (reset) b->Reset();
        return b;
    }
    return nullptr;
}

// With ranks 1, 1, 3, 5, 7, 9 and maxRank 3 the pool holds three boosters and Range is asked for
// (0, 3). The indexing relies on Range leaving out its upper bound.
BoosterBase* Boosters::RandomByRank(int maxRank) {
    std::vector<BoosterBase*> pool;
    for (BoosterBase* b : All())
        if (b->BotRank() <= maxRank) pool.push_back(b);
    if (pool.empty()) {
        BoosterBase* lowest = All()[0];
        // The strict comparison keeps the earlier booster on a tie.
        for (BoosterBase* b : All())
            if (b->BotRank() < lowest->BotRank()) lowest = b;
        return lowest;
    }
    return pool[static_cast<std::size_t>(FrameworkRandom::Range(0, static_cast<int>(pool.size())))];
}

void Boosters::SetSettingsSource(std::function<const Booster_RCSettings*()> source) {
    std::lock_guard lock(S().mutex);
    S().settings = std::move(source);
}

// The source runs outside the lock because the mutex is not recursive: a source that called back
// into SetSettingsSource would otherwise deadlock. The returned reference points at the source's
// own object, which must outlive its use by the caller.
const Booster_RCSettings& Boosters::Settings() {
    std::function<const Booster_RCSettings*()> source;
    {
        std::lock_guard lock(S().mutex);
        source = S().settings;
    }
    const Booster_RCSettings* s = source ? source() : nullptr;
    return s ? *s : kZero;
}

// Replaces both hooks for the name, so registering again without a reset drops the earlier one.
void Boosters::SetEffect(const std::string& name, UseEffect use, ResetEffect reset) {
    std::lock_guard lock(S().mutex);
    S().effects[name] = {std::move(use), std::move(reset)};
}

void Boosters::ClearEffects() {
    std::lock_guard lock(S().mutex);
    S().effects.clear();
}

bool Boosters::SkipIndex(int index, const std::vector<int>& skipIndex) {
    return std::find(skipIndex.begin(), skipIndex.end(), index) != skipIndex.end();
}

// The effect is copied out first, so it may itself call SetEffect or ClearEffects. Once started,
// the effect is responsible for invoking the callback. An entry registered with an empty use
// function takes the error path too.
void BoosterBase::Use(int x, int y, Boosters::Callback callback) {
    Boosters::UseEffect use;
    {
        std::lock_guard lock(S().mutex);
        auto it = S().effects.find(Name());
        if (it != S().effects.end()) use = it->second.first;
    }
    if (use) {
        use(*this, x, y, std::move(callback));
        return;
    }
    Trace::LogError("Boosters: no effect registered for " + Name());
    if (callback) callback({});
}

// Unlike Use, a missing hook is silently ignored here, since a reset is optional.
void BoosterBase::Reset() {
    Boosters::ResetEffect reset;
    {
        std::lock_guard lock(S().mutex);
        auto it = S().effects.find(Name());
        if (it != S().effects.end()) reset = it->second.second;
    }
    if (reset) reset(*this);
}

int LataDeComida::TilesNeeded() const {
    return Boosters::Settings().POINTS_LATA_DE_COMIDA;
}
int LataDeComida::BotRank() const {
    return Boosters::Settings().BOT_RANK_LATA_DE_COMIDA;
}
int Aspirador::TilesNeeded() const {
    return Boosters::Settings().POINTS_ASPIRADOR;
}
int Aspirador::BotRank() const {
    return Boosters::Settings().BOT_RANK_ASPIRADOR;
}
int KingDog::TilesNeeded() const {
    return Boosters::Settings().POINTS_KING_DOG;
}
int KingDog::BotRank() const {
    return Boosters::Settings().BOT_RANK_KING_DOG;
}
int Frisbee::TilesNeeded() const {
    return Boosters::Settings().POINTS_FRISBEE;
}
int Frisbee::BotRank() const {
    return Boosters::Settings().BOT_RANK_FRISBEE;
}
int Ovni::TilesNeeded() const {
    return Boosters::Settings().POINTS_OVNI;
}
int Ovni::BotRank() const {
    return Boosters::Settings().BOT_RANK_OVNI;
}
int AgujeroNegro::TilesNeeded() const {
    return Boosters::Settings().POINTS_AGUJERO_NEGRO;
}
int AgujeroNegro::BotRank() const {
    return Boosters::Settings().BOT_RANK_AGUJERO_NEGRO;
}
