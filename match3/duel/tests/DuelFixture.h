/*
 * Sets up and drives matches without a display, for the tests and the benchmark. InstallBoosters
 * comes first, then a Device is built and started with a record from MakeGame; swaps found by
 * FirstValidSwap are played through its screen. For two devices, Wire turns one side's record into
 * what the other would read and Deliver hands it over as an event. The booster settings and the
 * trace sink are shared by the whole process, not held per device.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Trace.h"
#include "match3/records/OnlineEvents.h"

#include "match3/board/StandaloneBoardController.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/HeadlessDriver.h"

// One device of a match: its profile and session, its headless screen, the
// records it sends and its controller.
struct Device {
    LocalDuelHost host;
    HeadlessMatchScreen screen;
    RecordingSink sink;
    // Declared last so that it is destroyed first: the controller is built on host, screen and
    // sink, which must outlive it.
    std::unique_ptr<GameController> gc;

    // The user id is set before the controller is built on the host, and the screen is attached
    // only once there is a controller to attach.
    explicit Device(const std::string& userId) {
        host.userId = userId;
        gc = std::make_unique<GameController>(host, screen, &sink);
        screen.Attach(*gc);
    }
    void Start(const GameData& game) {
        gc->Activate();
        gc->Initialize(game);
    }
    Board& board() { return gc->GetBoard(); }
};

inline Booster_RCSettings& TestBoosterSettings() {
    // Built on the first call and kept for the whole process, so the pointer handed to Boosters
    // stays valid. The reference is not const: a change made by one test is seen by the next.
    static Booster_RCSettings s = [] {
        Booster_RCSettings b;
        b.POINTS_LATA_DE_COMIDA = 6;
        b.POINTS_ASPIRADOR = 6;
        b.POINTS_KING_DOG = 8;
        b.POINTS_FRISBEE = 8;
        b.POINTS_OVNI = 8;
        b.POINTS_AGUJERO_NEGRO = 10;
        b.KING_DOG_RADIUS = 2;
        b.LATA_DE_COMIDA_RADIUS = 2;
        b.OVNI_RADIUS = 4;
        b.BOT_RANK_LATA_DE_COMIDA = 1;
        b.BOT_RANK_ASPIRADOR = 1;
        b.BOT_RANK_KING_DOG = 3;
        b.BOT_RANK_FRISBEE = 5;
        b.BOT_RANK_OVNI = 7;
        b.BOT_RANK_AGUJERO_NEGRO = 9;
        return b;
    }();
    return s;
}

inline void InstallBoosters() {
    Boosters::SetSettingsSource([] { return &TestBoosterSettings(); });
    RegisterModelBoosterEffects();
}

// Each id doubles as the player's name. `starter` should be one of the two ids, since it becomes
// the record's current player.
inline GameData MakeGame(const std::string& id, const std::string& first, const std::string& second,
                         const std::string& starter, bool againstBot,
                         const std::string& boosterFirst = "Aspirador",
                         const std::string& boosterSecond = "Frisbee") {
    GameData g;
    g.id = id;
    g.players[0] = VelmorUser(first, first);
    g.players[1] = VelmorUser(second, second);
    g.players[0].SetBoosterID(boosterFirst);
    g.players[1].SetBoosterID(boosterSecond);
    g.players[0].SetLevel(3);
    g.players[1].SetLevel(3);
    g.data.player = starter;
    g.data.turnTime = 20;
    g.data.isAgainstBot = againstBot;
    return g;
}

// The first swap (x, then y, then direction) that the board plays as valid,
// probed on a copy that draws from a generator of its own.
inline bool FirstValidSwap(const Board& board, int* x, int* y, Board::Directions* d) {
    // Refills during a probe draw from this generator, seeded with 1, so searching does not
    // advance the match's own random sequence.
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    constexpr Board::Directions dirs[] = {Board::Directions::Top, Board::Directions::Bottom,
                                          Board::Directions::Left, Board::Directions::Right};
    for (int px = 0; px < board.width; ++px)
        for (int py = 0; py < board.height; ++py)
            for (Board::Directions pd : dirs) {
                const int r = probe.Move(px, py, pd);
                // Move changes the probe even when the swap is valid, so the state is restored
                // after every try, before the result is looked at. When nothing is valid the
                // outputs are left unwritten.
                probe.CopyStateFrom(board);
                if (r == Board::VALID) {
                    *x = px, *y = py, *d = pd;
                    return true;
                }
            }
    return false;
}

// The board with colours 0 and 2 exchanged, as the other device sees it.
inline std::vector<int> Exchanged(const std::vector<int>& values) {
    std::vector<int> out = values;
    // One chained choice per value keeps a 2 that became 0 from being turned back: 0, 1, 2, 3
    // becomes 2, 1, 0, 3.
    for (int& v : out) v = v == 0 ? 2 : v == 2 ? 0 : v;
    return out;
}

// The record as the other device reads it: written to its database form, the
// event map handed back as an array, `edit` applied to that array, then read.
inline GameData Wire(const GameData& game, const std::function<void(nlohmann::json&)>& edit = {}) {
    nlohmann::json data = nlohmann::json::parse(game.data.GetSerializedData().dump());
    nlohmann::json events = nlohmann::json::array();
    // The map's keys are the decimal indices "0", "1" and so on. Walking them by number keeps
    // event 10 after event 9, where text order would put it after event 1.
    for (std::size_t i = 0; i < data["events"].size(); ++i)
        events.push_back(data["events"][std::to_string(i)]);
    if (edit) edit(events);
    data["events"] = events;
    std::string error;
    auto read = MatchData::Read(data, &error);
    // A failed read is reported without stopping the test, and the caller gets the original record
    // back unchanged.
    EXPECT_TRUE(read) << error;
    GameData out = game;
    if (read) out.data = std::move(*read);
    return out;
}

// The "GC:" lines Trace writes while it lives.
struct GcLog {
    std::vector<std::string> lines;
    // The sink captures this object's address, so a GcLog must stay where it was built; the
    // destructor replaces the sink before the lines go away.
    GcLog() {
        Trace::SetDeviceLogSink([this](std::string_view l) {
            if (l.find("GC:") != std::string_view::npos) lines.emplace_back(l);
        });
        Trace::SetEcho(true);
    }
    ~GcLog() {
        Trace::SetEcho(false);
        Trace::SetDeviceLogSink({});
    }
    // Counts matching lines, not occurrences: a line holding `part` twice adds one.
    int Count(std::string_view part) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(part) != std::string::npos;
        }));
    }
};

// A failed assertion returns from this helper only; the calling test carries on.
inline void PlayFirstValidSwap(Device& d) {
    int x, y;
    Board::Directions dir;
    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
    ASSERT_EQ(d.screen.Move(x, y, dir), Board::VALID);
}

// The event names no receiver, so the target device is activated before it is fired.
inline void Deliver(const GameData& record, Device& to) {
    to.gc->Activate();
    GEvent_OnMatchDataUpdated update;
    update.currentGame = record;
    update.FireEvent();
}
