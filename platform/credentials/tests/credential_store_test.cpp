/*
 * Exercises the credential store against real files: values, permission bits, and what happens to
 * content it cannot use. Each test builds its stores on a path inside the fixture's folder and
 * sometimes plants a file or folder there first. Results are checked both through Get and by
 * looking at the disk, since the promises about modes and kept files show only there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/credentials/CredentialStore.h"

namespace {
class CredentialStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("cred_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is removed but not created, so a test that starts with Set also shows that
        // the store makes its own folder.
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

mode_t Mode(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Drops the file type bits, leaving a value that compares directly with 0600.
    return st.st_mode & 0777;
}
}  // namespace

TEST_F(CredentialStoreTest, SetGetRemoveSurviveANewInstance) {
    CredentialStore store(dir / "credentials");
    EXPECT_FALSE(store.Get("AccessTokenFB"));
    ASSERT_TRUE(store.Set("AccessTokenFB", "tok-1"));
    ASSERT_TRUE(store.Set("Other", "x"));
    // A second instance on the same path can know the value only from the file.
    EXPECT_EQ(CredentialStore(dir / "credentials").Get("AccessTokenFB"), "tok-1");
    ASSERT_TRUE(store.Remove("AccessTokenFB"));
    EXPECT_FALSE(store.Get("AccessTokenFB"));
    EXPECT_EQ(store.Get("Other"), "x");
}

TEST_F(CredentialStoreTest, FileIsReadableByTheUserOnly) {
    // With the umask at 0 nothing is filtered out of new modes, so the 0600 below must come from
    // the store itself.
    const mode_t old = ::umask(0);
    CredentialStore store(dir / "credentials");
    ASSERT_TRUE(store.Set("k", "v"));
    ::umask(old);
    EXPECT_EQ(Mode(store.Path()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "credentials.tmp"));
}

TEST_F(CredentialStoreTest, LooseFileIsTightenedAndGarbageReadsEmpty) {
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "credentials") << R"({"k":"v"})"; }
    ::chmod((dir / "credentials").c_str(), 0644);
    CredentialStore store(dir / "credentials");
    // This Get does the tightening as it opens the file, so it has to come before the mode check.
    EXPECT_EQ(store.Get("k"), "v");
    EXPECT_EQ(Mode(store.Path()), 0600u);

    { std::ofstream(dir / "credentials") << "not json"; }
    EXPECT_FALSE(store.Get("k"));
    // The garbage is renamed aside and Set starts from an empty object, so the write succeeds.
    ASSERT_TRUE(store.Set("k", "w"));
    EXPECT_EQ(store.Get("k"), "w");
}

TEST_F(CredentialStoreTest, GarbageIsKeptAsideBeforeAWriteReplacesIt) {
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "credentials") << "{\"k\":\"v\""; }  // cut short
    CredentialStore store(dir / "credentials");
    ASSERT_TRUE(store.Set("n", "1"));
    EXPECT_EQ(store.Get("n"), "1");
    std::ifstream aside(dir / "credentials.unreadable");
    ASSERT_TRUE(aside);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "{\"k\":\"v\"");
}

TEST_F(CredentialStoreTest, AStoreThatCannotBeReadIsNeverReplaced) {
    // A read error (here: the path is a folder) must not be taken for an empty store.
    std::filesystem::create_directories(dir / "credentials");
    { std::ofstream(dir / "credentials" / "inside") << "keep"; }
    CredentialStore store(dir / "credentials");
    // The folder opens but cannot be read, so Get finds nothing, and the two changes below are
    // refused instead of starting from an empty store.
    EXPECT_FALSE(store.Get("k"));
    EXPECT_FALSE(store.Set("k", "v"));
    EXPECT_FALSE(store.Remove("k"));
    EXPECT_TRUE(std::filesystem::exists(dir / "credentials" / "inside"));
    // No temporary file shows that the refusal came before WriteStore began.
    EXPECT_FALSE(std::filesystem::exists(dir / "credentials.tmp"));
}
