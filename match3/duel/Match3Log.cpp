/*
 * Writes a match to a text file and reads such a file back to play the match again. The file holds
 * five set-up lines, then one line for each logged action with its fields separated by semicolons.
 * At match start the code takes one of three routes: a randomly set-up game, a replay file found
 * in the data folder, or a new log for the match as given. The file name, replay flag and loaded
 * actions are shared state, so Initialize has to run before Log, which appends to the file named
 * there.
 */
#include "match3/duel/Match3Log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>

#include "engine/Application.h"
#include "framework/FrameworkRandom.h"
#include "framework/Trace.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/GameController.h"
#include "match3/levels/SingleLevel.h"

namespace {

// Keeps empty fields, so field positions stay fixed: "a;;b" gives three parts and a trailing
// separator adds an empty last one. The result has at least one element, even for empty text.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// Strict parse: the whole text must be a number that fits an int. "-1" passes; "12x", " 12",
// "+12", empty text and overflowing values give nullopt.
std::optional<int> Int(const std::string& text) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return v;
}

// An enumeration field: the value's name or its number, within [lo, hi].
template <class E, std::size_t N>
std::optional<E> Enum(const std::string& text, const std::array<std::pair<const char*, E>, N>& names) {
    for (const auto& [name, value] : names)
        if (text == name) return value;
    // A number counts only if a listed value has it, so a stray number in the file cannot become
    // an enumerator outside the table.
    if (auto n = Int(text))
        for (const auto& [name, value] : names)
            if (static_cast<int>(value) == *n) return value;
    return std::nullopt;
}

// Writer and reader share these tables, NameOf going from value to name and Enum from name to
// value. Renaming an entry makes logs that hold the old name unreadable for that field.
constexpr std::array<std::pair<const char*, Board::Directions>, 5> kDirections{
    {{"Top", Board::Directions::Top},
     {"Bottom", Board::Directions::Bottom},
     {"Left", Board::Directions::Left},
     {"Right", Board::Directions::Right},
     {"None", Board::Directions::None}}};
constexpr std::array<std::pair<const char*, DuelHelper>, 3> kHelpers{
    {{"Shuffle", DuelHelper::Shuffle}, {"TennisBall", DuelHelper::TennisBall}, {"None", DuelHelper::None}}};
constexpr std::array<std::pair<const char*, Board::Transforms>, 7> kTransforms{
    {{"None", Board::Transforms::None},
     {"Horizontal4", Board::Transforms::Horizontal4},
     {"Vertical4", Board::Transforms::Vertical4},
     {"Horizontal5", Board::Transforms::Horizontal5},
     {"Vertical5", Board::Transforms::Vertical5},
     {"L212", Board::Transforms::L212},
     {"T32", Board::Transforms::T32}}};
constexpr std::array<std::pair<const char*, Board::Colores>, 7> kColours{
    {{"Rojo", Board::Colores::Rojo},
     {"Azul", Board::Colores::Azul},
     {"Verde", Board::Colores::Verde},
     {"Naranja", Board::Colores::Naranja},
     {"Rosa", Board::Colores::Rosa},
     {"Amarillo", Board::Colores::Amarillo},
     {"Cualquiera", Board::Colores::Cualquiera}}};

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the newline; a carriage return left by Windows line endings would
        // make the last field of a line fail to parse.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // A file that cannot be opened gives an empty list, which ReadLog then rejects for having
    // fewer than five lines.
    return lines;
}

void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    // Replaces existing content, so this suits the start of a file; later actions are appended by
    // Log. A failure goes to the trace and the caller is not told.
    std::ofstream out(file, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    if (!out) Trace::LogError("Match3Log: could not write " + file.string());
}

}  // namespace

// Returns what follows the prefix, as "Seed: 42" with "Seed: " gives 42. Only the length is
// checked here, not that the line really starts with the prefix; ReadLog does that beforehand.
template <class T>
std::optional<T> Match3Log::GetGamePlayParameter(const std::string& prefix, const std::string& line) {
    if (line.size() < prefix.size()) return std::nullopt;
    const std::string rest = line.substr(prefix.size());
    if constexpr (std::is_same_v<T, int>)
        return Int(rest);
    else
        return rest;
}
// The template's body lives in this source file, so other sources can link only against the types
// instantiated here. A further type needs its own line.
template std::optional<int> Match3Log::GetGamePlayParameter<int>(const std::string&, const std::string&);
template std::optional<std::string> Match3Log::GetGamePlayParameter<std::string>(const std::string&,
                                                                                 const std::string&);

void Match3Log::ResetStaticState() {
    isReplay_ = false;
    logActions_.clear();
    logFilesPath_.clear();
    logFileName_.clear();
    tilesLogFileName_.clear();
    single_level.clear();
    percentIndex = 0;
    fichaIndex = 13;
}

// Zero-padded fields running from year to second make names with the same prefix sort by time, and
// the dots avoid colons, which some file systems refuse in names. For example, 2024, 3, 5, 9, 7, 2
// gives "2024-03-05_09.07.02".
std::string Match3Log::TimeStamp(int year, int month, int day, int hour, int minute, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%03d-%02d-%02d_%02d.%02d.%02d", year, month, day, hour, minute, second);
    return buf;
}

std::string Match3Log::NowStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return TimeStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

std::optional<std::filesystem::path> Match3Log::FindReplay(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> found;
    // With the error code passed in, a missing or unreadable folder yields an empty iteration
    // instead of an exception, and so no replay.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(ReplaySufix) != std::string::npos) found.push_back(entry.path());
    if (found.empty()) return std::nullopt;
    // Directory order is unspecified; sorting makes the choice repeatable when several replay
    // files are present, the first by path being used.
    std::sort(found.begin(), found.end());
    return found.front();
}

namespace {

template <class E, std::size_t N>
std::string NameOf(E value, const std::array<std::pair<const char*, E>, N>& names) {
    for (const auto& [name, v] : names)
        if (v == value) return name;
    return std::to_string(static_cast<int>(value));
}

}  // namespace

// Builds the text that ParseAction reads, so field order must change in both together. A move by
// player 0 from cell (3, 4) to the right becomes "m;0;3;4;Right".
std::optional<std::string> Match3Log::ActionLine(const Action& a) {
    const std::string player = std::to_string(a.Player);
    const std::string cell = std::to_string(a.Tile.first) + ";" + std::to_string(a.Tile.second);
    switch (a.Type) {
        case Action::Types::Move:
            return "m;" + player + ";" + cell + ";" + NameOf(a.Direction, kDirections);
        case Action::Types::Booster:
            return "b;" + player + ";" + cell;
        case Action::Types::Helper:
            return "h;" + player + ";" + cell + ";" + NameOf(a.Helper, kHelpers);
        case Action::Types::Hack:
            // A hack line carries no player: its second field is the hack type as a number,
            // followed by booster, cell, transform and colour.
            return "k;" + std::to_string(static_cast<int>(a.Hack.Type)) + ";" + a.Hack.Booster + ";" +
                   std::to_string(a.Hack.Tile.first) + ";" + std::to_string(a.Hack.Tile.second) + ";" +
                   NameOf(a.Hack.Transform, kTransforms) + ";" + NameOf(a.Hack.Color, kColours);
        // Tile actions have no line in this format; the nullopt makes Log skip them.
        case Action::Types::Tile:
            break;
    }
    return std::nullopt;
}

void Match3Log::Log(const Action& action) {
    if (!Logging()) return;
    const std::optional<std::string> line = ActionLine(action);
    if (!line) return;
    // The file is opened and closed for each action, so lines already logged do not wait in a
    // buffer for the match to end.
    std::ofstream out(logFilesPath_ + logFileName_, std::ios::app);
    out << *line << '\n';
    if (!out) Trace::LogError("Match3Log: could not write " + logFilesPath_ + logFileName_);
}

// Gives nullopt for an unknown letter, too few fields or a field that does not parse. Extra fields
// at the end are ignored.
std::optional<Match3Log::Action> Match3Log::ParseAction(const std::string& line) {
    const std::vector<std::string> f = Split(line, ';');
    if (f.empty()) return std::nullopt;
    const std::string& letter = f[0];
    // Reads two neighbouring fields without a bounds check, so each branch must test the field
    // count before calling it.
    auto cell = [&](std::size_t at) -> std::optional<std::pair<int, int>> {
        auto x = Int(f[at]), y = Int(f[at + 1]);
        if (!x || !y) return std::nullopt;
        return std::make_pair(*x, *y);
    };
    if (letter == "m" && f.size() >= 5) {
        auto player = Int(f[1]);
        auto c = cell(2);
        auto dir = Enum(f[4], kDirections);
        if (!player || !c || !dir) return std::nullopt;
        return Action(Action::Types::Move, *player, c->first, c->second, *dir, DuelHelper::None, {}, "");
    }
    if (letter == "b" && f.size() >= 4) {
        auto player = Int(f[1]);
        auto c = cell(2);
        if (!player || !c) return std::nullopt;
        return Action(Action::Types::Booster, *player, c->first, c->second, Board::Directions::None,
                      DuelHelper::None, {}, "");
    }
    if (letter == "h" && f.size() >= 5) {
        auto player = Int(f[1]);
        auto c = cell(2);
        auto helper = Enum(f[4], kHelpers);
        if (!player || !c || !helper) return std::nullopt;
        return Action(Action::Types::Helper, *player, c->first, c->second, Board::Directions::None, *helper, {},
                      "");
    }
    if (letter == "k" && f.size() >= 7) {
        auto type = Int(f[1]);
        auto c = cell(3);
        auto transform = Enum(f[5], kTransforms);
        auto colour = Enum(f[6], kColours);
        if (!type || (*type != 0 && *type != 1) || !c || !transform || !colour) return std::nullopt;
        HackAction hack{static_cast<HackAction::Types>(*type), f[2], *c, *transform, *colour};
        // The cell travels inside the hack; the action's own player and cell are just the fillers
        // 0 and (-1, -1).
        return Action(Action::Types::Hack, 0, -1, -1, Board::Directions::None, DuelHelper::None, hack, "");
    }
    return std::nullopt;
}

// Checks the set-up completely before touching the action list, so on failure the caller's list is
// unchanged and the reason is in error, if given. Action lines are treated more leniently: a bad
// one is skipped and the rest still load.
std::optional<Match3Log::SetUp> Match3Log::ReadLog(const std::vector<std::string>& lines,
                                                   std::vector<Action>& actions, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<SetUp> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (lines.size() < 5) return fail("a log has five set-up lines, this one " + std::to_string(lines.size()));
    const std::array<const char*, 5> prefixes{"Seed: ", "Player: ", "PlayerRank: ", "SinglePlayerLevel: ",
                                              "Boosters: "};
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        if (lines[i].rfind(prefixes[i], 0) != 0) return fail("line " + std::to_string(i + 1) + " is not \"" +
                                                              std::string(prefixes[i]) + "...\"");
    SetUp s;
    auto seed = GetGamePlayParameter<int>(prefixes[0], lines[0]);
    auto player = GetGamePlayParameter<int>(prefixes[1], lines[1]);
    auto rank = GetGamePlayParameter<int>(prefixes[2], lines[2]);
    if (!seed || !player || !rank) return fail("the seed, player and rank lines need whole numbers");
    if (*player != 0 && *player != 1) return fail("the starting player is 0 or 1");
    s.seed = *seed;
    s.player = *player;
    s.rank = *rank;
    // Dereferencing is fine because the prefix check above guarantees the length. The level text
    // is taken as it stands and parsed only in InitializeGamePlay.
    s.level = *GetGamePlayParameter<std::string>(prefixes[3], lines[3]);
    // The dash is the separator, so a booster name containing one would split into too many parts
    // and the log would be rejected.
    const std::vector<std::string> names = Split(*GetGamePlayParameter<std::string>(prefixes[4], lines[4]), '-');
    if (names.size() != 2 || !Boosters::ByName(names[0], false) || !Boosters::ByName(names[1], false))
        return fail("the boosters line needs two known booster names");
    s.boosters = {names[0], names[1]};
    actions.clear();
    for (std::size_t i = 5; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i], ';');
        if (f.size() >= 2 && f[1] == "1") continue;  // the opponent's actions replay by themselves
        // A line that starts with a known letter but does not parse gets a warning with its number
        // counted from 1; other unparsable lines are dropped silently.
        if (auto a = ParseAction(lines[i]))
            actions.push_back(*a);
        else if (!f.empty() && (f[0] == "m" || f[0] == "b" || f[0] == "h" || f[0] == "k"))
            Trace::LogWarning("Match3Log: line " + std::to_string(i + 1) + " skipped: '" + lines[i] + "'");
    }
    return s;
}

// The order and the exact prefixes, including the space after the colon, must match the list in
// ReadLog, or the logs written here could not be read back.
std::vector<std::string> Match3Log::SetUpLines(const SetUp& s) {
    return {"Seed: " + std::to_string(s.seed), "Player: " + std::to_string(s.player),
            "PlayerRank: " + std::to_string(s.rank), "SinglePlayerLevel: " + s.level,
            "Boosters: " + s.boosters[0] + "-" + s.boosters[1]};
}

std::string Match3Log::RandomLevelText() {
    // The remainder wraps the index: one equal to the table's size picks entry 0. The same holds
    // for the ficha lookup below.
    const int percent = percents[static_cast<std::size_t>(percentIndex) % percents.size()];
    const std::string ficha = fichas[static_cast<std::size_t>(fichaIndex) % fichas.size()];
    return "1i;1p;1g;7w;7h;6c;50a;" + std::to_string(percent) + "s;(5" + ficha + ")fn;()fc";
}

void Match3Log::Initialize(int seed, int player, int playerRank, const std::string& singlePlayerLevel,
                           const std::array<BoosterBase*, 2>& boosters, bool random) {
    // The trailing slash is needed because file names are simply appended to this string.
    logFilesPath_ = engine::Application::PersistentDataPath().string() + "/";
    SetUp s{seed, player, playerRank, singlePlayerLevel,
            {boosters[0] ? boosters[0]->Name() : "", boosters[1] ? boosters[1]->Name() : ""}};
    // A random game takes precedence over a replay file and ignores the set-up passed in; it makes
    // its own and logs that.
    if (random) {
        RandomGamePlay();
        return;
    }
    if (auto replay = FindReplay(engine::Application::PersistentDataPath())) {
        logFileName_ = replay->filename().string();
        isReplay_ = true;
        InitializeReplay(s);
        return;
    }
    InitializeLog(s);
}

// Writes only the set-up lines; the actions follow one by one through Log.
void Match3Log::InitializeLog(const SetUp& s) {
    logFileName_ = std::string(Prefix) + NowStamp() + ".txt";
    WriteLines(logFilesPath_ + logFileName_, SetUpLines(s));
}

// If the file cannot be read, replay mode is switched off and a new log is started from the
// fallback set-up. The controller is not touched then, so the match goes on with the settings it
// already has.
void Match3Log::InitializeReplay(const SetUp& fallback) {
    std::string why;
    std::vector<Action> actions;
    auto s = ReadLog(ReadLines(logFilesPath_ + logFileName_), actions, &why);
    if (!s) {
        Trace::LogError("Match3Log: " + logFileName_ + " cannot be replayed (" + why + "); a new log is written");
        isReplay_ = false;
        InitializeLog(fallback);
        return;
    }
    if (GameController* gc = GameController::i())
        InitializeGamePlay(*gc, s->seed, s->player, s->rank, s->level, s->boosters);
    // The actions are stored even without a controller; in that case only the set-up step is
    // skipped.
    logActions_ = std::move(actions);
}

void Match3Log::RandomGamePlay() {
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // Going through the unsigned type keeps the low 32 bits of the clock count, which change
    // fastest, so successive runs get different seeds.
    const int seed = static_cast<int>(static_cast<std::uint32_t>(ticks));
    const std::string level = RandomLevelText();
    single_level = level;
    Trace::LogError("Player Rank: 9");
    Trace::Log("Level: " + level);
    const auto& all = Boosters::All();
    const std::array<std::string, 2> names{all[static_cast<std::size_t>(FrameworkRandom::Range(0, 6))]->Name(),
                                           all[static_cast<std::size_t>(FrameworkRandom::Range(0, 6))]->Name()};
    if (GameController* gc = GameController::i()) InitializeGamePlay(*gc, seed, 0, 9, level, names);
    // Logs the values actually used, so the file describes this game and not the set-up given to
    // Initialize.
    InitializeLog({seed, 0, 9, level, names});
    tilesLogFileName_ = std::string(TilePrefix) + NowStamp() + ".txt";
    WriteLines(logFilesPath_ + tilesLogFileName_,
               {"Percent: " + std::to_string(percents[static_cast<std::size_t>(percentIndex)]),
                "Ficha: " + std::string(fichas[static_cast<std::size_t>(fichaIndex)])});
    if (fichaIndex >= static_cast<int>(fichas.size())) fichaIndex = 0;
    if (percentIndex >= static_cast<int>(percents.size())) percentIndex = 0;
}

// Puts a set-up into the controller and starts the match; replays and random games both end here.
// Seed, rank, boosters, starting player and mode are set first, because the last step starts the
// single-player or multiplayer game.
void Match3Log::InitializeGamePlay(GameController& gc, int seed, int initialPlayer, int playerRank,
                                   const std::string& level, const std::array<std::string, 2>& names) {
    gc.SetSeed(seed);
    if (Profile* p = ProfileServices::Get().Profile_()) p->CurrentRank(playerRank);
    gc.boosters = {Boosters::ByName(names[0], true), Boosters::ByName(names[1], true)};
    GameData& game = gc.currentGame;
    const std::string local = gc.Host().LocalUserId();
    // Index 0 means the local user wherever that user stands in the players array. With the local
    // user in players[1] and initialPlayer 1, the turn goes to the id in players[0].
    const bool firstIsLocal = game.players[0].UserId() == local;
    const std::string& other = firstIsLocal ? game.players[1].UserId() : game.players[0].UserId();
    gc.player = initialPlayer;
    game.data.player = initialPlayer != 0 ? other : local;
    // The literal text "null" marks a multiplayer match; any other level text, even an empty one,
    // selects single-player mode.
    gc.host_.SetGameMode(level != "null");
    if (level == "null") {
        gc.InitializeMultiPlayer(seed);
        return;
    }
    std::string why;
    std::optional<SingleLevel> parsed = SingleLevel::Deserialize(level, &why);
    if (!parsed) {
        Trace::LogError("Match3Log: the level text does not parse (" + why + "); the default level is played");
        // A level that does not parse still starts a game, with the default level but the same
        // seed, boosters and starting player.
        parsed = SingleLevel::Default();
    }
    gc.InitializeSinglePlayer(*parsed, seed);
}
