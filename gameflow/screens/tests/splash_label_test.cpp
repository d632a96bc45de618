// The splash canvas's loading label.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "gameflow/screens/StartScreens.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/localization/tests/InstallTable.h"

namespace {

// The splash is built before the localization tables are loaded; its "Loading" label must
// not keep showing the key, whichever comes first: the tables or the label being shown.
class SplashLoadingLabel : public ::testing::TestWithParam<bool> {
  protected:
    // The localization state is cleared first, so a table installed by an earlier test cannot
    // decide the result. The log sink is swapped for a silent one, and the old one is kept for
    // TearDown to put back.
    void SetUp() override {
        Localization::ResetStaticState();
        engine::UISystem::Get().Install(eng);
        previous = engine::SetLogSink([](engine::LogLevel, std::string_view) {});
        canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>();
    }
    void TearDown() override {
        engine::SetLogSink(previous);
        engine::UISystem::Get().Uninstall();
        Localization::ResetStaticState();
    }
    static void InstallTables() {
        // Spanish is picked so that the expected text differs both from the key and from the
        // English column.
        InstallTable("KEY,EN,ES\n<LOADING>,Loading...,Cargando...\n", Language::Spanish, true);
    }
    engine::Engine eng;
    engine::LogSink previous;
    engine::GameObject* canvas = nullptr;
};

TEST_P(SplashLoadingLabel, ShowsTheTranslationOnceTheTablesAreLoaded) {
    const bool tablesFirst = GetParam();
    AddSplashCanvas(canvas, canvas);
    engine::GameObject* loading = canvas->Find("Loading");
    ASSERT_NE(loading, nullptr);
    auto* label = loading->GetComponent<engine::Label>();
    ASSERT_NE(label, nullptr);
    // The indicator starts hidden, so the test itself decides when the label is first shown.
    EXPECT_FALSE(loading->ActiveSelf());

    if (tablesFirst) InstallTables();
    // In the LabelFirst case the next frame runs with the label active and no tables, and the
    // frame after the install must replace what it showed. In the TablesFirst case the text is
    // available from the first frame.
    loading->SetActive(true);
    eng.RunFrame();
    if (!tablesFirst) InstallTables();
    eng.RunFrame();
    EXPECT_EQ(label->text(), "Cargando...");
}

INSTANTIATE_TEST_SUITE_P(Order, SplashLoadingLabel, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TablesFirst" : "LabelFirst"; });

}  // namespace
