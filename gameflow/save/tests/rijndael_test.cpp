/*
 * Checks the save cipher and the settings that feed it. The cipher tests share the SaveTest
 * fixture, which supplies the key pair, a directory for files and the captured log lines. They go
 * from a full round trip, cross-checked by a second decryption through OpenSSL, to the ways in
 * which encrypting and decrypting must fail. The last test needs no fixture and covers the format
 * rules and the sources of the settings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "gameflow/save/tests/SaveTestSupport.h"

namespace {

using RijndaelTest = SaveTest;

TEST_F(RijndaelTest, RoundTripIsWholeBlocksAndMatchesOpenSslCommandLine) {
    // The text is 22 bytes in UTF-8, as "ö" takes two. A whole number of 16-byte blocks that is no
    // shorter than the text therefore means at least 32 bytes.
    const std::string text = "{\"name\":\"Jörg\",\"n\":1}";
    auto bytes = Rijndael::Encrypt(text, cipher.PassPhrase);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size() % 16, 0u);
    EXPECT_GE(bytes->size(), text.size());
    EXPECT_EQ(Rijndael::Decrypt(*bytes, cipher.PassPhrase), text);

    const auto file = dir / "blob";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before they are read back below.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    EXPECT_EQ(OpenSslDecrypt(file, cipher), text);
}

// Encrypt reports empty text through an empty result and a log line, not through an exception.
TEST_F(RijndaelTest, EmptyTextFailsWithLoggedError) {
    EXPECT_FALSE(Rijndael::Encrypt("", cipher.PassPhrase));
    EXPECT_TRUE(Logged("Error: plainText"));
}

// Unlike Encrypt, the worker functions throw, and the exception text is exactly the name of the
// argument that was empty. Each case leaves out one argument and keeps the others valid.
TEST_F(RijndaelTest, WorkersNameTheMissingArgument) {
    const Rijndael::Bytes key(32, 'k'), iv(16, '1'), none;
    // Real cipher text, so that the last two cases can fail on the key or the vector alone.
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
            // Reached when the call did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.name);
        }
    }
}

TEST_F(RijndaelTest, DecryptFailuresAreLoggedAndThrown) {
    // 40 characters need at least 48 bytes, so the result can be cut both inside a block and at a
    // block's end.
    auto bytes = Rijndael::Encrypt("some text that spans more than one block", cipher.PassPhrase);
    ASSERT_TRUE(bytes);
    struct Case {
        Rijndael::Bytes soup;
        std::string key;
    } cases[] = {
        {*bytes, std::string(32, 'W')},                                          // wrong key
        {Rijndael::Bytes(bytes->begin(), bytes->end() - 5), cipher.PassPhrase},  // not whole blocks
        {Rijndael::Bytes(bytes->begin(), bytes->begin() + 16),
         cipher.PassPhrase},  // cut at a block
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a line logged by an earlier one cannot satisfy the check.
        logs.clear();
        EXPECT_THROW(Rijndael::Decrypt(c.soup, c.key), std::runtime_error);
        EXPECT_TRUE(Logged("Error: "));
    }
}

TEST_F(RijndaelTest, KeyBytesAreAsciiWithQuestionMarkForOtherCharacters) {
    // One question mark per character, not per byte: "é" is two bytes and "€" three in UTF-8, yet
    // the seven bytes of this text become four.
    EXPECT_EQ(Rijndael::AsciiBytes("aé€b"), (Rijndael::Bytes{'a', 0x3F, 0x3F, 'b'}));
    // A 32-character phrase with non-ASCII letters still makes a 32-byte key.
    std::string phrase = "é" + std::string(31, 'x');
    EXPECT_TRUE(Rijndael::Encrypt("abc", phrase));
    std::string same = "?" + std::string(31, 'x');
    // Both phrases turn into the same key bytes, so text written with the accented one reads back
    // with the question mark.
    EXPECT_EQ(Rijndael::Decrypt(*Rijndael::Encrypt("abc", phrase), same), "abc");
}

TEST(CipherSettingsTest, ProblemsAndSettingsFile) {
    EXPECT_EQ(CipherSettings({std::string(32, 'a'), "0123456789012345"}).Problem(), "");
    // In turn: a phrase one character short, a vector of the right length with a letter at its
    // end, and a vector that is too short.
    EXPECT_NE(CipherSettings({std::string(31, 'a'), "0123456789012345"}).Problem(), "");
    EXPECT_NE(CipherSettings({std::string(32, 'a'), "012345678901234x"}).Problem(), "");
    EXPECT_NE(CipherSettings({std::string(32, 'a'), "01234"}).Problem(), "");

    const auto shipped = CipherSettings::FromFile(std::filesystem::path(GAME_RESOURCES_DIR) /
                                                  "Save" / "CipherSettings.json");
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->Problem(), "");
    // A path that does not exist is answered with an empty optional, not an exception.
    EXPECT_FALSE(CipherSettings::FromFile("/nonexistent/cipher.json"));

    ::setenv("GAME_SAVE_PASSPHRASE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 1);
    EXPECT_FALSE(CipherSettings::FromEnvironment());  // both values are needed
    ::setenv("GAME_SAVE_IV", "9876543210987654", 1);
    const auto env = CipherSettings::FromEnvironment();
    ::unsetenv("GAME_SAVE_PASSPHRASE");
    ::unsetenv("GAME_SAVE_IV");
    // Asserted after both variables are unset, because a failing assertion leaves the function and
    // would hand them on to later tests.
    ASSERT_TRUE(env);
    EXPECT_EQ(env->PassPhrase, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(env->InitVector, "9876543210987654");
}

}  // namespace
