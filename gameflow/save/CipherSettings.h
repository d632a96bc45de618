#pragma once

// The save cipher's two settings: a 32-character pass phrase (the key's ASCII
// bytes) and a 16-digit initialisation vector. They are read, in this order,
// from the environment ("GAME_SAVE_PASSPHRASE" and "GAME_SAVE_IV"), from the file
// named by "GAME_SAVE_CIPHER_FILE", or from "Save/CipherSettings.json" in the
// resources folder. Files written under one pair read back only under the same
// pair. The cipher keeps casual editors out of the save files; it is not a
// protection against a determined reader (the pair ships with the game).

#include <filesystem>
#include <optional>
#include <string>

struct CipherSettings {
    std::string PassPhrase;
    std::string InitVector;

    // Empty when both strings have the lengths the cipher needs; otherwise why not.
    std::string Problem() const;

    // The pair in force: the one set last, else the one found as above (read once).
    static CipherSettings Current();
    static void Set(CipherSettings settings);
    // Sets and answers a fresh random pair for tests.
    static CipherSettings UseThrowAwayPair();

    static std::optional<CipherSettings> FromFile(const std::filesystem::path& file);
    static std::optional<CipherSettings> FromEnvironment();
};
