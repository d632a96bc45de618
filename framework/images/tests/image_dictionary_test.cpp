/*
 * Checks image and colour lookups against a small dictionary parsed from JSON, and the module
 * start that fills it from a settings asset. The fixture installs its dictionary as the singleton
 * and collects the device log lines that name it, so a test can assert an answer and also whether
 * a message came with it. Later tests replace or clear that singleton first, to see an empty
 * dictionary, the shipped resource or the asset given at module start. Singleton and log sink are
 * shared by the whole process, so the tests rely on TearDown to reset them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"
#include "framework/images/ImageDictionaryInitialize.h"

namespace {
class ImageDictionaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The developer echo puts every Trace text on the device log, which the test reads.
        Trace::SetGate(nullptr);
        Trace::SetEcho(true);
        // The sink captures this fixture, so TearDown has to remove it before the fixture is gone.
        // Lines from other modules are dropped, which keeps the counts below exact.
        Trace::SetDeviceLogSink([this](std::string_view line) {
            if (line.find("ImageDictionary") != std::string_view::npos) logs.emplace_back(line);
        });
        // Keys and values pair up by position. The two colours cover both accepted forms, a hex
        // text and a list of four numbers.
        auto d = ImageDictionary::FromJson(nlohmann::json::parse(R"({
            "ImagesDictionary": {"_keys": ["anonimo64", "Dog001"], "_values": ["Avatar_Anon", "Avatar_Dog001"]},
            "ColorsDictionary": {"_keys": ["gold", "sky"], "_values": ["#FFC83D", [0.2, 0.6, 1.0, 0.5]]}
        })"));
        ImageDictionary::SetSingletonInstanceTo(d);
    }
    void TearDown() override {
        Trace::SetDeviceLogSink(nullptr);
        Trace::SetEcho(false);
        ImageDictionary::SetSingletonInstanceTo(nullptr);
    }
    std::vector<std::string> logs;
};
}  // namespace

TEST_F(ImageDictionaryTest, LooksUpSpritesByExactKey) {
    auto s = ImageDictionary::GetImage("anonimo64");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "Avatar_Anon");
    EXPECT_GT(s->width(), 0);
    EXPECT_EQ(ImageDictionary::GetImage("Anonimo64"), nullptr);
    EXPECT_EQ(ImageDictionary::GetImage("nothing"), nullptr);
    EXPECT_TRUE(logs.empty());
}

TEST_F(ImageDictionaryTest, MissingColourLogsOncePerCallAndAnswersBlack) {
    EXPECT_EQ(ImageDictionary::GetColor("sky"), (engine::Color{0.2f, 0.6f, 1.0f, 0.5f}));
    engine::Color gold = ImageDictionary::GetColor("gold");
    // The middle byte of "#FFC83D" is hex C8, which is 200, so green is 200/255 or about 0.784.
    EXPECT_NEAR(gold.g, 200 / 255.0f, 1e-6);
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(ImageDictionary::GetColor("purple"), (engine::Color{0, 0, 0, 1}));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("ImageDictionary: Color purple not present on dictionary"),
              std::string::npos)
        << logs[0];
    // A miss is not remembered: asking for the same name again logs again.
    ImageDictionary::GetColor("purple");
    EXPECT_EQ(logs.size(), 2u);
}

TEST_F(ImageDictionaryTest, WithoutAColourMapAnswersBlackSilently) {
    // Here the images entry is null and the colours entry is absent; both lookups must still
    // answer, without a log line.
    ImageDictionary::SetSingletonInstanceTo(
        ImageDictionary::FromJson(nlohmann::json::parse(R"({"ImagesDictionary": null})")));
    EXPECT_EQ(ImageDictionary::GetColor("gold"), (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(ImageDictionary::GetImage("anonimo64"), nullptr);
    EXPECT_TRUE(logs.empty());
    // "zz" holds no hex digits, so parsing has to throw instead of settling for some colour.
    EXPECT_THROW(ImageDictionary::FromJson(nlohmann::json::parse(
                     R"({"ColorsDictionary": {"_keys": ["a"], "_values": ["#zz"]}})")),
                 std::invalid_argument);
}

TEST_F(ImageDictionaryTest, LoadsTheShippedResourceOnFirstUse) {
    // With no singleton set, instance() loads the resource itself, so this test needs the shipped
    // resource folder.
    ImageDictionary::SetSingletonInstanceTo(nullptr);
    ASSERT_NE(ImageDictionary::instance(), nullptr);
    EXPECT_TRUE(ImageDictionary::GetImage("anonimo64"));
    EXPECT_TRUE(ImageDictionary::GetImage("trainerPhoto"));
    EXPECT_TRUE(ImageDictionary::GetImage("Dog001"));
}

TEST_F(ImageDictionaryTest, ModuleStartLoadsTheAssetAndReportsReady) {
    ImageDictionary::SetSingletonInstanceTo(nullptr);
    ImageDictionaryInitialize init;
    EXPECT_EQ(init.Link().velmorName, "ImageDictionary");
    EXPECT_FALSE(init.Link().required);
    std::string asked;
    int ready = 0;
    VelmorInitParameters p(
        nullptr, [&] { ++ready; },
        [&](const std::string& name, SettingsCallback cb) {
            asked = name;
            cb(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(
                R"({"ColorsDictionary": {"_keys": ["x"], "_values": ["#010203"]}})")));
        });
    init.Initialize(p);
    EXPECT_EQ(asked, "ImageDictionary");
    EXPECT_EQ(ready, 1);
    EXPECT_NEAR(ImageDictionary::GetColor("x").b, 3 / 255.0f, 1e-6);
    // Without an asset loader nothing happens.
    ImageDictionary::SetSingletonInstanceTo(nullptr);
    init.Initialize(VelmorInitParameters(
        nullptr, [&] { ++ready; }, nullptr));
    // Still 1 from the first start: without a loader the ready callback is not called either.
    EXPECT_EQ(ready, 1);
}
