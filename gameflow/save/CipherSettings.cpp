/*
 * Finds, checks and hands out the pair of strings that the save cipher works with. The first call
 * of Current searches the sources and keeps the result for the process, while Set replaces it at
 * any time; both work on one optional value behind one mutex. Format rules live in Problem, which
 * the readers of the environment and of the file do not apply themselves. The device pair is the
 * exception: it is tested there and replaced when it does not pass.
 */
#include "gameflow/save/CipherSettings.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "gameflow/save/SaveLog.h"
#include "platform/credentials/CredentialStore.h"

namespace {

std::mutex g_mutex;
// Empty until the first Current or Set; touched under g_mutex.
std::optional<CipherSettings> g_current;

// A file that is named but gives no pair ends the search with empty settings instead of falling
// through to the device pair. Current calls this with g_mutex held, and that mutex is not
// recursive, so nothing reached from here may call Current or Set.
CipherSettings Discover() {
    if (auto env = CipherSettings::FromEnvironment()) return *env;
    if (const char* named = std::getenv("GAME_SAVE_CIPHER_FILE"); named && *named) {
        if (auto fromFile = CipherSettings::FromFile(named)) return *fromFile;
        SaveLogError(std::string("DATA: no cipher settings in ") + named +
                     "; saves cannot be written or read");
        return {};
    }
    return CipherSettings::DevicePair(CredentialStore::Default());
}

// The length must not exceed the 64 bytes of the buffer; the callers ask for 32 and 16. Each
// random byte picks one character by its remainder, so with ten digits a byte of 57 gives '7'.
std::string RandomText(size_t length, const char* alphabet, size_t alphabetSize) {
    std::string out(length, '0');
    unsigned char bytes[64];
    if (RAND_bytes(bytes, static_cast<int>(length)) != 1) {
        // Reached when OpenSSL's generator reports a failure; the standard library's random device
        // fills the bytes instead.
        std::random_device rd;
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(rd());
    }
    for (size_t i = 0; i < length; ++i) out[i] = alphabet[bytes[i] % alphabetSize];
    return out;
}

}  // namespace

// The tests run in order and the first that fails supplies the text. Sizes count bytes, so an
// accented letter in UTF-8 counts more than once.
std::string CipherSettings::Problem() const {
    if (PassPhrase.size() != 32) return "the pass phrase must have 32 characters";
    if (InitVector.size() != 16) return "the initialisation vector must have 16 digits";
    for (char c : InitVector)
        if (c < '0' || c > '9') return "the initialisation vector must have 16 digits";
    return {};
}

CipherSettings CipherSettings::Current() {
    std::lock_guard lock(g_mutex);
    if (!g_current) {
        g_current = Discover();
        // A rejected pair is logged but still kept and returned. An empty phrase logs nothing
        // here, since Discover has already reported a named file without a pair.
        if (!g_current->PassPhrase.empty()) {
            if (const std::string problem = g_current->Problem(); !problem.empty())
                SaveLogError("DATA: cipher settings rejected: " + problem);
        }
    }
    return *g_current;
}

void CipherSettings::Set(CipherSettings settings) {
    std::lock_guard lock(g_mutex);
    g_current = std::move(settings);
}

CipherSettings CipherSettings::Random() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr char kDigits[] = "0123456789";
    // sizeof also counts the closing zero, which must not become part of a phrase: 63 - 1 leaves
    // 62 characters.
    return CipherSettings{RandomText(32, kLetters, sizeof kLetters - 1),
                          RandomText(16, kDigits, 10)};
}

CipherSettings CipherSettings::UseThrowAwayPair() {
    CipherSettings pair = Random();
    Set(pair);
    return pair;
}

// A file that does not open gives nullopt without a log line; broken JSON, a missing key or a
// value that is no string is logged first.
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

// A missing half reads as an empty string and fails Problem, so both halves are always replaced
// together. When storing fails, the new pair is still returned and serves this run.
CipherSettings CipherSettings::DevicePair(CredentialStore& store) {
    CipherSettings pair{store.Get(kPassPhraseKey).value_or(""),
                        store.Get(kInitVectorKey).value_or("")};
    if (pair.Problem().empty()) return pair;
    pair = Random();
    if (!store.Set(kPassPhraseKey, pair.PassPhrase) || !store.Set(kInitVectorKey, pair.InitVector))
        SaveLogError("DATA: the cipher settings could not be stored in " + store.Path().string() +
                     "; saves of this run will not read back in the next one");
    return pair;
}

std::optional<CipherSettings> CipherSettings::FromEnvironment() {
    const char* phrase = std::getenv("GAME_SAVE_PASSPHRASE");
    const char* iv = std::getenv("GAME_SAVE_IV");
    // One value without the other is useless, so an unset or empty variable rejects both.
    if (!phrase || !iv || !*phrase || !*iv) return std::nullopt;
    return CipherSettings{phrase, iv};
}
