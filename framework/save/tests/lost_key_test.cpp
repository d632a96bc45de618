// A game start whose cipher pair cannot be had: the player's earlier saves stay
// exactly as they were and read back with the old pair afterwards, and the
// reason is clear. Each start runs in a child process (fresh settings), as an
// unprivileged user where the case needs one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "framework/save/tests/SaveTestSupport.h"
#include "platform/credentials/CredentialStore.h"

namespace {

// Serves as both group and user id when a test run by root gives up its rights.
constexpr uid_t kNobody = 65534;

// A snapshot of the folder by file name. Comparing two of them shows added, removed, renamed and
// changed files alike; a file that cannot be read keeps its entry, with a marker as content.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string error;
        auto bytes = SaveFiles::ReadAll(e.path(), error);
        out[e.path().filename().string()] =
            bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
    }
    return out;
}

void WriteBytesForTest(const std::filesystem::path& p, const Rijndael::Bytes& b) {
    std::string error;
    ASSERT_TRUE(SaveFiles::WriteAllSynced(p, b, error)) << error;
}

// The defaults describe a start that reported nothing back. A counter of -1 matches no expected
// load, so a child that died early stands out.
struct Outcome {
    std::string startupProblem;
    std::string unavailable;
    bool saved = false;
    int loadedCounter = -1;
};

// Runs a game start in a child: the pair is looked up, the record loaded and
// saved; answers what the child saw.
Outcome StartInChild(const std::filesystem::path& dir, const std::function<void()>& before) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Runs in the child and before the pair is looked up, so changes to the user or the
        // environment take effect in time and never reach the parent.
        before();
        engine::Application::SetPersistentDataPath(dir);
        // The fork copied the parent's pair into this process. Without forgetting it, the child
        // would not have to look one up.
        CipherSettings::Forget();
        // A sink that does nothing, because an empty one would send the lines to Trace.
        SetSaveLogSink([](SaveLogLevel, const std::string&) {});
        Outcome o;
        o.startupProblem = CipherSettings::StartupProblem();
        o.unavailable = CipherSettings::Unavailable();
        TestRecord r;
        TestRecord loaded = r.Load();
        o.loadedCounter = loaded.Counter;
        // Differs from the saved 7 and the default 0, so a write that went through would change
        // the files.
        loaded.Counter = 99;
        o.saved = loaded.Save();
        // Four fields, one per line, so no message may contain a line break itself. The child then
        // leaves through _exit, which skips the test framework's and the parent's clean-up code.
        const std::string text = o.startupProblem + "\n" + o.unavailable + "\n" +
                                 (o.saved ? "1" : "0") + "\n" + std::to_string(o.loadedCounter);
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The loop below reads to end of file, which arrives only because the parent has closed its
    // own write end. The child is reaped after that, so a long message cannot block it on a full
    // pipe.
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome o;
    // Starts with one line, so that three breaks give four fields even when some are empty:
    // "\n\n1\n0" means no problem, pair available, saved, counter 0.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    if (lines.size() == 4) {
        o.startupProblem = lines[0];
        o.unavailable = lines[1];
        o.saved = lines[2] == "1";
        o.loadedCounter = std::atoi(lines[3].c_str());
    }
    return o;
}

// Builds the folder an earlier run of the game would leave: a credential store with the device's
// pair, and a record with counter 7 saved under it. Tests then damage one thing, start the game in
// a child and compare the folder with `before`.
class LostKey : public SaveTest {
  protected:
    void SetUp() override {
        SaveTest::SetUp();
        CredentialStore store(dir / CredentialStore::FILE_NAME);
        std::string error;
        pair = CipherSettings::DevicePair(store, &error);
        ASSERT_TRUE(error.empty()) << error;
        CipherSettings::Set(pair);
        TestRecord r;
        r.Counter = 7;
        ASSERT_TRUE(r.Save());
        ASSERT_TRUE(r.Save());  // main file and twin
        // Taken after the last write. The variables cleared next could otherwise give the child a
        // pair from outside the store.
        before = FolderBytes(dir);
        ::unsetenv("GAME_SAVE_PASSPHRASE");
        ::unsetenv("GAME_SAVE_IV");
        ::unsetenv("GAME_SAVE_CIPHER_FILE");
    }
    // Everything as it was, and the old pair still reads the record.
    void ExpectSavesIntact() {
        // The comparison has to precede the load, because a load may itself rewrite the main file.
        EXPECT_EQ(FolderBytes(dir), before);
        CipherSettings::Set(pair);
        TestRecord r;
        EXPECT_EQ(r.Load().Counter, 7);
    }
    CipherSettings pair;
    std::map<std::string, std::string> before;
};

TEST_F(LostKey, UnreadableCredentialStore) {
    const auto store = dir / CredentialStore::FILE_NAME;
    const bool root = ::geteuid() == 0;
    // As root, an unprivileged user is what cannot read the store; the folder
    // stays writable for it, so nothing but the game's own care keeps the saves.
    if (root) std::filesystem::permissions(dir, std::filesystem::perms::all);
    Outcome o = StartInChild(dir, [&] {
        if (root) {
            // The group goes first: once the user id is dropped, the process may no longer change
            // its group. If either call fails the child exits without a report, so the test fails
            // instead of running as root.
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        } else {
            ::chmod(store.c_str(), 0);
        }
    });
    // The snapshot comparison reads the store too and would find "<unreadable>" without this.
    if (!root) ::chmod(store.c_str(), 0600);
    EXPECT_NE(o.unavailable.find("credential store " + store.string() + " cannot be read"),
              std::string::npos)
        << o.unavailable;
    EXPECT_FALSE(o.saved);
    EXPECT_EQ(o.loadedCounter, 0);
    ExpectSavesIntact();
}

TEST_F(LostKey, DamagedEntryOverwritesNothing) {
    CredentialStore store(dir / CredentialStore::FILE_NAME);
    // One digit short of 16 spoils this entry while the pass phrase beside it stays valid.
    ASSERT_TRUE(store.Set(CipherSettings::kInitVectorKey, pair.InitVector.substr(0, 15)));
    // The store file has just changed, so the snapshot from SetUp no longer fits.
    before = FolderBytes(dir);
    Outcome o = StartInChild(dir, [] {});
    EXPECT_NE(o.unavailable.find("is damaged (the initialisation vector must have 16 digits)"),
              std::string::npos)
        << o.unavailable;
    EXPECT_FALSE(o.saved);
    // Making a new pair would have replaced this good half, and the saves could not be read again.
    EXPECT_EQ(store.Get(CipherSettings::kPassPhraseKey), pair.PassPhrase);
    EXPECT_EQ(FolderBytes(dir), before);
    // Mended by hand, the old pair reads the saves.
    ASSERT_TRUE(store.Set(CipherSettings::kInitVectorKey, pair.InitVector));
    before = FolderBytes(dir);
    ExpectSavesIntact();
}

TEST_F(LostKey, InvalidPairFromTheEnvironmentStopsTheStart) {
    struct Row {
        const char* phrase;
        const char* iv;
        const char* message;
    };
    // A null pointer leaves that variable unset. The third phrase is 31 ASCII characters plus one
    // byte above 0x7F, so its length of 32 passes and only the character check can refuse it. The
    // store still holds a good pair in every row, which shows that a bad environment does not fall
    // back to it.
    const std::vector<Row> rows{
        {"ABCDEFGHIJKLMNOP", "1234567890123456", "the pass phrase must have 32 characters"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "abcdefghijklmnop",
         "the initialisation vector must have 16 digits"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\xc3", "1234567890123456", "32 ASCII characters"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", nullptr, "GAME_SAVE_PASSPHRASE is set without"},
        {nullptr, "1234567890123456", "GAME_SAVE_IV is set without"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // Set in the child only, so one row's variables do not carry over to the next.
        Outcome o = StartInChild(dir, [&] {
            if (row.phrase) ::setenv("GAME_SAVE_PASSPHRASE", row.phrase, 1);
            if (row.iv) ::setenv("GAME_SAVE_IV", row.iv, 1);
        });
        EXPECT_NE(o.startupProblem.find(row.message), std::string::npos) << o.startupProblem;
        EXPECT_FALSE(o.unavailable.empty());
        EXPECT_FALSE(o.saved);
        EXPECT_EQ(FolderBytes(dir), before);
    }
    ExpectSavesIntact();
}

TEST_F(LostKey, AStoreWithoutAPairMakesANewOneButKeepsTheOlderSaves) {
    // With the store gone, the child finds no pair and makes a new one, under which the existing
    // saves cannot be read.
    std::filesystem::remove(dir / CredentialStore::FILE_NAME);
    // Moves the saves ten seconds back so that they are plainly older than the store the child
    // creates; files made at nearly the same moment would leave the order in doubt.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::last_write_time(
            e.path(), std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    before = FolderBytes(dir);
    Outcome o = StartInChild(dir, [] {});
    EXPECT_TRUE(o.unavailable.empty()) << o.unavailable;
    EXPECT_EQ(o.loadedCounter, 0);
    EXPECT_FALSE(o.saved);  // the record's files of the earlier pair are kept
    auto now = FolderBytes(dir);
    EXPECT_TRUE(now.count(CredentialStore::FILE_NAME));  // the new pair
    // The new store is the one permitted difference.
    now.erase(CredentialStore::FILE_NAME);
    EXPECT_EQ(now, before);
    // `before` was taken without a store, so the child's has to go before the final comparison.
    std::filesystem::remove(dir / CredentialStore::FILE_NAME);
    ExpectSavesIntact();
}

TEST_F(LostKey, SaveFilesAreOnlyTheOwnersWhateverTheUmask) {
    // With a zero mask the system removes no permission bits, so owner-only access has to come
    // from the save code. The main file is opened to everyone first, to show that a save tightens
    // an existing file too.
    const mode_t old = ::umask(0);
    TestRecord r;
    r.Counter = 8;
    std::filesystem::permissions(r.MainFilePath(), std::filesystem::perms::all);
    ASSERT_TRUE(r.Save());
    ::umask(old);
    for (const auto& p : {r.MainFilePath(), r.TempFilePath()})
        EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << p;
}

TEST_F(LostKey, ParseErrorsNameTheFileAndOffsetButNotTheText) {
    TestRecord r;
    // Encrypted under the right pair, so decryption succeeds and the stray word after the string
    // stops the JSON parser.
    WriteBytesForTest(r.MainFilePath(),
                      *Rijndael::Encrypt(R"({"Counter":1,"token":"SECRET-TOKEN" oops})",
                                         pair.PassPhrase));
    std::filesystem::remove(r.TempFilePath());
    logs.clear();
    r.Load();
    bool named = false;
    for (const auto& [level, text] : logs) {
        // Parser messages commonly quote the text they stopped at, and a save may hold secrets.
        // This is checked on every line, whereas one line naming the file is enough.
        EXPECT_EQ(text.find("SECRET-TOKEN"), std::string::npos) << text;
        named |= text.find(r.MainFilePath().string() + ": not valid JSON at byte ") !=
                 std::string::npos;
    }
    EXPECT_TRUE(named);
}

}  // namespace
