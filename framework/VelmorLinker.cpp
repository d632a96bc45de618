/*
 * Builds module entries, packs their update time into one integer and converts them to and from
 * JSON. The constructors funnel into a single one that fills the fields and stamps the current
 * time. Reading starts from a default entry and overwrites just the fields that are present, so
 * partial settings still load. The packed time is stored in JSON as it is, and PackLocal and
 * UpdatedAt have to stay exact inverses in their layout for saved values to keep their meaning.
 */
#include "framework/VelmorLinker.h"

namespace {

constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 since 0001-01-01
// The low 62 bits hold the tick count of 100 ns each; the two bits above are left for flags.
constexpr std::uint64_t kTicksMask = 0x3FFF'FFFF'FFFF'FFFFull;
// The top bit lies outside kTicksMask, so setting it does not disturb the ticks.
constexpr std::uint64_t kLocalKind = 0x8000'0000'0000'0000ull;

std::vector<VelmorScriptingSymbol> One(std::string symbol) {
    return {VelmorScriptingSymbol(std::move(symbol))};
}

}  // namespace

// One second after the Unix epoch gives 10,000,000 ticks, plus the offset 621,355,968,010,000,000,
// and then the top bit is set. The stored value is therefore negative when read as a signed
// number, and parts of a tick are cut off.
std::int64_t VelmorLinker::PackLocal(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ticks =
        duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(when.time_since_epoch())
            .count() +
        kUnixEpochTicks;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ticks) & kTicksMask) | kLocalKind);
}

std::chrono::system_clock::time_point VelmorLinker::UpdatedAt() const {
    using namespace std::chrono;
    // The mask must come off before the subtraction, or the flag bit would count as time. The
    // example from PackLocal comes back as 10,000,000 ticks, one second.
    auto ticks = static_cast<std::int64_t>(static_cast<std::uint64_t>(updatedAt) & kTicksMask) -
                 kUnixEpochTicks;
    return system_clock::time_point(duration_cast<system_clock::duration>(
        duration<std::int64_t, std::ratio<1, 10'000'000>>(ticks)));
}

void VelmorLinker::SetUpdatedAt(std::chrono::system_clock::time_point when) {
    updatedAt = PackLocal(when);
}

// Differs from the next overload only in the order of the last two parameters. Both wrap the
// single symbol in a list and set no warnings.
VelmorLinker::VelmorLinker(std::string name, bool isActive, bool isRequired,
                           std::string scriptingsymbol, bool needsInit,
                           std::vector<std::string> dependencies)
    : VelmorLinker(std::move(name), isActive, isRequired, One(std::move(scriptingsymbol)), false,
                   std::move(dependencies), needsInit) {}

VelmorLinker::VelmorLinker(std::string name, bool isActive, bool isRequired,
                           std::string scriptingsymbol, std::vector<std::string> dependencies,
                           bool needsInit)
    : VelmorLinker(std::move(name), isActive, isRequired, One(std::move(scriptingsymbol)), false,
                   std::move(dependencies), needsInit) {}

VelmorLinker::VelmorLinker(std::string name, bool isActive, bool isRequired,
                           std::string scriptingsymbol, bool hasWarnings,
                           std::vector<std::string> dependencies, bool needsInit)
    : VelmorLinker(std::move(name), isActive, isRequired, One(std::move(scriptingsymbol)),
                   hasWarnings, std::move(dependencies), needsInit) {}

VelmorLinker::VelmorLinker(std::string name, bool isActive, bool isRequired,
                           std::vector<VelmorScriptingSymbol> scriptingsymbols,
                           std::vector<std::string> dependencies, bool needsInit)
    : VelmorLinker(std::move(name), isActive, isRequired, std::move(scriptingsymbols), false,
                   std::move(dependencies), needsInit) {}

// The other overloads end here, so a new field needs its initial value in this one place.
VelmorLinker::VelmorLinker(std::string name, bool isActive, bool isRequired,
                           std::vector<VelmorScriptingSymbol> scriptingsymbols, bool hasWarnings,
                           std::vector<std::string> dependencies, bool needsInit)
    : needsInitialization(needsInit),
      required(isRequired),
      velmorName(std::move(name)),
      active(isActive),
      updatedAt(PackLocal(std::chrono::system_clock::now())),
      outdated(false),
      _scriptingSymbols(std::move(scriptingsymbols)),
      _hasWarnings(hasWarnings),
      _dependencies(std::move(dependencies)) {}

void to_json(nlohmann::ordered_json& j, const VelmorScriptingSymbol& s) {
    j = nlohmann::ordered_json{{"_symbol", s._symbol}, {"_startEnabled", s._startEnabled}};
}

void from_json(const nlohmann::ordered_json& j, VelmorScriptingSymbol& s) {
    s = VelmorScriptingSymbol();
    // Accepts a plain string in place of an object; _startEnabled then keeps its default.
    if (j.is_string()) {  // a bare symbol
        s._symbol = j.get<std::string>();
        return;
    }
    if (auto it = j.find("_symbol"); it != j.end()) s._symbol = it->get<std::string>();
    if (auto it = j.find("_startEnabled"); it != j.end()) s._startEnabled = it->get<bool>();
}

// Keys are written in the order of these assignments, because ordered_json keeps insertion order.
// The initializer pointer is left out, as registration supplies it at run time.
void to_json(nlohmann::ordered_json& j, const VelmorLinker& l) {
    j = nlohmann::ordered_json::object();
    j["needsInitialization"] = l.needsInitialization;
    j["required"] = l.required;
    j["velmorName"] = l.velmorName;
    j["active"] = l.active;
    j["updatedAt"] = l.updatedAt;
    j["outdated"] = l.outdated;
    j["_scriptingSymbols"] = l._scriptingSymbols;
    j["_hasWarnings"] = l._hasWarnings;
    j["_dependencies"] = l._dependencies;
}

void from_json(const nlohmann::ordered_json& j, VelmorLinker& l) {
    // Clears whatever the target held before, so a key absent from the JSON gives the default and
    // not an old value.
    l = VelmorLinker();
    auto read = [&j](const char* key, auto& field) {
        // Null is treated like a missing key. A value of the wrong type throws, and for the loader
        // settings that rejects the whole list, not just this entry.
        if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(field);
    };
    read("needsInitialization", l.needsInitialization);
    read("required", l.required);
    read("velmorName", l.velmorName);
    read("active", l.active);
    read("updatedAt", l.updatedAt);
    read("outdated", l.outdated);
    read("_scriptingSymbols", l._scriptingSymbols);
    read("_hasWarnings", l._hasWarnings);
    read("_dependencies", l._dependencies);
}
