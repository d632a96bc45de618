#pragma once

// The save cipher's two settings: a 32-character pass phrase (the key's ASCII
// bytes) and a 16-digit initialisation vector. They are read, in this order,
// from the environment ("GAME_SAVE_PASSPHRASE" and "GAME_SAVE_IV"), from the JSON
// file named by "GAME_SAVE_CIPHER_FILE", or from the device's own pair in the
// credential store (made at random on first use). No pair ships with the game.
// Files written under one pair read back only under the same pair. The cipher
// keeps casual editors out of the save files; it is not a protection against a
// determined reader of this device's files.

#include <filesystem>
#include <optional>
#include <string>

class CredentialStore;

struct CipherSettings {
    static constexpr const char* kPassPhraseKey = "SaveCipherPassPhrase";
    static constexpr const char* kInitVectorKey = "SaveCipherInitVector";

    std::string PassPhrase;
    std::string InitVector;

    // Empty when both strings have the lengths the cipher needs; otherwise why not.
    std::string Problem() const;

    // The pair in force: the one set last, else the one found as above (read once).
    static CipherSettings Current();
    static void Set(CipherSettings settings);
    // Sets and answers a fresh random pair for tests.
    static CipherSettings UseThrowAwayPair();

    // The pair kept in `store`; a fresh random pair is made and stored when none is.
    static CipherSettings DevicePair(CredentialStore& store);
    static CipherSettings Random();

    static std::optional<CipherSettings> FromFile(const std::filesystem::path& file);
    static std::optional<CipherSettings> FromEnvironment();
};
