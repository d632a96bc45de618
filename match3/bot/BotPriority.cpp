/*
 * Turns strategy names and a semicolon-separated text into the priority table that the opponent's
 * walk follows, or supplies a built-in table. One name list serves both directions of the name
 * lookup and also fixes the order of the built-in rows. Parsing splits the text into trimmed
 * views, checks the header, then fills one row at a time, so the views hold good only while the
 * caller's text lives. The finished table owns its data, and a failure at any step discards
 * whatever was filled so far.
 */
#include "match3/bot/BotPriority.h"

#include <array>
#include <charconv>
#include <climits>

namespace {

// Position matters as well as content: BuiltIn numbers its priorities from this order, so moving
// an entry changes which strategy is tried first.
constexpr std::array<std::pair<BotStrategy, const char*>, 9> kNames{{
    {BotStrategy::CreateTransform, "CreateTransform"},
    {BotStrategy::ExploteTransform, "ExploteTransform"},
    {BotStrategy::ExploteAction, "ExploteAction"},
    {BotStrategy::TennisBallInTransform, "TennisBallInTransform"},
    {BotStrategy::ShuffleToAccessTransform, "ShuffleToAccessTransform"},
    {BotStrategy::Booster, "Booster"},
    {BotStrategy::NormalMatchBotColor, "NormalMatchBotColor"},
    {BotStrategy::FailMatch, "FailMatch"},
    {BotStrategy::NormalMatch, "NormalMatch"},
}};

std::string_view Trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The number must fill the whole trimmed field: " 12 " gives 12, while "12x", "+5", an empty field
// or a value outside the int range gives nullopt.
std::optional<int> ParseInt(std::string_view s) {
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

const char* BotStrategyName(BotStrategy s) {
    for (const auto& [k, n] : kNames)
        if (k == s) return n;
    return "";
}

std::optional<BotStrategy> BotStrategyFromName(std::string_view name) {
    for (const auto& [k, n] : kNames)
        if (name == n) return k;
    return std::nullopt;
}

BotPriorityTable BotPriorityTable::BuiltIn() {
    BotPriorityTable t;
    t.levels = 10;
    // Indexed by level from 0. The leading 0 shuts a strategy out at level 0, which is why
    // FailMatch and NormalMatch get their own first value below.
    const std::vector<int> common{0, 50, 50, 50, 50, 100, 100, 100, 100, 100};
    int priority = 1;
    for (const auto& [strategy, name] : kNames) {
        (void)name;
        Row row{strategy, common};
        if (strategy == BotStrategy::FailMatch) row.percents[0] = 50;
        if (strategy == BotStrategy::NormalMatch) row.percents[0] = 100;
        t.rows[priority++] = std::move(row);
    }
    t.StartPriority = 1;
    // Must equal the number of entries in kNames, since the loop numbers rows from 1 without gaps.
    t.FinalPriority = 9;
    return t;
}

std::optional<BotPriorityTable> BotPriorityTable::Parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<BotPriorityTable> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(';', start);
        // Empty fields between two separators are kept, so later fields don't shift into the wrong
        // column.
        fields.push_back(
            Trim(text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // One trailing ";" is tolerated.
    if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    if (fields.size() < 2) return fail("fewer than two header fields");
    const auto levels = ParseInt(fields[0]);
    if (!levels || *levels <= 0)
        return fail("level count '" + std::string(fields[0]) + "' is not a positive number");
    if (!ParseInt(fields[1]))
        return fail("second field '" + std::string(fields[1]) + "' is not a number");
    // Widened before adding 2, so a huge level count can't overflow int.
    const std::size_t rowSize = static_cast<std::size_t>(*levels) + 2;
    // With 2 levels a row takes 4 fields; 7 fields leave a body of 5, giving one row and one
    // ignored field.
    const std::size_t body = fields.size() - 2;
    // The row count is rounded down: a trailing partial row is left out.
    if (body / rowSize == 0) return fail("no complete strategy row");

    BotPriorityTable t;
    t.levels = *levels;
    // Starting at the opposite extremes lets the first row set both bounds; the check above
    // guarantees there is one.
    t.StartPriority = INT_MAX;
    t.FinalPriority = INT_MIN;
    for (std::size_t r = 0; r < body / rowSize; ++r) {
        // With 2 levels, row 1 starts at field 2 + 1 * 4 = 6.
        const std::size_t base = 2 + r * rowSize;
        const auto priority = ParseInt(fields[base]);
        if (!priority)
            return fail("row " + std::to_string(r + 1) + ": priority '" +
                        std::string(fields[base]) + "' is not a number");
        const auto strategy = BotStrategyFromName(fields[base + 1]);
        if (!strategy)
            return fail("row " + std::to_string(r + 1) + ": unknown strategy '" +
                        std::string(fields[base + 1]) + "'");
        if (t.rows.count(*priority))
            return fail("priority " + std::to_string(*priority) + " is repeated");
        Row row{*strategy, {}};
        for (int l = 0; l < *levels; ++l) {
            const auto pct = ParseInt(fields[base + 2 + static_cast<std::size_t>(l)]);
            if (!pct)
                return fail("row " + std::to_string(r + 1) + ": percentage '" +
                            std::string(fields[base + 2 + static_cast<std::size_t>(l)]) +
                            "' is not a number");
            row.percents.push_back(*pct);
        }
        t.rows[*priority] = std::move(row);
        if (*priority < t.StartPriority) t.StartPriority = *priority;
        if (*priority > t.FinalPriority) t.FinalPriority = *priority;
    }
    return t;
}
