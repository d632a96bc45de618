// The settings pop-up's language carousel and switches in the real game, headless: scripted
// taps on the arrows and the language entries, the state dump and screenshots at known pixels.
// The pop-up opens from the side menu; without the privacy row its carousel's middle is at
// (540, 637) and the arrows at x 100 and 980 (pixels from the bottom left of 1080x1920).
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/tests/HomeFixture.h"
#include "ui/localization/LocalizedComponents.h"

namespace {

using namespace hometest;

constexpr int kCarouselY = 637;
constexpr int kLeftArrowX = 100, kRightArrowX = 980;
// The sound toggle's middle and its knob when on (the label sits left of the knob).
constexpr int kSoundToggleX = 820, kSoundToggleY = 1195, kKnobOnX = 886;

// The side menu, then its settings button (below the roulette button).
const std::string kOpenSettings = "300 tap 980 1650\n360 tap 350 1345\n";

// One of the six languages: its locale, the name the dump gives it and three texts of the table.
struct Lang {
    const char* locale;
    const char* name;
    const char* on;
    const char* settings;
    const char* arena3;
};
const Lang kLanguages[] = {
    {"en_US.UTF-8", "English", "On", "Settings", "Green Meadow"},
    {"es_ES.UTF-8", "Spanish", "Sí", "Ajustes", "Prado verde"},
    {"fr_FR.UTF-8", "French", "Oui", "Paramètres", "Pré vert"},
    {"de_DE.UTF-8", "German", "An", "Einstellungen", "Grüne Wiese"},
    {"pt_BR.UTF-8", "Portuguese", "Sim", "Configurações", "Prado verde"},
    {"ru_RU.UTF-8", "Russian", "Вкл", "Настройки", "Зелёный луг"},
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string Taps(int firstFrame, int x, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += std::to_string(firstFrame + 30 * i) + " tap " + std::to_string(x) + " " + std::to_string(kCarouselY) + "\n";
    return s;
}

bool Gold(Pixel p) { return p.r > 200 && p.g > 140 && p.b < 120; }
bool White(Pixel p) { return p.r > 235 && p.g > 235 && p.b > 235; }

class Carousel : public Home {
  protected:
    // The side menu laid out without a sign-in service (no connect button above settings).
    void SetUp() override {
        Returning(3, 4, [](Profile&) { SignInServices::Install(nullptr); });
    }
    // The language entries' dumps by language name, read from their object names.
    nlohmann::json Slate(const nlohmann::json& dump, const std::string& code) {
        for (auto& [path, c] : Components(dump, "LangSlate"))
            if (path.size() >= code.size() && path.compare(path.size() - code.size(), code.size(), code) == 0) return c;
        ADD_FAILURE() << "no entry " << code;
        return nlohmann::json::object();
    }
    std::vector<std::string> ToggleTexts(const nlohmann::json& dump) {
        std::vector<std::string> out;
        for (const char* row : {"SoundRow/SoundButton/Text", "MusicRow/MusicButton/Text",
                                "NotificationsRow/NotificationsButton/Text"})
            for (const auto& s : dump["scenes"])
                for (const auto& o : s["objects"])
                    if (o["path"].get<std::string>().find(row) != std::string::npos)
                        for (const auto& c : o["components"])
                            if (c.contains("text")) out.push_back(c["text"]);
        return out;
    }
    // The chosen entry is whole in the middle of the carousel and gold; the sound toggle's knob
    // is clear of its label, which is drawn beside it.
    void ExpectChosenInTheMiddle(const std::string& what) {
        SCOPED_TRACE(what);
        gametest::Shot shot(Shot());
        ASSERT_TRUE(shot.Loaded());
        for (int dx : {-150, -60, 0, 60, 150}) EXPECT_TRUE(Gold(shot.AtUp(540 + dx, kCarouselY + 30))) << dx;
        for (int dx = -28; dx <= 28; dx += 4)
            for (int dy = -28; dy <= 28; dy += 4) {
                if (dx * dx + dy * dy > 28 * 28) continue;
                EXPECT_TRUE(White(shot.AtUp(kKnobOnX + dx, kSoundToggleY + dy))) << "knob " << dx << "," << dy;
            }
        int text = 0;
        for (int x = kSoundToggleX - 100; x < kKnobOnX - 40; ++x)
            for (int y = kSoundToggleY - 20; y <= kSoundToggleY + 20; y += 2) text += White(shot.AtUp(x, y));
        EXPECT_GT(text, 20) << "no label left of the knob";
    }
};

// From English the right arrow brings each next language to the middle, the left arrow each
// previous one; an arrow shows exactly while there is a language on its side.
TEST_F(Carousel, TheArrowsMoveItOneLanguageEachWay) {
    ScopedEnv lang("LC_ALL", "en_US.UTF-8"), eu("GAME_EU_USER", "0");
    struct Case {
        int rights, lefts;
        int centred;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {4, 0, 4}, {5, 0, 5}, {5, 1, 4}, {5, 4, 1}, {5, 5, 0}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rights) + " right, " + std::to_string(c.lefts) + " left");
        std::filesystem::remove_all(dir.Path() / "data");
        const std::string script = kOpenSettings + Taps(450, kRightArrowX, c.rights) +
                                   Taps(450 + 30 * c.rights, kLeftArrowX, c.lefts);
        ASSERT_EQ(Run({"--frames", std::to_string(480 + 30 * (c.rights + c.lefts)), "--screenshot", Shot()}, script), 0);
        const nlohmann::json settings = One(Dump(), "SettingsPanelController");
        EXPECT_EQ(settings["centred"], kLanguages[c.centred].name);
        EXPECT_EQ(settings["arrows"], (nlohmann::json{c.centred > 0, c.centred < 5}));
        // The arrows move the carousel only: English stays chosen.
        EXPECT_EQ(settings["tempLang"], "English");
        EXPECT_TRUE(Slate(Dump(), "Lang_EN")["active"]);
    }
}

// In each language the pop-up opens with that language whole in the middle and highlighted, its
// switches say "on" in it beside their knobs; a tap on a neighbour chooses it, slides it to the
// middle, highlights it and retranslates the pop-up and the home card's arena name.
TEST_F(Carousel, TheChosenLanguageIsCentredHighlightedAndEverythingFollowsIt) {
    ScopedEnv eu("GAME_EU_USER", "0");
    const char* codes[] = {"Lang_EN", "Lang_ES", "Lang_FR", "Lang_DE", "Lang_PT", "Lang_RU"};
    for (int i = 0; i < 6; ++i) {
        const Lang& start = kLanguages[i];
        SCOPED_TRACE(start.name);
        ScopedEnv lang("LC_ALL", start.locale);
        // The neighbour on the right (on the left for the last one), tapped where it shows.
        const int next = i < 5 ? i + 1 : i - 1;
        const int nextX = i < 5 ? 540 + 301 : 540 - 301;
        struct Step {
            int frames;
            const Lang& shown;
            int chosen;
        } steps[] = {{440, start, i}, {520, kLanguages[next], next}};
        for (const Step& st : steps) {
            std::filesystem::remove_all(dir.Path() / "data");
            const std::string script = kOpenSettings + "450 tap " + std::to_string(nextX) + " " + std::to_string(kCarouselY) + "\n";
            ASSERT_EQ(Run({"--frames", std::to_string(st.frames), "--screenshot", Shot()}, script), 0);
            Keep(std::string("carousel_") + start.name + "_" + std::to_string(st.frames));
            const nlohmann::json dump = Dump();
            const nlohmann::json settings = One(dump, "SettingsPanelController");
            EXPECT_EQ(settings["tempLang"], kLanguages[st.chosen].name);
            EXPECT_EQ(settings["centred"], kLanguages[st.chosen].name);
            const nlohmann::json slate = Slate(dump, codes[st.chosen]);
            EXPECT_TRUE(slate["active"]);
            EXPECT_GT(slate["alpha"].get<float>(), 0.99f);
            EXPECT_EQ(ToggleTexts(dump), (std::vector<std::string>(3, st.shown.on)));
            EXPECT_TRUE(ShowsText(dump, st.shown.settings));
            EXPECT_EQ(One(dump, "HomeArenaCard")["arenaName"], st.shown.arena3);
            ExpectChosenInTheMiddle(std::to_string(st.frames));
        }
    }
}

}  // namespace

namespace {

using namespace hometest;

// Labels of the home screen and of the pop-up and card it keeps for the whole run follow a
// change of language made at run time, as the settings pop-up makes it.
TEST_F(HomeScripted, KeptLabelsFollowAChangeOfLanguage) {
    const std::map<std::string, std::string> spanish{{"<CONNECTION_ISSUE_TITLE>", "Sin conexión"},
                                                     {"<RETRY>", "Reintentar"},
                                                     {"<HOUSE_AD_CLOSE>", "Cerrar"},
                                                     {"<HOUSE_AD_BANNER>", "¡Nuevos potenciadores te esperan en la tienda!"},
                                                     {"<PLAY>", "Jugar"}};
    std::map<std::string, std::string> seen;
    std::string arena;
    Returning(3, 4);
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        Localization::ChangeLanguage(Language::Spanish);
        co_await Frames(2);
        // The hidden ones are shown afterwards, as the no-connection advice and the ad card are.
        for (LocalizationText* t : engine::FindObjectsOfType<LocalizationText>(true))
            if (spanish.count(t->Key))
                for (engine::GameObject* o = t->gameObject(); o; o = o->Parent())
                    if (!o->ActiveSelf()) o->SetActive(true);
        co_await Frames(2);
        for (LocalizationText* t : engine::FindObjectsOfType<LocalizationText>(true))
            if (spanish.count(t->Key)) seen[t->Key] = t->text();
    });
    ASSERT_EQ(Run({"--frames", "400"}), 0);
    for (const auto& [key, text] : spanish) EXPECT_EQ(seen[key], text) << key;
    EXPECT_EQ(One(Dump(), "HomeArenaCard")["arenaName"], "Prado verde");
}

}  // namespace
