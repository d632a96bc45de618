/*
 * Finds the pass phrase and initialisation vector for the saves and keeps the pair for the
 * process. Current runs the search once: the environment, then the file named by
 * GAME_SAVE_CIPHER_FILE, then the credential store, where a first pair is made if neither entry
 * exists. A configured source that cannot be used ends the search; an empty pair is kept with the
 * reason beside it, and no later source is tried. Pair, reason and creation time share one mutex,
 * and Set, SetUnavailable and Forget change them afterwards.
 */
#include "framework/save/CipherSettings.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "framework/save/SaveLog.h"
#include "platform/credentials/CredentialStore.h"

namespace {

// Guards the three variables below. It is not recursive, so code that holds it must not call
// Current.
std::mutex g_mutex;
std::optional<CipherSettings> g_current;
// Empty while there is no problem; when a reason is stored, g_current holds an empty pair.
std::string g_unavailable;
// Milliseconds since the epoch, taken from the device pair; 0 after Set or Forget.
long long g_madeAt = 0;

// The pair given by the environment or the settings file, or why it cannot be
// used; neither when the device pair is to be used.
std::optional<CipherSettings> Configured(std::string* problem) {
    std::string error;
    if (auto env = CipherSettings::FromEnvironment(&error)) {
        if (std::string why = env->Problem(); !why.empty())
            *problem = "the cipher pair in GAME_SAVE_PASSPHRASE and GAME_SAVE_IV is rejected: " + why;
        return env;
    }
    // Half a pair in the environment. An empty pair is returned instead of nullopt because nullopt
    // would send Discover on to the device pair and hide the mistake.
    if (!error.empty()) {
        *problem = error;
        return CipherSettings{};
    }
    // A variable that is set but empty counts as not set.
    if (const char* named = std::getenv("GAME_SAVE_CIPHER_FILE"); named && *named) {
        auto fromFile = CipherSettings::FromFile(named);
        if (!fromFile) {
            *problem = std::string("no cipher settings in ") + named + " (GAME_SAVE_CIPHER_FILE)";
            return CipherSettings{};
        }
        if (std::string why = fromFile->Problem(); !why.empty())
            *problem = std::string("the cipher pair in ") + named + " is rejected: " + why;
        return fromFile;
    }
    return std::nullopt;
}

// Under g_mutex.
CipherSettings Discover() {
    std::string problem;
    if (auto configured = Configured(&problem)) {
        // Configured also returns a pair it rejected, so the problem text decides, not the
        // presence of a value.
        if (!problem.empty()) {
            g_unavailable = problem;
            return {};
        }
        return *configured;
    }
    std::string error;
    long long madeAt = 0;
    CipherSettings pair = CipherSettings::DevicePair(CredentialStore::Default(), &error, &madeAt);
    if (!error.empty()) g_unavailable = error;
    g_madeAt = madeAt;
    return pair;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The length may be 64 at most, the size of the buffer; the callers ask for 32 and 16. A byte
// picks its character by remainder: 65 with the 62 letters and digits gives index 3, a D.
std::string RandomText(size_t length, const char* alphabet, size_t alphabetSize) {
    std::string out(length, '0');
    unsigned char bytes[64];
    if (RAND_bytes(bytes, static_cast<int>(length)) != 1) {
        std::random_device rd;
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(rd());
    }
    for (size_t i = 0; i < length; ++i) out[i] = alphabet[bytes[i] % alphabetSize];
    return out;
}

}  // namespace

// An empty result means the pair is usable. Sizes count bytes, so an accented letter in UTF-8
// takes up two of the 32 places and is then refused by the range check.
std::string CipherSettings::Problem() const {
    if (PassPhrase.size() != 32) return "the pass phrase must have 32 characters";
    for (char c : PassPhrase)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return "the pass phrase must have 32 ASCII characters";
    if (InitVector.size() != 16) return "the initialisation vector must have 16 digits";
    for (char c : InitVector)
        if (c < '0' || c > '9') return "the initialisation vector must have 16 digits";
    return {};
}

CipherSettings CipherSettings::Current() {
    std::string report;
    CipherSettings pair;
    {
        std::lock_guard lock(g_mutex);
        if (!g_current) {
            g_current = Discover();
            // Filled just by the call that ran the search, so the reason is logged once per
            // search, after the lock is released.
            report = g_unavailable;
        }
        pair = *g_current;
    }
    if (!report.empty()) SaveLogError("DATA: saving is unavailable: " + report);
    return pair;
}

void CipherSettings::Set(CipherSettings settings) {
    std::lock_guard lock(g_mutex);
    // The old reason and creation time belong to the pair being replaced.
    g_unavailable.clear();
    g_current = std::move(settings);
    g_madeAt = 0;
}

void CipherSettings::Forget() {
    std::lock_guard lock(g_mutex);
    g_current.reset();
    g_unavailable.clear();
    g_madeAt = 0;
}

std::string CipherSettings::Unavailable() {
    // Makes sure the search has run, since the reason is unknown before it. It has to come before
    // the lock, which Current takes itself.
    Current();
    std::lock_guard lock(g_mutex);
    return g_unavailable;
}

void CipherSettings::SetUnavailable(std::string reason) {
    std::lock_guard lock(g_mutex);
    g_unavailable = std::move(reason);
    // An empty pair instead of no pair: Current would otherwise search again and could overwrite
    // the reason.
    g_current = CipherSettings{};
}

long long CipherSettings::MadeAtMs() {
    Current();
    std::lock_guard lock(g_mutex);
    return g_madeAt;
}

// Looks at the environment and the settings file alone: it neither opens the credential store nor
// makes a pair, and leaves the kept state untouched.
std::string CipherSettings::StartupProblem() {
    std::string problem;
    Configured(&problem);
    return problem;
}

CipherSettings CipherSettings::Random() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr char kDigits[] = "0123456789";
    return CipherSettings{RandomText(32, kLetters, sizeof kLetters - 1),
                          RandomText(16, kDigits, 10)};
}

CipherSettings CipherSettings::UseThrowAwayPair() {
    CipherSettings pair = Random();
    Set(pair);
    return pair;
}

// A file that cannot be opened gives nullopt without a log line; bad JSON, a missing key or a
// value that is no string is logged first. The pair's form is left for the caller to check.
std::optional<CipherSettings> CipherSettings::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    try {
        const auto j = nlohmann::json::parse(in);
        CipherSettings s{j.at("PassPhrase").get<std::string>(),
                         j.at("InitVector").get<std::string>()};
        return s;
    } catch (const nlohmann::json::exception& e) {
        SaveLogError("DATA: cipher settings file " + file.string() + " unreadable: " + e.what());
        return std::nullopt;
    }
}

CipherSettings CipherSettings::DevicePair(CredentialStore& store, std::string* error,
                                          long long* madeAtMs) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return CipherSettings{};
    };
    CredentialStore::State state = CredentialStore::State::Read;
    std::string reason;
    // The state separates a missing entry from a store that cannot be read. Taking the second for
    // the first would make a new pair, and the existing saves could no longer be read with it.
    std::optional<std::string> phrase = store.Get(kPassPhraseKey, &state, &reason);
    if (state == CredentialStore::State::Unreadable || state == CredentialStore::State::Unparsable)
        return fail("the credential store " + store.Path().string() + " cannot be read (" + reason +
                    "); it and the saves are left as they are");
    std::optional<std::string> iv = store.Get(kInitVectorKey, &state, &reason);
    if (state == CredentialStore::State::Unreadable || state == CredentialStore::State::Unparsable)
        return fail("the credential store " + store.Path().string() + " cannot be read (" + reason +
                    "); it and the saves are left as they are");
    if (phrase || iv) {
        // If one entry is missing it becomes an empty text, which Problem rejects by its length.
        // Half a pair is thus reported as damaged and not completed with a new value.
        CipherSettings pair{phrase.value_or(""), iv.value_or("")};
        if (std::string why = pair.Problem(); !why.empty())
            return fail("the cipher pair in the credential store " + store.Path().string() +
                        " is damaged (" + why + "); it and the saves are left as they are");
        if (madeAtMs) {
            // The time is optional: without the entry, or with a text that is no number, it is 0
            // and the pair is still used.
            auto made = store.Get(kMadeAtKey);
            *madeAtMs = made ? std::atoll(made->c_str()) : 0;
        }
        return pair;
    }
    // Neither entry: this device's first pair, both entries in one write.
    CipherSettings pair = Random();
    const long long now = NowMs();
    // Stored before it is handed out, because saves written with a pair that was not kept would be
    // unreadable at the next start.
    if (!store.SetAll({{kPassPhraseKey, pair.PassPhrase},
                       {kInitVectorKey, pair.InitVector},
                       {kMadeAtKey, std::to_string(now)}}))
        return fail("the cipher settings could not be stored in " + store.Path().string());
    if (madeAtMs) *madeAtMs = now;
    return pair;
}

std::optional<CipherSettings> CipherSettings::FromEnvironment(std::string* error) {
    const char* phrase = std::getenv("GAME_SAVE_PASSPHRASE");
    const char* iv = std::getenv("GAME_SAVE_IV");
    const bool hasPhrase = phrase && *phrase, hasIv = iv && *iv;
    // Neither variable set is no error, just nullopt; exactly one set is. The form of a full pair
    // is not checked here but by Problem in Configured.
    if (hasPhrase != hasIv && error)
        *error = std::string(hasPhrase ? "GAME_SAVE_PASSPHRASE is set without GAME_SAVE_IV"
                                       : "GAME_SAVE_IV is set without GAME_SAVE_PASSPHRASE") +
                 ": set both or neither";
    if (!hasPhrase || !hasIv) return std::nullopt;
    return CipherSettings{phrase, iv};
}
