/*
 * Exercises saving and loading through TestRecord: what lands in the main file and its twin, which
 * of the two a load picks, and what is left after a failure. Cases that need a special file build
 * it with WriteRecord or WriteBytes, bypassing Save, then call Load and inspect the record, the
 * logs and the folder. The JsonFieldTest cases at the end work on text alone, without folder or
 * cipher.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>

#include "framework/save/tests/SaveTestSupport.h"

namespace {

using DataTest = SaveTest;

// An unreadable file gives an empty vector, so a comparison with real contents fails rather than
// throws.
Rijndael::Bytes FileBytes(const std::filesystem::path& p) {
    std::string error;
    return SaveFiles::ReadAll(p, error).value_or(Rijndael::Bytes{});
}

void WriteBytes(const std::filesystem::path& p, const Rijndael::Bytes& b) {
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(SaveFiles::WriteAllSynced(p, b, error)) << error;
}

// A file holding the given record as saved at `when`.
void WriteRecord(const std::filesystem::path& p, int counter, DateTime when,
                 const std::string& passPhrase) {
    TestRecord r;
    r.Counter = counter;
    // Save is avoided because the file has to carry `when` as its save time. The pass phrase must
    // make a valid key, since the encrypted result is dereferenced directly.
    r.Save_Time_Binary = when.ToBinary();
    WriteBytes(p, *Rijndael::Encrypt(r.ToJsonText(), passPhrase));
}

TEST_F(DataTest, SavedFileIsEncryptedJsonWithBaseFieldsFirst) {
    TestRecord r;
    r.Counter = 7;
    r.Name = "Ana";
    r.Items = {1, 2};
    r.Stamp = DateTime(2026, 12, 20, 5, 0, 0, 0, DateTimeKind::Utc);
    ASSERT_TRUE(r.Save());
    EXPECT_TRUE(r.FirstSave);

    const auto main = FileBytes(r.MainFilePath());
    // One save leaves both files, byte for byte the same.
    EXPECT_EQ(main, FileBytes(r.TempFilePath()));
    ASSERT_EQ(main.size() % 16, 0u);
    // Read back with the OpenSSL command line, independently of our cipher code.
    const auto j = nlohmann::ordered_json::parse(OpenSslDecrypt(r.MainFilePath(), cipher));
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Save_Time_Binary", "Saveable", "FirstSave",
                                              "Counter", "Name", "Items", "_stamp_binary"}));
    EXPECT_EQ(j["Save_Time_Binary"].get<int64_t>(), r.Save_Time.ToBinary());
    EXPECT_EQ(j["_stamp_binary"].get<int64_t>(), r.Stamp.ToBinary());
    // The flag is already true inside the file, so it has to be set before the record is turned
    // into JSON.
    EXPECT_TRUE(j["FirstSave"].get<bool>());
}

TEST_F(DataTest, LoadRestoresFieldsAndSaveTimeFromItsBinary) {
    TestRecord r;
    r.Counter = 3;
    r.Items = {4, 5, 6};
    r.Stamp = DateTime(2025, 1, 2, 3, 4, 5, 6, DateTimeKind::Utc);
    ASSERT_TRUE(r.Save());

    TestRecord fresh;
    const TestRecord loaded = fresh.Load();
    EXPECT_EQ(loaded.Counter, 3);
    EXPECT_EQ(loaded.Items, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(loaded.Stamp, r.Stamp);
    // The kind survives because the binary form carries it along with the time.
    EXPECT_EQ(loaded.Stamp.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(loaded.Save_Time, DateTime::FromBinary(loaded.Save_Time_Binary));
    EXPECT_EQ(loaded.Save_Time.ToBinary(), r.Save_Time_Binary);
    EXPECT_FALSE(fresh.LoadLock);
    EXPECT_TRUE(logs.empty());
}

// Each row starts with neither file, arranges its own and loads. The later save time wins, a tie
// goes to the main file, and an unreadable file gives way to the other with a log line. With
// counter 1 at 12:00:00 in the main file and counter 2 at 12:00:01 in the twin, the load answers
// 2.
TEST_F(DataTest, ChoosesBetweenMainAndTwin) {
    const DateTime t0(2026, 6, 1, 12, 0, 0, 0, DateTimeKind::Local);
    const DateTime t1 = t0 + TimeSpan::FromSeconds(1);
    TestRecord probe;
    const auto mainPath = probe.MainFilePath(), tempPath = probe.TempFilePath();
    // 48 bytes are three whole cipher blocks, so it is the content and not the length that makes
    // this unreadable.
    const Rijndael::Bytes garbage(48, 0xAB);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int expected;
        const char* log;
    } cases[] = {
        {"newer twin wins",
         [&] {
             WriteRecord(mainPath, 1, t0, cipher.PassPhrase),
                 WriteRecord(tempPath, 2, t1, cipher.PassPhrase);
         },
         2, nullptr},
        {"older twin loses",
         [&] {
             WriteRecord(mainPath, 1, t1, cipher.PassPhrase),
                 WriteRecord(tempPath, 2, t0, cipher.PassPhrase);
         },
         1, nullptr},
        {"equal times give the main file",
         [&] {
             WriteRecord(mainPath, 1, t0, cipher.PassPhrase),
                 WriteRecord(tempPath, 2, t0, cipher.PassPhrase);
         },
         1, nullptr},
        {"truncated main loads from the twin",
         [&] {
             WriteRecord(tempPath, 2, t0, cipher.PassPhrase);
             auto b = FileBytes(tempPath);
             // Seven bytes short of a multiple of 16 leaves a broken last block, which fails to
             // decrypt under any key.
             b.resize(b.size() - 7);
             WriteBytes(mainPath, b);
         },
         2, "Carga Fallado: "},
        {"undecryptable twin: main used",
         [&] { WriteRecord(mainPath, 1, t0, cipher.PassPhrase), WriteBytes(tempPath, garbage); }, 1,
         "Carga de TEMP Fallado: "},
        {"twin under another key: main used",
         [&] {
             // The twin has the later time here, so getting 1 shows that a file which cannot be
             // read does not compete on time.
             WriteRecord(mainPath, 1, t0, cipher.PassPhrase),
                 WriteRecord(tempPath, 2, t1, std::string(32, 'z'));
         },
         1, "Carga de TEMP Fallado: "},
        {"only the twin", [&] { WriteRecord(tempPath, 2, t0, cipher.PassPhrase); }, 2, nullptr},
        {"main not JSON",
         [&] {
             // This decrypts without trouble and fails only in the JSON parser; the load treats it
             // like an undecryptable file and takes the twin.
             WriteBytes(mainPath, *Rijndael::Encrypt("not json", cipher.PassPhrase));
             WriteRecord(tempPath, 2, t0, cipher.PassPhrase);
         },
         2, "Carga Fallado: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveFiles::DeleteSavedFile(probe.SAVE_FILE());
        logs.clear();
        c.arrange();
        TestRecord fresh;
        EXPECT_EQ(fresh.Load().Counter, c.expected);
        if (c.log)
            EXPECT_TRUE(Logged(c.log));
        else
            EXPECT_TRUE(logs.empty());
        // Whatever won is in the main file now, so a cut-off next save cannot lose it.
        if (auto again = fresh.LoadFrom(mainPath))
            EXPECT_EQ(again->Counter, c.expected);
        else
            ADD_FAILURE() << "main file unreadable after load";
    }
}

// With neither file present, Load answers the values of the object it was called on, so fields set
// beforehand act as defaults. Missing files are a normal first start and log nothing.
TEST_F(DataTest, NoFilesGivesTheObjectItself) {
    TestRecord r;
    r.Counter = 42;
    r.Name = "mine";
    const TestRecord loaded = r.Load();
    EXPECT_EQ(loaded.Counter, 42);
    EXPECT_EQ(loaded.Name, "mine");
    EXPECT_FALSE(r.LoadLock);
    EXPECT_TRUE(logs.empty());
}

TEST_F(DataTest, UnsaveableRecordWritesNothing) {
    TestRecord r;
    r.Saveable = false;
    EXPECT_FALSE(r.Save());
    EXPECT_FALSE(std::filesystem::exists(r.MainFilePath()));
    EXPECT_FALSE(std::filesystem::exists(r.TempFilePath()));
    EXPECT_FALSE(r.FirstSave);
}

TEST_F(DataTest, BothFilesUnreadableAreKeptAsideBeforeTheNextSave) {
    TestRecord r;
    // Both files are well-formed but encrypted under another key, as if the device's pair had
    // changed.
    WriteRecord(r.MainFilePath(), 9, DateTime::Now(), std::string(32, 'q'));
    WriteRecord(r.TempFilePath(), 9, DateTime::Now(), std::string(32, 'q'));
    const auto original = FileBytes(r.MainFilePath());

    const TestRecord loaded = r.Load();
    EXPECT_EQ(loaded.Counter, 0);
    EXPECT_TRUE(Logged("DATA: unreadable save file kept as "));
    // The minimum time marks a record that did not come from a file.
    ASSERT_TRUE(loaded.Save_Time == DateTime::MinValue());

    // This save writes to the original names. Had the load not renamed the old files, it would
    // destroy the only copies of them.
    TestRecord next = loaded;
    next.Counter = 1;
    ASSERT_TRUE(next.Save());
    auto kept = r.MainFilePath();
    kept += ".corrupt";
    EXPECT_EQ(FileBytes(kept), original);
    auto keptTwin = r.TempFilePath();
    keptTwin += ".corrupt";
    EXPECT_TRUE(std::filesystem::exists(keptTwin));
}

TEST_F(DataTest, DeletingRemovesALoneTwinToo) {
    TestRecord r;
    r.Counter = 5;
    ASSERT_TRUE(r.Save());
    std::filesystem::remove(r.MainFilePath());  // as after a crash during the first save
    EXPECT_TRUE(SaveFiles::DeleteSavedFile(r.SAVE_FILE()));
    EXPECT_FALSE(std::filesystem::exists(r.TempFilePath()));
    TestRecord fresh;
    // A twin left behind by the delete would bring counter 5 back here.
    EXPECT_EQ(fresh.Load().Counter, 0);
    EXPECT_FALSE(SaveFiles::DeleteSavedFile(r.SAVE_FILE()));
}

TEST_F(DataTest, FailedSaveIsReportedAndLeavesTheMainFile) {
    TestRecord r;
    r.Counter = 1;
    ASSERT_TRUE(r.Save());
    const auto before = FileBytes(r.MainFilePath());
    // A folder where the twin should be makes its creation fail.
    std::filesystem::remove(r.TempFilePath());
    std::filesystem::create_directory(r.TempFilePath());
    r.Counter = 2;
    // The twin cannot be written, and the main file must still hold counter 1 afterwards. So a
    // save may touch the main file only once the twin has been written.
    EXPECT_FALSE(r.Save());
    EXPECT_TRUE(Logged("DATA: Save Failed!, reason: "));
    EXPECT_EQ(FileBytes(r.MainFilePath()), before);
    // The lock has to be released on the failing path as well as on success.
    EXPECT_FALSE(r.SaveLock);
}

TEST_F(DataTest, EncryptionFailureIsReported) {
    // Replaces the pair from SetUp with a five-character phrase, which makes no valid key. The
    // next test's SetUp installs a fresh pair, so this does not leak.
    CipherSettings::Set({"short", "0123456789012345"});
    TestRecord r;
    EXPECT_FALSE(r.Save());
    EXPECT_TRUE(Logged("Error: "));
    EXPECT_FALSE(std::filesystem::exists(r.MainFilePath()));
    EXPECT_FALSE(r.SaveLock);
}

TEST_F(DataTest, MissingKeysOfAnOlderFileKeepDefaults) {
    TestRecord r;
    WriteBytes(r.MainFilePath(),
               *Rijndael::Encrypt(R"({"Save_Time_Binary":0,"Counter":"bad"})", cipher.PassPhrase));
    const TestRecord loaded = r.Load();
    // A value of the wrong type counts like a missing key: "bad" is no number, so Counter keeps 0,
    // just as the absent Name keeps "fresh". The load itself still succeeds.
    EXPECT_EQ(loaded.Counter, 0);
    EXPECT_EQ(loaded.Name, "fresh");
    EXPECT_TRUE(loaded.Saveable);
}

TEST_F(DataTest, SingleFileReaders) {
    TestRecord r;
    const DateTime t0(2026, 3, 1, 8, 0, 0, 0, DateTimeKind::Utc);
    WriteRecord(dir / "a", 1, t0, cipher.PassPhrase);
    WriteRecord(dir / "b", 2, t0 + TimeSpan::FromSeconds(1), cipher.PassPhrase);
    // Not a whole number of cipher blocks: decryption fails under any key.
    WriteBytes(dir / "bad", Rijndael::Bytes(33, 1));
    EXPECT_EQ(r.LoadFrom(dir / "a")->Save_Time, t0);
    EXPECT_FALSE(r.LoadFrom(dir / "bad"));
    EXPECT_FALSE(r.LoadFrom(dir / "missing"));
    // LoadFrom tells of a damaged or missing file only by its empty answer. LoadFrom_old, checked
    // below, also logs the failure.
    EXPECT_TRUE(logs.empty());
    EXPECT_TRUE(r.CheckTempIsNewer(dir / "a", dir / "b"));
    EXPECT_FALSE(r.CheckTempIsNewer(dir / "b", dir / "a"));
    // A missing twin does not count as newer, whatever the main file holds.
    EXPECT_FALSE(r.CheckTempIsNewer(dir / "a", dir / "missing"));
    // File "b" does hold a save time, but LoadFrom_old does not turn the binary value back into
    // Save_Time, so the default stays.
    EXPECT_EQ(r.LoadFrom_old(dir / "b")->Save_Time, DateTime::MinValue());
    EXPECT_FALSE(r.LoadFrom_old(dir / "bad"));
    EXPECT_TRUE(Logged("LoadFailed: Decrypting: "));
}

// A number is taken when the field's type can hold its value, however it is written: 2.0 goes into
// an int as 2, while 2.5 goes only into the float. 2147483648 is one above the largest int and is
// refused there but fits int64_t; 9223372036854775808.0 is one above the largest int64_t; 1e300 is
// beyond even a float.
TEST(JsonFieldTest, NumbersAreTakenOnlyWhenTheFieldCanHoldThem) {
    using Json = nlohmann::ordered_json;
    struct Case {
        const char* value;
        bool intTaken;
        int intValue;
        bool longTaken;
        bool floatTaken;
    } cases[] = {
        {"7", true, 7, true, true},
        {"2.0", true, 2, true, true},
        {"-2147483648", true, std::numeric_limits<int>::min(), true, true},
        {"2147483648", false, 0, true, true},
        {"-2147483649", false, 0, true, true},
        {"18446744073709551615", false, 0, false, true},
        {"9223372036854775808.0", false, 0, false, true},
        {"2.5", false, 0, false, true},
        {"1e300", false, 0, false, false},
        {"-1e300", false, 0, false, false},
        {"\"3\"", false, 0, false, false},
        {"true", false, 0, false, false},
        {"[1]", false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Json j = Json::parse(std::string(R"({"v": )") + c.value + "}");
        // No row holds -5, so finding it again proves that a refused value leaves the field
        // untouched.
        int i = -5;
        EXPECT_EQ(JsonField(j, "v", i), c.intTaken);
        EXPECT_EQ(i, c.intTaken ? c.intValue : -5);
        int64_t l = -5;
        EXPECT_EQ(JsonField(j, "v", l), c.longTaken);
        float f = -5;
        EXPECT_EQ(JsonField(j, "v", f), c.floatTaken);
        if (!c.floatTaken) {
            EXPECT_EQ(f, -5.0f);
        }
        // Lists are all or nothing: [1, 2.5] is refused as a whole and leaves {9}, although its
        // first element would fit.
        std::vector<int> list{9};
        const Json array = Json::parse(std::string(R"({"v": [1, )") + c.value + "]}");
        EXPECT_EQ(JsonField(array, "v", list), c.intTaken);
        const std::vector<int> expected =
            c.intTaken ? std::vector<int>{1, c.intValue} : std::vector<int>{9};
        EXPECT_EQ(list, expected);
    }
    // Booleans are not converted from numbers, so 0 does not turn the flag off.
    bool flag = true;
    EXPECT_FALSE(JsonField(Json::parse(R"({"v": 0})"), "v", flag));
    EXPECT_TRUE(flag);
}

TEST(JsonFieldTest, SavedTextNestedTooDeeplyIsNotARecord) {
    // The brackets balance, so depth alone is what makes this text unacceptable. It must end in an
    // exception that a load can handle, not in exhausted stack.
    const std::string deep =
        R"({"Counter": 3, "Name": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(TestRecord::FromJsonText(deep), std::runtime_error);
    // Moderate nesting still parses: Items does not fit a list of ints and is passed over, while
    // Counter is read.
    EXPECT_EQ(TestRecord::FromJsonText(R"({"Counter": 3, "Items": [[[1]]]})").Counter, 3);
}

}  // namespace
