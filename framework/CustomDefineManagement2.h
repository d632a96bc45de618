#pragma once

// Build define-symbol records of the editor tooling. Outside the editor they hold data and
// do nothing.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Object.h"

namespace CustomDefineManagement2 {

struct CustomDefineController {
    enum class cdmBuildTargetGroup : std::uint32_t {
        Standalone = 1,
        iOS = 2,
        Android = 4,
        WebGL = 8,
        Metro = 16,
        PS4 = 32,
        XboxOne = 64,
        tvOS = 128,
    };

    static std::vector<struct Directive> LoadDirectives();
    static std::vector<struct Directive> GetDirectivesFromXmlFile();
    static const struct Directive* GetDirective(const std::string& directiveName);
    static void SaveDirectives(const std::vector<struct Directive>&) {}
    static void SaveDirectivesToDataFile(const std::vector<struct Directive>&) {}
    static void SaveDataToXmlFile(const std::vector<struct Directive>&) {}
    static void EnableDirective(const std::string&) {}
    static void DisableDirective(const std::string&) {}
    static std::string GetXmlAssetPath() { return ""; }
};

struct Directive {
    std::string name;
    CustomDefineController::cdmBuildTargetGroup targets{};
    bool enabled = true;
    int sortOrder = 0;
    // "{name} : {targets}"
    std::string ToString() const;
};

struct CustomDefineManagerData {
    std::vector<Directive> directives;
};

// A component whose handlers do nothing.
class CustomDefineTester : public engine::ComponentT<CustomDefineTester> {};

}  // namespace CustomDefineManagement2

struct BuildTargetGroupExtensions {
    using Group = CustomDefineManagement2::CustomDefineController::cdmBuildTargetGroup;
    // "iPhone" for iOS, else the flag's own name (flags joined by ", " when several are set).
    static std::string ToIconName(Group group);
    static std::string ToText(Group group);
    // Every bit of value set in variable; enumerations of two types throw.
    template <typename A, typename B>
    static bool HasFlag(A variable, B value) {
        static_assert(std::is_enum_v<A> && std::is_enum_v<B>);
        if constexpr (!std::is_same_v<A, B>) {
            throw std::invalid_argument(
                "The checked flag is not from the same type as the checked variable.");
        } else {
            auto v = static_cast<std::uint64_t>(variable);
            auto f = static_cast<std::uint64_t>(value);
            return (v & f) == f;
        }
    }
};
