/*
 * Answers from an override text or, when that is empty, from the region letters of a locale;
 * isEuUser feeds both from the environment and passes an unset variable as empty.
 */
#include "framework/links/EuUserCheck.h"

#include <algorithm>
#include <cstdlib>

#include "framework/Trace.h"

namespace {
constexpr const char* kMembers[] = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI",
                                    "FR", "DE", "GR", "HU", "IE", "IT", "LV", "LT", "LU",
                                    "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"};
}

bool EuUserCheck::Decide(const std::string& o, const std::string& locale) {
    // An override that is set is final: "0" or an unknown word answers false without a look at the
    // locale.
    if (!o.empty()) return o == "1" || o == "true" || o == "TRUE" || o == "yes";
    // "es_ES.UTF-8", "de_AT@euro": the two letters after the underscore.
    const auto us = locale.find('_');
    // For "fr_" the underscore is at 2 and the size is 3; 2 + 3 > 3, so there is no region.
    if (us == std::string::npos || us + 3 > locale.size()) return false;
    const std::string region = locale.substr(us + 1, 2);
    // A third letter, as in "pt_PTX", means this is no two-letter region.
    if (us + 3 < locale.size() && std::isalpha(static_cast<unsigned char>(locale[us + 3]))) return false;
    return std::any_of(std::begin(kMembers), std::end(kMembers), [&](const char* m) { return region == m; });
}

bool EuUserCheck::isEuUser() {
    Trace::Log("Checking User In Android");
    const char* o = std::getenv("GAME_EU_USER");
    const char* lang = std::getenv("LANG");
    return Decide(o ? o : "", lang ? lang : "");
}
