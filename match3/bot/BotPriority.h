#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The computer opponent's strategies, tried in priority order.
enum class BotStrategy {
    CreateTransform,
    ExploteTransform,
    ExploteAction,
    TennisBallInTransform,
    ShuffleToAccessTransform,
    Booster,
    NormalMatchBotColor,
    FailMatch,
    NormalMatch,
};

const char* BotStrategyName(BotStrategy s);
std::optional<BotStrategy> BotStrategyFromName(std::string_view name);

// The strategy table: priority number -> strategy and its percent chance per level.
struct BotPriorityTable {
    struct Row {
        BotStrategy strategy = BotStrategy::NormalMatch;
        std::vector<int> percents;  // one per level column
    };
    std::map<int, Row> rows;
    int levels = 0;  // number of percent columns
    int StartPriority = 0;
    int FinalPriority = 0;

    // The table built into the game (levels 0 to 9).
    static BotPriorityTable BuiltIn();

    // Reads a "PRIORITY_CONFIG" text: L; an unused integer; then rows of
    // priority;strategy;L percentages. The row count is the field count after
    // the header divided by L + 2, rounded down (a trailing partial row is left
    // out). Anything else malformed (bad number, L <= 0, unknown strategy, a
    // repeated priority, no complete row) rejects the whole text: nothing is
    // returned and `error` says why.
    static std::optional<BotPriorityTable> Parse(std::string_view text, std::string* error);
};
