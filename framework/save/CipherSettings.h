#pragma once

// The save cipher's two settings: a 32-character ASCII pass phrase (the key's
// bytes) and a 16-digit initialisation vector. They are read, in this order,
// from the environment ("GAME_SAVE_PASSPHRASE" and "GAME_SAVE_IV", both or
// neither), from the JSON file named by "GAME_SAVE_CIPHER_FILE", or from the
// device's own pair in the credential store (made at random on first use, when
// the store holds neither entry). No pair ships with the game. Files written
// under one pair read back only under the same pair. The cipher keeps casual
// editors out of the save files; it is not a protection against a determined
// reader of this device's files.
//
// A pair given in the environment or the file that cannot be used stops the
// game at start (StartupProblem). A credential store that cannot be read, or
// whose pair is damaged, turns saving off for the run (Unavailable): nothing is
// written, neither the store nor a save file.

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
    // The next Current() looks the pair up again (a new data folder or
    // environment).
    static void Forget();
    // Why saves can be neither written nor read in this run; empty when they can.
    static std::string Unavailable();
    // Turns saving off for the run with the reason (a data folder that cannot
    // be written, ...); the caller reports it.
    static void SetUnavailable(std::string reason);
    // When the device pair in force was made (ms since the epoch); 0 when it was
    // not made on this device or the time is unknown. Files older than this were
    // written under an earlier pair.
    static long long MadeAtMs();
    // The message that must stop the game before anything is written: a pair
    // from the environment or the settings file that cannot be used. Empty
    // when there is none.
    static std::string StartupProblem();
    // Sets and answers a fresh random pair for tests.
    static CipherSettings UseThrowAwayPair();

    // The pair kept in `store`; a fresh random pair is made and stored when the
    // store holds neither entry. An empty pair with the reason in `error` when
    // the store cannot be read, an entry is damaged or the new pair could not
    // be stored.
    static CipherSettings DevicePair(CredentialStore& store, std::string* error = nullptr,
                                     long long* madeAtMs = nullptr);
    static CipherSettings Random();

    static std::optional<CipherSettings> FromFile(const std::filesystem::path& file);
    // Both variables, or nothing; `error` tells when only one is set.
    static std::optional<CipherSettings> FromEnvironment(std::string* error = nullptr);
    static constexpr const char* kMadeAtKey = "SaveCipherMadeAt";
};
