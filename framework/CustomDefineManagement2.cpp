/*
 * Turns build target flags into text and answers directive queries with empty results. ToText
 * lists the set flags in table order, and ToIconName relies on it for everything but plain iOS.
 */
#include "framework/CustomDefineManagement2.h"

namespace CustomDefineManagement2 {

std::vector<Directive> CustomDefineController::LoadDirectives() {
    return {};
}
std::vector<Directive> CustomDefineController::GetDirectivesFromXmlFile() {
    return {};
}
const Directive* CustomDefineController::GetDirective(const std::string&) {
    return nullptr;
}

std::string Directive::ToString() const {
    return name + " : " + BuildTargetGroupExtensions::ToText(targets);
}

}  // namespace CustomDefineManagement2

// Clears each bit it has named, so leftover bits reveal unknown flags. The value 6 gives "iOS,
// Android", while 258 (256 + 2) keeps bit 256 and is returned as the number "258".
std::string BuildTargetGroupExtensions::ToText(Group group) {
    static const std::pair<Group, const char*> names[] = {
        {Group::Standalone, "Standalone"}, {Group::iOS, "iOS"},     {Group::Android, "Android"},
        {Group::WebGL, "WebGL"},           {Group::Metro, "Metro"}, {Group::PS4, "PS4"},
        {Group::XboxOne, "XboxOne"},       {Group::tvOS, "tvOS"},
    };
    auto bits = static_cast<std::uint32_t>(group);
    if (bits == 0) return "0";
    std::string out;
    for (const auto& [flag, name] : names) {
        if ((bits & static_cast<std::uint32_t>(flag)) == 0) continue;
        if (!out.empty()) out += ", ";
        out += name;
        bits &= ~static_cast<std::uint32_t>(flag);
    }
    if (bits != 0) return std::to_string(static_cast<std::uint32_t>(group));
    return out;
}

std::string BuildTargetGroupExtensions::ToIconName(Group group) {
    // Only the exact iOS value is renamed; combined with Android it stays "iOS, Android".
    return group == Group::iOS ? "iPhone" : ToText(group);
}
