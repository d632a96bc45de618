#pragma once

// The match log: a text record of a match's set-up and actions in the
// persistent-data folder, its step-by-step replay and a random test level.
// The game never starts it: until Initialize has written a new log, Log records
// nothing and NextMove does nothing, so no file is written and IsReplay stays
// false; the file formats are those of the developer tools. Once a new log is
// written, Log appends each action's line to it (a replay writes nothing).
//
//   Match3Log::Log(Match3Log::Action(Match3Log::Action::Types::Move, 0, 3, 4, Board::Directions::Right,
//                                    DuelHelper::None, {}, ""));
//   Match3Log::Initialize(seed, 0, rank, "", {booster0, booster1}, false);   // developer tools only
//
// Log file "log_<stamp>.txt": "Seed: N", "Player: 0|1", "PlayerRank: N",
// "SinglePlayerLevel: <level text>" ("null": a duel), "Boosters: <name>-<name>",
// then one action per line ("m;player;x;y;direction", "b;player;x;y",
// "h;player;x;y;helper", "k;type;booster;x;y;transform;colour").

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match3/board/Board.h"
#include "match3/duel/DuelEvents.h"

class BoosterBase;
class GameController;

class Match3Log {
  public:
    static constexpr const char* Prefix = "log_";
    static constexpr const char* TilePrefix = "tiles_";
    static constexpr const char* ReplaySufix = "_replay";
    static constexpr bool BotCanMove = true;

    struct HackAction {
        enum class Types { Booster = 0, Tile = 1 };
        Types Type = Types::Booster;
        std::string Booster;
        std::pair<int, int> Tile{-1, -1};
        Board::Transforms Transform = Board::Transforms::None;
        Board::Colores Color = Board::Colores::Rojo;
        bool operator==(const HackAction&) const = default;
    };

    class Action {
      public:
        enum class Types { Move = 0, Booster = 1, Helper = 2, Hack = 3, Tile = 4 };
        Action(Types type, int player, int x, int y, Board::Directions direction, DuelHelper helper,
               HackAction hack, std::string extra)
            : Type(type), Player(player), Tile(x, y), Direction(direction), Helper(helper),
              Hack(std::move(hack)), Extra(std::move(extra)) {}
        const Types Type;
        const int Player;
        const std::pair<int, int> Tile;
        const Board::Directions Direction;
        const DuelHelper Helper;
        const HackAction Hack;
        const std::string Extra;
    };

    // What a log's first five lines set up.
    struct SetUp {
        int seed = 0, player = 0, rank = 0;
        std::string level;
        std::array<std::string, 2> boosters;
    };

    // Sets the facility up for a match: a random test game, a replay of a file
    // whose name holds "_replay", or a new log. Nothing in the game calls it.
    static void Initialize(int seed, int player, int playerRank, const std::string& singlePlayerLevel,
                           const std::array<BoosterBase*, 2>& boosters, bool random);
    static bool IsReplay() { return isReplay_; }
    // Every action passes here; recorded only in a log that Initialize started.
    static void Log(const Action& action);
    // Whether Log writes: a new log was started (not a replay).
    static bool Logging() { return !logFileName_.empty() && !isReplay_; }
    // The action's line in a log file; none for a kind without a letter (Tile).
    static std::optional<std::string> ActionLine(const Action& action);
    // The replay's next step; the facility is idle, so nothing happens.
    static bool NextMove() { return true; }
    // `line` without its first prefix-length characters (the prefix is not compared).
    template <class T>
    static std::optional<T> GetGamePlayParameter(const std::string& prefix, const std::string& line);

    // The pieces, for the developer tools and tests.
    static std::string TimeStamp(int year, int month, int day, int hour, int minute, int second);
    static std::string NowStamp();
    // The first entry of the folder (in name order) whose file name holds "_replay".
    static std::optional<std::filesystem::path> FindReplay(const std::filesystem::path& folder);
    // Reads a log: nullopt (with `error`) when the five set-up lines are not well formed.
    // Action lines of player 1, unknown letters and malformed lines are not queued.
    static std::optional<SetUp> ReadLog(const std::vector<std::string>& lines, std::vector<Action>& actions,
                                        std::string* error);
    static std::optional<Action> ParseAction(const std::string& line);
    static std::vector<std::string> SetUpLines(const SetUp& s);
    // The random test level's text for the current table entries.
    static std::string RandomLevelText();
    // Sets the current duel controller up from a log's values.
    static void InitializeGamePlay(GameController& gc, int seed, int initialPlayer, int playerRank,
                                   const std::string& level, const std::array<std::string, 2>& names);

    static const std::vector<Action>& LogActions() { return logActions_; }
    static const std::string& LogFileName() { return logFileName_; }
    static const std::string& TilesLogFileName() { return tilesLogFileName_; }
    static inline std::string single_level;
    static inline int percentIndex = 0;
    static inline int fichaIndex = 13;
    static constexpr std::array<int, 7> percents{100, 150, 200, 250, 300, 350, 400};
    static constexpr std::array<const char*, 19> fichas{"N_1", "N_2", "N_3", "N_4", "N_5", "N_6", "N_7",
                                                        "C_1", "C_2", "C_3", "C_4", "C_5", "S_1", "S_2",
                                                        "S_3", "S_4", "S_5", "S_6", "S_7"};
    static void ResetStaticState();

  private:
    static void InitializeLog(const SetUp& s);
    static void InitializeReplay(const SetUp& fallback);
    static void RandomGamePlay();

    static inline bool isReplay_ = false;
    static inline std::vector<Action> logActions_;
    static inline std::string logFilesPath_, logFileName_, tilesLogFileName_;
};

extern template std::optional<int> Match3Log::GetGamePlayParameter<int>(const std::string&, const std::string&);
extern template std::optional<std::string> Match3Log::GetGamePlayParameter<std::string>(const std::string&,
                                                                                        const std::string&);
