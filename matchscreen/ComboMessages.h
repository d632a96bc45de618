#pragma once

// Praise after an action: counts the points the current player scores during
// the action and shows the message with the highest threshold reached (a
// uniform pick among messages sharing it, from a generator seeded with the
// match seed).
//
//   ComboMessages::Init();     // turn change
//   ComboMessages::Set();      // every time points are added
//   co_await ComboMessages::Show();

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/board/MatchGenerator.h"

class ComboMessages : public engine::ComponentT<ComboMessages> {
  public:
    struct Message {
        std::string name;
        engine::SimpleAnimation* animation = nullptr;
        int points = 0;
    };
    static inline ComboMessages* instance = nullptr;
    std::vector<Message> messages;
    int lastPoints = 0;
    int acumulatedPoints = 0;
    MatchGenerator rng{0};

    // Where the points and the settings come from (the match screen sets them).
    std::function<int()> currentPoints;
    std::function<int()> seed;
    std::function<ComboMessagesData()> settings;
    // The names shown, in order (tests and the state dump).
    std::vector<std::string> shown;

    ComboMessagesData data() const { return settings ? settings() : ComboMessagesData{}; }

    // Seeds the generator and reads the thresholds; the screen calls it once
    // the match is set up.
    void Setup();
    static void Init();
    static void Set();
    static engine::Routine Show();

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
    void DumpState(nlohmann::json& out) const override;
};
