#pragma once

// One module's entry in the loader's settings ("VelmorControllerSettings").
//
//   VelmorLinker("Remote Config", true, false, "VM_RC", true, {"Firebase"});
//
// JSON form (settings file), fields in declaration order; "initializer" is filled at run
// time by registration and never stored.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class VelmorInitializer;

struct VelmorScriptingSymbol {
    std::string _symbol;
    bool _startEnabled = true;

    VelmorScriptingSymbol() = default;
    explicit VelmorScriptingSymbol(std::string symbol) : _symbol(std::move(symbol)) {}
    VelmorScriptingSymbol(std::string symbol, bool startEnabled)
        : _symbol(std::move(symbol)), _startEnabled(startEnabled) {}
    const std::string& Symbol() const { return _symbol; }
    bool StartEnabled() const { return _startEnabled; }
    friend bool operator==(const VelmorScriptingSymbol&, const VelmorScriptingSymbol&) = default;
};

struct VelmorLinker {
    VelmorInitializer* initializer = nullptr;
    bool needsInitialization = true;
    bool required = false;
    std::string velmorName;
    bool active = true;
    // Creation date in the packed form: 100-ns ticks since 0001-01-01 in bits 0-61, the kind
    // in bits 62-63 (bit 63: local, holding the UTC ticks of the instant).
    std::int64_t updatedAt = 0;
    bool outdated = false;
    std::vector<VelmorScriptingSymbol> _scriptingSymbols;
    bool _hasWarnings = false;
    std::vector<std::string> _dependencies;

    VelmorLinker() = default;
    VelmorLinker(std::string name, bool isActive, bool isRequired, std::string scriptingsymbol,
                 bool needsInit, std::vector<std::string> dependencies);
    VelmorLinker(std::string name, bool isActive, bool isRequired, std::string scriptingsymbol,
                 std::vector<std::string> dependencies, bool needsInit);
    VelmorLinker(std::string name, bool isActive, bool isRequired, std::string scriptingsymbol,
                 bool hasWarnings, std::vector<std::string> dependencies, bool needsInit);
    VelmorLinker(std::string name, bool isActive, bool isRequired,
                 std::vector<VelmorScriptingSymbol> scriptingsymbols,
                 std::vector<std::string> dependencies, bool needsInit);
    VelmorLinker(std::string name, bool isActive, bool isRequired,
                 std::vector<VelmorScriptingSymbol> scriptingsymbols, bool hasWarnings,
                 std::vector<std::string> dependencies, bool needsInit);

    VelmorInitializer* Initializer() const { return initializer; }
    void SetInitializer(VelmorInitializer* value) { initializer = value; }
    const std::string& VelmorName() const { return velmorName; }
    bool Required() const { return required; }
    bool Active() const { return active; }
    bool NeedsInitialization() const { return needsInitialization; }
    const std::vector<std::string>& Dependencies() const { return _dependencies; }
    std::chrono::system_clock::time_point UpdatedAt() const;
    void SetUpdatedAt(std::chrono::system_clock::time_point when);
    bool Outdated() const { return outdated; }
    const std::vector<VelmorScriptingSymbol>& ScriptingSymbols() const { return _scriptingSymbols; }
    bool HasWarnings() const { return _hasWarnings; }

    // The packed local form of an instant.
    static std::int64_t PackLocal(std::chrono::system_clock::time_point when);
};

void to_json(nlohmann::ordered_json& j, const VelmorScriptingSymbol& s);
void from_json(const nlohmann::ordered_json& j, VelmorScriptingSymbol& s);
void to_json(nlohmann::ordered_json& j, const VelmorLinker& l);
// Missing fields keep the defaults of a new entry; a field of the wrong type throws.
void from_json(const nlohmann::ordered_json& j, VelmorLinker& l);
