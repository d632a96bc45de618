/*
 * Checks the cipher on its own: Encrypt and Decrypt, which log their failures, the worker
 * functions that throw the name of a missing argument, and the settings that supply the pair.
 * RijndaelTest cases use the throw-away pair and log capture of SaveTest. CipherSettingsTest cases
 * have no fixture, so they create and remove their own folders and environment variables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "framework/save/tests/SaveTestSupport.h"
#include "platform/credentials/CredentialStore.h"

namespace {

using RijndaelTest = SaveTest;

TEST_F(RijndaelTest, RoundTripIsWholeBlocksAndMatchesOpenSslCommandLine) {
    // The ö takes two bytes in UTF-8, which makes 22 bytes of text; padding brings the result to
    // 32.
    const std::string text = "{\"name\":\"Jörg\",\"n\":1}";
    auto bytes = Rijndael::Encrypt(text, cipher.PassPhrase);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size() % 16, 0u);
    EXPECT_GE(bytes->size(), text.size());
    EXPECT_EQ(Rijndael::Decrypt(*bytes, cipher.PassPhrase), text);

    const auto file = dir / "blob";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // openssl opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    EXPECT_EQ(OpenSslDecrypt(file, cipher), text);
}

TEST_F(RijndaelTest, EmptyTextFailsWithLoggedError) {
    // Encrypt itself does not throw: the caller gets an empty answer and the log names the
    // argument.
    EXPECT_FALSE(Rijndael::Encrypt("", cipher.PassPhrase));
    EXPECT_TRUE(Logged("Error: plainText"));
}

TEST_F(RijndaelTest, WorkersNameTheMissingArgument) {
    const Rijndael::Bytes key(32, 'k'), iv(16, '1'), none;
    // A valid ciphertext, so that each decrypting row below has exactly one thing wrong with it.
    const Rijndael::Bytes soup = Rijndael::EncryptStringToBytes("x", key, iv);
    struct Case {
        std::function<void()> call;
        const char* name;
    } cases[] = {
        {[&] { Rijndael::EncryptStringToBytes("", key, iv); }, "plainText"},
        {[&] { Rijndael::EncryptStringToBytes("x", none, iv); }, "Key"},
        {[&] { Rijndael::EncryptStringToBytes("x", key, none); }, "IV"},
        {[&] { Rijndael::DecryptStringFromBytes(none, key, iv); }, "cipherText"},
        {[&] { Rijndael::DecryptStringFromBytes(soup, none, iv); }, "Key"},
        {[&] { Rijndael::DecryptStringFromBytes(soup, key, none); }, "IV"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const std::invalid_argument& e) {
            // The message is the bare argument name. An exception of another type is not caught
            // here and fails the test.
            EXPECT_STREQ(e.what(), c.name);
        }
    }
}

TEST_F(RijndaelTest, DecryptFailuresAreLoggedAndThrown) {
    auto bytes = Rijndael::Encrypt("some text that spans more than one block", cipher.PassPhrase);
    ASSERT_TRUE(bytes);
    // The 40 bytes of text make 48 encrypted ones. Dropping 5 leaves 43, not a multiple of 16.
    // Keeping only the first 16 gives a whole block that decrypts to "some text that s", whose
    // last byte is no valid padding length.
    struct Case {
        Rijndael::Bytes soup;
        std::string key;
    } cases[] = {
        {Rijndael::Bytes(bytes->begin(), bytes->end() - 5), cipher.PassPhrase},  // not whole blocks
        {Rijndael::Bytes(bytes->begin(), bytes->begin() + 16),
         cipher.PassPhrase},  // cut at a block
    };
    for (const auto& c : cases) {
        logs.clear();
        EXPECT_THROW(Rijndael::Decrypt(c.soup, c.key), std::runtime_error);
        EXPECT_TRUE(Logged("Error: "));
    }
    // A wrong key: the device's pair is random, and about one wrong key in 256 still
    // ends in valid padding. Of eight wrong keys nearly all fail, logged; none gives the text.
    int failed = 0;
    for (char k = 'Q'; k < 'Q' + 8; ++k) {
        logs.clear();
        try {
            // When the padding happens to look valid, Decrypt answers garbage instead of throwing,
            // so here it is only required not to be the text.
            EXPECT_NE(Rijndael::Decrypt(*bytes, std::string(32, k)),
                      "some text that spans more than one block");
        } catch (const std::runtime_error&) {
            ++failed;
            EXPECT_TRUE(Logged("Error: "));
        }
    }
    // Two lucky keys are tolerated. At about 1 in 256 each, three or more among eight come up
    // roughly three times in a million runs.
    EXPECT_GE(failed, 6);
}

TEST_F(RijndaelTest, KeyBytesAreAsciiWithQuestionMarkForOtherCharacters) {
    // One question mark stands for each character, not each byte: é has two bytes and € three, so
    // seven bytes become four.
    EXPECT_EQ(Rijndael::AsciiBytes("aé€b"), (Rijndael::Bytes{'a', 0x3F, 0x3F, 'b'}));
    // A 32-character phrase with non-ASCII letters still makes a 32-byte key.
    std::string phrase = "é" + std::string(31, 'x');
    EXPECT_TRUE(Rijndael::Encrypt("abc", phrase));
    std::string same = "?" + std::string(31, 'x');
    // Phrases that differ only in their non-ASCII letters make the same key, so the second one
    // opens what the first one locked.
    EXPECT_EQ(Rijndael::Decrypt(*Rijndael::Encrypt("abc", phrase), same), "abc");
}

TEST(CipherSettingsTest, ProblemsAndSettingsFile) {
    // An empty answer means the pair is usable: 32 characters and 16 digits. The next three lines
    // each break one condition: a short phrase, a letter among the digits, a short vector.
    EXPECT_EQ(CipherSettings({std::string(32, 'a'), "0123456789012345"}).Problem(), "");
    EXPECT_NE(CipherSettings({std::string(31, 'a'), "0123456789012345"}).Problem(), "");
    EXPECT_NE(CipherSettings({std::string(32, 'a'), "012345678901234x"}).Problem(), "");
    EXPECT_NE(CipherSettings({std::string(32, 'a'), "01234"}).Problem(), "");

    const auto dir =
        std::filesystem::temp_directory_path() / ("cipher_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "cipher.json")
            << R"({"PassPhrase": "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "InitVector": "1234567890123456"})";
    }
    const auto fromFile = CipherSettings::FromFile(dir / "cipher.json");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->Problem(), "");
    EXPECT_EQ(fromFile->InitVector, "1234567890123456");
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(CipherSettings::FromFile("/nonexistent/cipher.json"));

    ::setenv("GAME_SAVE_PASSPHRASE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 1);
    EXPECT_FALSE(CipherSettings::FromEnvironment());  // both values are needed
    ::setenv("GAME_SAVE_IV", "9876543210987654", 1);
    // The variables are cleared right after this, ahead of the assertions, so that a failure
    // cannot leave them set for later tests.
    const auto env = CipherSettings::FromEnvironment();
    ::unsetenv("GAME_SAVE_PASSPHRASE");
    ::unsetenv("GAME_SAVE_IV");
    ASSERT_TRUE(env);
    EXPECT_EQ(env->PassPhrase, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(env->InitVector, "9876543210987654");
}

TEST(CipherSettingsTest, DevicePairIsMadeOnceAndKeptInTheCredentialStore) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("cipher_store_test_" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process id could already hold a pair, and the
    // first call would then not create one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    CredentialStore store(dir / "credentials");
    const CipherSettings first = CipherSettings::DevicePair(store);
    EXPECT_EQ(first.Problem(), "");
    EXPECT_EQ(store.Get(CipherSettings::kPassPhraseKey), first.PassPhrase);
    EXPECT_EQ((std::filesystem::status(store.Path()).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A second store object on the same file shows that the pair comes back from disk and not from
    // the first object's memory.
    CredentialStore reopened(dir / "credentials");
    const CipherSettings again = CipherSettings::DevicePair(reopened);
    EXPECT_EQ(again.PassPhrase, first.PassPhrase);
    EXPECT_EQ(again.InitVector, first.InitVector);

    // A damaged entry is an error and overwrites nothing.
    ASSERT_TRUE(reopened.Set(CipherSettings::kInitVectorKey, "12x"));
    std::string error;
    // Failure shows as an empty pass phrase, with the reason in `error`.
    EXPECT_EQ(CipherSettings::DevicePair(reopened, &error).PassPhrase, "");
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    // Both entries stay as they were, the damaged one included, so it can still be mended by hand.
    EXPECT_EQ(reopened.Get(CipherSettings::kPassPhraseKey), first.PassPhrase);
    EXPECT_EQ(reopened.Get(CipherSettings::kInitVectorKey), "12x");
    std::filesystem::remove_all(dir);
}

}  // namespace
