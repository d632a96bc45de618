/*
 * Turns level text into SingleLevel values. Deserialize reads number-and-letter components
 * separated by ";" plus bracketed groups for goals and combined tiles, while DeserializeOld reads
 * a flat form without groups, which Tutorial uses for its boards. Both start from Default(), so a
 * component that is absent keeps its default, and both end in CheckSize, once the board size and
 * the goals are known together. Keys are found by substring and then cut out, and what remains has
 * to be a whole number. A failed read returns no level and puts a reason in the error string if
 * the caller gave one.
 */
#include "match3/levels/SingleLevel.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Returns a view into the caller's text, which must outlive it. The casts are needed because
// isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // Text of blanks alone ends up empty.
    return s;
}

// A decimal integer with optional sign and surrounding blanks.
std::optional<int> ParseInt(std::string_view s) {
    s = Trim(s);
    // from_chars accepts a minus sign but not a plus, so the plus is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text and fit an int: "12a" stops early and an overflow sets
    // ec, and both give no value.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Keeps empty pieces: "a;;b" gives three, a trailing separator gives an empty last one, and empty
// text gives one empty piece. Callers have to expect them.
std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find(sep, start);
        out.emplace_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// Searches from the start after each cut, so matches formed by joining the two sides go too:
// taking "ab" out of "aabb" leaves nothing.
void RemoveAll(std::string& s, std::string_view what) {
    // An empty pattern is found at position 0 forever, so the loop below would not end.
    if (what.empty()) return;
    std::size_t pos;
    while ((pos = s.find(what)) != std::string::npos) s.erase(pos, what.size());
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Returns false so that a check can fail in one return statement; the functions that return an
// optional call it and then return nullopt themselves.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Checks limits that depend on more than one component, so it must run after the last of them is
// read.
bool CheckSize(const SingleLevel& l, std::string* error) {
    auto inRange = [](int v) { return v >= SingleLevel::kMinSize && v <= SingleLevel::kMaxSize; };
    if (!inRange(l.boardWidth) || !inRange(l.boardHeight))
        return Fail(error, "board size " + std::to_string(l.boardWidth) + "x" +
                               std::to_string(l.boardHeight) + " is outside " +
                               std::to_string(SingleLevel::kMinSize) + ".." +
                               std::to_string(SingleLevel::kMaxSize));
    // Pina and Llave goals need the larger minimum in both directions, though a smaller board is
    // fine for other goals.
    for (const auto& goal : l.fichasNecesarias) {
        const bool jail = goal.fichaEspecial == Board::Espciales::Pina ||
                          goal.fichaEspecial == Board::Espciales::Llave;
        if (jail &&
            (l.boardWidth < SingleLevel::kMinJailSize || l.boardHeight < SingleLevel::kMinJailSize))
            return Fail(error, "a jail or key goal needs a board of at least " +
                                   std::to_string(SingleLevel::kMinJailSize) + "x" +
                                   std::to_string(SingleLevel::kMinJailSize));
    }
    // Zero moves pass; only a negative budget is refused.
    if (l.maxActions < 0) return Fail(error, "component 'a': negative move budget");
    return true;
}

}  // namespace

// Built on the first call and shared afterwards. N_7 stands for any colour, which is also what a
// goal gets when it names none.
const std::vector<std::pair<std::string, Board::Colores>>& SingleLevel::KeyToColor() {
    static const std::vector<std::pair<std::string, Board::Colores>> t{
        {"N_1", Board::Colores::Azul},      {"N_2", Board::Colores::Rojo},
        {"N_3", Board::Colores::Amarillo},  {"N_4", Board::Colores::Naranja},
        {"N_5", Board::Colores::Verde},     {"N_6", Board::Colores::Rosa},
        {"N_7", Board::Colores::Cualquiera}};
    return t;
}

// Used for the combined-tile part of a goal and for the entries of an "fc" group.
const std::vector<std::pair<std::string, Board::Transforms>>& SingleLevel::KeyToTransform() {
    static const std::vector<std::pair<std::string, Board::Transforms>> t{
        {"C_1", Board::Transforms::Horizontal4},
        {"C_2", Board::Transforms::Vertical4},
        {"C_3", Board::Transforms::L212},
        {"C_4", Board::Transforms::T32},
        {"C_5", Board::Transforms::Horizontal5}};
    return t;
}

// S_6 and S_7 are the two that make CheckSize ask for a larger board.
const std::vector<std::pair<std::string, Board::Espciales>>& SingleLevel::KeyToAction() {
    static const std::vector<std::pair<std::string, Board::Espciales>> t{
        {"S_1", Board::Espciales::Sol},       {"S_2", Board::Espciales::Hielo},
        {"S_3", Board::Espciales::Caja},      {"S_4", Board::Espciales::PelotaBasquet},
        {"S_5", Board::Espciales::Salchicha}, {"S_6", Board::Espciales::Pina},
        {"S_7", Board::Espciales::Llave}};
    return t;
}

// Reads a group such as "(3N_1,C_2;5S_2)" into goals. In the first entry N_1 sets the colour Azul
// and C_2 the form Vertical4; cutting both and the comma out of "3N_1,C_2" leaves the count 3.
std::optional<std::vector<Board::FichaNecesaria>> SingleLevel::DeserializeFichasNecesarias(
    std::string_view group, std::string* error) {
    // The keys in the tables are upper case, so lower-case input matches as well.
    std::string text = Upper(group);
    RemoveAll(text, "(");
    RemoveAll(text, ")");
    std::vector<Board::FichaNecesaria> goals;
    for (const std::string& entry : Split(text, ';')) {
        // Lets "()" give an empty goal list and allows a trailing ";".
        if (Trim(entry).empty()) continue;
        Board::FichaNecesaria goal{};
        goal.color = Board::Colores::Cualquiera;
        goal.fichaCombinada = Board::Transforms::None;
        goal.fichaEspecial = Board::Espciales::None;
        // The count is whatever is left of the entry once commas and known keys are gone, so the
        // number can stand before or after its keys. An unknown key stays in it and makes the
        // number invalid.
        std::string count = entry;
        RemoveAll(count, ",");
        for (const std::string& part : Split(entry, ',')) {
            for (const auto& [key, code] : KeyToColor())
                if (part.find(key) != std::string::npos) goal.color = code, RemoveAll(count, key);
            for (const auto& [key, code] : KeyToTransform())
                if (part.find(key) != std::string::npos)
                    goal.fichaCombinada = code, RemoveAll(count, key);
            for (const auto& [key, code] : KeyToAction())
                if (part.find(key) != std::string::npos)
                    goal.fichaEspecial = code, RemoveAll(count, key);
        }
        const auto n = ParseInt(count);
        // One bad entry rejects the whole group, including the goals already read.
        if (!n) {
            if (error) *error = "component 'fn': goal " + Quote(entry) + " has no valid count";
            return std::nullopt;
        }
        goal.cantidadNecesaria = *n;
        goals.push_back(goal);
    }
    return goals;
}

// Reads "(2C_1;3C_4)" as two Horizontal4 and three T32. Unlike a goal, an entry without a known
// key is passed over without an error.
std::optional<std::vector<std::pair<Board::Transforms, int>>>
SingleLevel::DeserializeFichasCombinadas(std::string_view group, std::string* error) {
    std::string text = Upper(group);
    RemoveAll(text, "(");
    RemoveAll(text, ")");
    std::vector<std::pair<Board::Transforms, int>> forms;
    for (const std::string& entry : Split(text, ';')) {
        for (const auto& [key, code] : KeyToTransform()) {
            if (entry.find(key) == std::string::npos) continue;
            std::string rest = entry;
            // Only this key is cut out, so an entry naming two forms, such as "2C_1C_2", still
            // holds "C_2" and fails as a number.
            RemoveAll(rest, key);
            const auto n = ParseInt(rest);
            if (!n) {
                if (error) *error = "component 'fc': entry " + Quote(entry) + " has no valid count";
                return std::nullopt;
            }
            forms.emplace_back(code, *n);
        }
    }
    return forms;
}

// Collects key and value pairs first and applies them afterwards. For "7w;(5S_2)fn;()fc" the
// groups give fn with "(5S_2)" and fc with "()", and what is left, "7w;", gives w with "7".
std::optional<SingleLevel> SingleLevel::Deserialize(std::string_view input, std::string* error) {
    SingleLevel level = Default();
    std::string text(input);
    std::vector<std::pair<std::string, std::string>> pairs;

    // Groups first: "(...)" followed by its key up to the next ";".
    while (text.find('(') != std::string::npos) {
        const std::size_t open = text.find('(');
        const std::size_t close = text.find(')');
        // Also refuses a ")" that comes before the first "(".
        if (close == std::string::npos || close < open) {
            Fail(error, "group at " + Quote(text.substr(open, 16)) + " is not closed");
            return std::nullopt;
        }
        const std::string group = text.substr(open, close - open + 1);
        // Searched from behind the bracket, because the group itself may contain ";".
        const std::size_t semi = text.find(';', close + 1);
        const std::string key = text.substr(
            close + 1, semi == std::string::npos ? std::string::npos : semi - close - 1);
        // Cuts the group with its key and separator, so the next pass finds the next group and the
        // loop ends. Identical copies of the same text go with it and are recorded once.
        RemoveAll(text, group + key + (semi == std::string::npos ? "" : ";"));
        pairs.emplace_back(key, group);
    }
    // Looked for in this order, and the first one found decides; they are lower case only. A
    // component with none of them, such as the empty piece after a trailing ";", is ignored.
    static constexpr const char* kPlainKeys[] = {"i", "p", "g", "w", "h", "c", "a", "s"};
    for (const std::string& component : Split(text, ';')) {
        for (const char* key : kPlainKeys) {
            if (component.find(key) == std::string::npos) continue;
            std::string value = component;
            RemoveAll(value, key);
            pairs.emplace_back(key, value);
            break;
        }
    }

    // Pairs are applied in order, so a repeated key overwrites the earlier value; a second goal
    // group replaces the first list rather than adding to it.
    for (const auto& [key, value] : pairs) {
        if (key == "fn") {
            auto goals = DeserializeFichasNecesarias(value, error);
            if (!goals) return std::nullopt;
            level.fichasNecesarias = std::move(*goals);
            continue;
        }
        if (key == "fc") {
            auto forms = DeserializeFichasCombinadas(value, error);
            if (!forms) return std::nullopt;
            level.fichasCombinadas = std::move(*forms);
            continue;
        }
        // The plain keys share the number parsing below and differ only in the field they write
        // to.
        int* field = nullptr;
        if (key == "i")
            field = &level.id;
        else if (key == "p")
            field = &level.position;
        else if (key == "g")
            field = &level.page;
        else if (key == "w")
            field = &level.boardWidth;
        else if (key == "h")
            field = &level.boardHeight;
        else if (key == "c")
            field = &level.numberOfColors;
        else if (key == "a")
            field = &level.maxActions;
        else if (key == "s")
            field = &level.porcentajeEspeciales;
        if (field == nullptr) continue;  // a group with another key
        // A key without a number, such as "w" alone, leaves an empty value and is refused here.
        const auto n = ParseInt(value);
        if (!n) {
            Fail(error, "component '" + key + "': " + Quote(value) + " is not a number");
            return std::nullopt;
        }
        *field = *n;
    }
    // Only now are width, height and goals final, whatever order the text gave them in.
    if (!CheckSize(level, error)) return std::nullopt;
    return level;
}

// Reads text such as "7w;7h;20a;10N_1", where a colour key with a number is a goal. Stricter than
// Deserialize: a component without a known key is an error, so empty text or a trailing ";" fails.
std::optional<SingleLevel> SingleLevel::DeserializeOld(std::string_view input, std::string* error) {
    SingleLevel level = Default();
    for (const std::string& component : Split(input, ';')) {
        int* field = nullptr;
        std::string key;
        if (component.find('w') != std::string::npos)
            field = &level.boardWidth, key = "w";
        else if (component.find('h') != std::string::npos)
            field = &level.boardHeight, key = "h";
        else if (component.find('c') != std::string::npos)
            field = &level.numberOfColors, key = "c";
        else if (component.find('a') != std::string::npos)
            field = &level.maxActions, key = "a";
        // Set only when no plain letter matched, so from here on either field or colour is set.
        std::optional<Board::Colores> colour;
        if (field == nullptr) {
            for (const auto& [k, code] : KeyToColor()) {
                if (component.find(k) != std::string::npos) {
                    colour = code, key = k;
                    break;
                }
            }
            if (!colour) {
                Fail(error, "component " + Quote(component) + " names no known key");
                return std::nullopt;
            }
        }
        std::string value = component;
        RemoveAll(value, key);
        const auto n = ParseInt(value);
        if (!n) {
            Fail(error, "component '" + key + "': " + Quote(value) + " is not a number");
            return std::nullopt;
        }
        if (field) {
            *field = *n;
            // Skips the goal code below, where colour is read without a check and is empty for a
            // plain field.
            continue;
        }
        // A repeated colour adds to the goal it already has: "5N_1" followed by "3N_1" comes to 8.
        auto it = std::find_if(level.fichasNecesarias.begin(), level.fichasNecesarias.end(),
                               [&](const Board::FichaNecesaria& g) { return g.color == *colour; });
        if (it != level.fichasNecesarias.end()) {
            // The builtin stores the sum and reports whether it overflowed. A wrapped total does
            // not get out, because the level is dropped on this path.
            if (__builtin_add_overflow(it->cantidadNecesaria, *n, &it->cantidadNecesaria)) {
                Fail(error, "component '" + key + "': goal total is out of range");
                return std::nullopt;
            }
        } else {
            // A goal in this form has a colour only, so the form and special parts are set to
            // None.
            Board::FichaNecesaria goal{};
            goal.cantidadNecesaria = *n;
            goal.color = *colour;
            goal.fichaCombinada = Board::Transforms::None;
            goal.fichaEspecial = Board::Espciales::None;
            level.fichasNecesarias.push_back(goal);
        }
    }
    if (!CheckSize(level, error)) return std::nullopt;
    return level;
}

// Steps 0, 1 and 3 take the first, second and third text. The caller gets a playable level object
// in any case: text that cannot be read gives the default one, with the step number and reason in
// error.
SingleLevel SingleLevel::Tutorial(int step, const std::string& level1, const std::string& level2,
                                  const std::string& level3, std::string* error) {
    const std::string* text = step == 0   ? &level1
                              : step == 1 ? &level2
                              : step == 3 ? &level3
                                          : nullptr;
    // Step 2 and steps outside the three have no text and get the default level without an error.
    if (text == nullptr) return Default();
    // Collected apart from error, so the caller's string is left as it was when the text is read.
    std::string why;
    auto level = DeserializeOld(*text, &why);
    if (!level) {
        if (error) *error = "tutorial board of step " + std::to_string(step) + ": " + why;
        return Default();
    }
    return *level;
}
