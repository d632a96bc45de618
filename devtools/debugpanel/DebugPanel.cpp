/*
 * Carries out the commands of an in-game panel that rewrites the running player's profile. A
 * command reads its input field where it has one, fetches the profile through FlowProfile, changes
 * it and ends in Report, or in Refuse when something is missing or out of range. Both of those
 * store the status and call StatusChanged, which the derived class turns into coloured text. The
 * base class holds the keyboard, Escape and level-history mechanics, while the derived class adds
 * the game's commands and the single installed object. Install must have built the panel before it
 * can be shown, and Open takes care of that.
 */
#include "devtools/debugpanel/DebugPanel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "devtools/menu/DevMenu.h"
#include "engine/Input.h"
#include "engine/Routine.h"
#include "framework/DebugEvent.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "framework/time/DateTime.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/duel/ProfileSugarTime.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace {

constexpr const char* kNotANumber = "DEBUG_PANEL: NO ES UN NUMERO";
constexpr const char* kLevelNotFound = "DEBUG_PANEL: Nivel no encontrado";
constexpr const char* kNoGameFlow = "DEBUG_PANEL: NO Encuentro GAMEFLOW";
constexpr const char* kBelowZero = "DEBUG_PANEL: NO PUEDER SER MENOR QUE 0";
constexpr const char* kRankOutOfRange = "DEBUG_PANEL: EL NIVEL NO PUEDE SER MAYOR QUE 10";
// The seconds after a rank change at which it is announced.
constexpr float kRankAnnounceDelay = 1.f;

// The static empty string gives the returned reference something lasting to refer to when the
// field is gone. ParseInteger refuses empty text, so a missing field ends as "not a number".
const std::string& TextOf(const engine::Weak<TInputField>& field) {
    static const std::string none;
    const TInputField* f = field.Get();
    return f ? f->text() : none;
}

// The theme stays unset unless the caller chose one, so listeners can tell a plain refresh from a
// change of theme.
void Announce(bool newLevel, std::optional<std::string> theme = std::nullopt) {
    DebugEvent e;
    e.newLevel = newLevel;
    e.challengeTheme = std::move(theme);
    e.FireEvent();
}

}  // namespace

// ---- the panel's mechanics ----

std::optional<int> DebugPanel_Template::ParseInteger(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    // std::from_chars accepts a minus but no plus, so a leading plus is skipped by hand. The
    // second test keeps "+-5" from slipping through as -5.
    if (begin < end && text[begin] == '+') {
        ++begin;
        if (begin < end && (text[begin] == '-' || text[begin] == '+')) return std::nullopt;
    }
    if (begin == end) return std::nullopt;
    int value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    const auto [stop, error] = std::from_chars(first, last, value);
    // Both tests are needed: "99999999999" sets the error because it overflows an int, while "3.5"
    // parses as 3 without error but stops at the dot. " +7 " passes as 7.
    if (error != std::errc() || stop != last) return std::nullopt;
    return value;
}

void DebugPanel_Template::Awake() {
    // The flag is read here only, so changing it later has no effect. The root is kept, and with
    // it the whole tree the panel sits in.
    if (DontDestroy) engine::DontDestroyOnLoad(gameObject()->Root());
}

bool DebugPanel_Template::Shown() const {
    const engine::GameObject* body = MainPanel.Get();
    // Tests the whole hierarchy, so an active body under a switched-off host counts as hidden.
    // DebugPanel_Activate looks at the body's own flag instead.
    return body && body->ActiveInHierarchy();
}

void DebugPanel_Template::HoldKeyboard(bool hold) {
    // Letting go does not clear the focus while some text field is still being edited, in this
    // panel or elsewhere.
    engine::Input::SetTextFocus(hold || TInputField::Current() != nullptr);
}

void DebugPanel_Template::DebugPanel_Activate() {
    engine::GameObject* body = MainPanel.Get();
    if (!body) return;
    const bool show = !body->ActiveSelf();
    body->SetActive(show);
    // Starts each showing without the busy mark of the last one, which would otherwise swallow an
    // Escape in the first frame.
    keyboardBusy_ = false;
    HoldKeyboard(show);
}

void DebugPanel_Template::Update() {
    if (!Shown()) return;
    // A field's edit or the open theme list takes Escape first, in the frame it lets go too.
    bool busy = false;
    // Only a field under this panel counts; an edit elsewhere does not stop Escape from closing
    // it.
    if (TInputField* f = TInputField::Current()) busy = f->gameObject()->IsChildOf(gameObject());
    busy = busy || ListOpen();
    const bool wasBusy = keyboardBusy_;
    keyboardBusy_ = busy;
    engine::Input::SetTextFocus(true);
    // Escape closes the panel only if nothing was busy in this frame or the one before. When
    // Escape ends a field's edit, busy may already be false here, but wasBusy is still true, so
    // that same key press does not close the panel too.
    if (!busy && !wasBusy && engine::Input::GetKeyDown(engine::KeyCode::Escape)) DebugPanel_Activate();
}

void DebugPanel_Template::OnDisable() {
    if (Shown()) HoldKeyboard(false);
}

Profile* DebugPanel_Template::FlowProfile() {
    GameFlow_Template* flow = GameFlow_Template::Existing();
    if (!flow || !flow->Profile) {
        // The refusal is reported here, so callers only have to return on null.
        Refuse(kNoGameFlow);
        return nullptr;
    }
    return flow->Profile.get();
}

void DebugPanel_Template::Refuse(const std::string& error) {
    Trace::LogError(error);
    // The status and the flag are set before StatusChanged, because the override reads them back
    // through Status() and Failed().
    status_ = error;
    failed_ = true;
    StatusChanged();
}

void DebugPanel_Template::Report(const std::string& done) {
    Trace::Log("DEBUG_PANEL: " + done);
    status_ = done;
    failed_ = false;
    StatusChanged();
}

void DebugPanel_Template::DebugPanel_FakeLevels() {
    const std::optional<int> n = ParseInteger(TextOf(FakeInput));
    if (!n) {
        Refuse(kNotANumber);
        return;
    }
    FakeLevels(*n);
}

void DebugPanel_Template::FakeLevels(int levelToFakeTo) {
    // Zero is accepted: the loop below does not run and the profile gets an empty history. With 3,
    // the ids 1, 2 and 3 are built.
    if (levelToFakeTo < 0 || levelToFakeTo > DBReader_Template::GetMaxLevel()) {
        Refuse(kLevelNotFound);
        return;
    }
    Profile* profile = FlowProfile();
    if (!profile) return;
    std::vector<LevelProfile> history;
    history.reserve(static_cast<std::size_t>(levelToFakeTo));
    const DateTime now = DateTime::Now();
    for (int id = 1; id <= levelToFakeTo; ++id) {
        // A table whose ids leave a gap has no level to win there: nothing is replaced.
        const std::optional<LevelParameters> parameters = DBReader_Template::GetLevelParameters(id);
        const auto place = DBReader_Template::GetRelativeLevelAndTile(id);
        if (!parameters || !place) {
            Refuse(kLevelNotFound);
            return;
        }
        LevelProfile won(1.0f, *parameters, (*place)[0], (*place)[1]);
        won.LevelAborted = false;
        won.LevelStarted = now;
        won.LevelFinished = now;
        // Each record passes through the derived class's hook before it is stored, so a game can
        // adjust it there.
        history.push_back(Fake_ModifyLevelProfile(std::move(won)));
    }
    // The profile is touched only once every record exists, so a refusal halfway through the loop
    // leaves the old history whole.
    profile->LevelHistory(std::move(history));
    Report("history of " + std::to_string(levelToFakeTo) + " won levels");
}

// ---- the game's operations ----

const std::vector<std::string>& DebugPanel::Themes() {
    // The position in this list is the option number SetChallengeTheme receives: 2 is "Halloween".
    static const std::vector<std::string> themes = {"Cheese", "GoldenRun", "Halloween", "Jelly", "VelmorRun",
                                                    "Watermelon"};
    return themes;
}

void DebugPanel::Initialize() {
    TDropDown* dd = challengeThemeDD.Get();
    if (!dd) return;
    // The callback holds a weak handle, so a choice made after the panel is destroyed does
    // nothing.
    engine::Weak<DebugPanel> self(this);
    dd->onValueChanged = [self](int option) {
        if (DebugPanel* p = self.Get()) p->SetChallengeTheme(option);
    };
    dd->SetOptions(Themes());
}

void DebugPanel::ResetSugarTime() {
    Profile* profile = FlowProfile();
    if (!profile) return;
    ProfileSugarTime::UnlockSugarTimeMode(*profile);
    Report("x2 mode available again");
}

void DebugPanel::ResetChallenge() {
    Profile* profile = FlowProfile();
    if (!profile) return;
    profile->ResetChallenge();
    Report("challenge progress and claims cleared");
    Announce(false);
}

void DebugPanel::ResetChallengeRewards() {
    Profile* profile = FlowProfile();
    if (!profile) return;
    profile->ResetRewardsClaimed();
    Report("challenge claims cleared");
}

void DebugPanel::UnlockAllBoosters() {
    Profile* profile = FlowProfile();
    if (!profile) return;
    if (!profile->User) {
        Refuse("DEBUG_PANEL: the profile has no user record to unlock boosters in");
        return;
    }
    // A reference to the record's own list, so the names pushed below land in the profile itself.
    auto& unlocked = profile->User->UnlockedBoosters();
    for (const BoosterBase* b : Boosters::All()) {
        const std::string name = b->Name();
        // Names already present are skipped, so running the command twice adds no duplicates.
        if (std::find(unlocked.begin(), unlocked.end(), name) == unlocked.end()) unlocked.push_back(name);
    }
    ProfileServices::Get().Push();
    Report("every booster unlocked");
}

void DebugPanel::AddBoostersAmount() {
    Profile* profile = FlowProfile();
    if (!profile) return;
    CurrencyManager* currencies = CurrencyManager::i();
    if (!currencies) {
        Refuse("DEBUG_PANEL: no currency manager to add boosters with");
        return;
    }
    if (profile->User)
        for (const std::string& name : profile->User->UnlockedBoosters())
            currencies->AddCurrency_UpdateUIInstant(name, 1);
    profile->BoosterTimeUnlockDictionary().Clear();
    ProfileServices::Get().Push();
    Report("one of every unlocked booster added");
}

void DebugPanel::RemoveAllBoosters() {
    Profile* profile = FlowProfile();
    if (!profile) return;
    CurrencyManager* currencies = CurrencyManager::i();
    if (!currencies) {
        Refuse("DEBUG_PANEL: no currency manager to remove boosters with");
        return;
    }
    for (const BoosterBase* b : Boosters::All()) {
        const std::string name = b->Name();
        currencies->SetCurrency(name, 0);
        profile->RemoveBoosterCurrency(name);
    }
    // One redraw after the loop covers all the boosters set to zero above.
    CurrencyUI::UpdateAllCurrencies();
    ProfileServices::Get().Push();
    Report("every booster emptied");
}

void DebugPanel::SetChallengePoints() {
    const std::optional<int> points = ParseInteger(TextOf(FakeInputChallengePoints));
    if (!points) {
        Refuse(kNotANumber);
        return;
    }
    // Zero is allowed. The input is checked before the profile is fetched, so a bad number is
    // reported even without a game flow.
    if (*points < 0) {
        Refuse(kBelowZero);
        return;
    }
    Profile* profile = FlowProfile();
    if (!profile) return;
    profile->ChallengePoints(*points);
    Report("challenge points " + std::to_string(*points));
    Announce(false);
}

void DebugPanel::SetPLayerLevel() {
    const std::optional<int> rank = ParseInteger(TextOf(FakeInputLevel));
    if (!rank) {
        Refuse(kNotANumber);
        return;
    }
    if (*rank < 1 || *rank > kMaxRank) {
        Refuse(kRankOutOfRange);
        return;
    }
    // The rank begins at the experience of the table's entry before it; a table too short to
    // hold that entry leaves the rank where it is.
    const std::vector<int>& table = ProfileServices::Get().ExperienceModel().EXP_TO_NEXT_LEVEL;
    // Rank r reads entry r - 1, so a table of 5 entries serves ranks 1 to 5 and refuses 6. The
    // range check above has already ruled out zero and negatives, which keeps the cast and the
    // index valid.
    if (static_cast<std::size_t>(*rank) > table.size()) {
        Refuse("DEBUG_PANEL: EL NIVEL " + std::to_string(*rank) + " NO ESTA EN EXP_TO_NEXT_LEVEL (" +
               std::to_string(table.size()) + " entradas)");
        return;
    }
    Profile* profile = FlowProfile();
    if (!profile) return;
    // Must be read before the experience changes, since the delayed announcement compares against
    // it.
    const int before = profile->CurrentRank();
    // The rank is moved through the experience: rank 3 takes the value of entry 2.
    profile->CurrentExp(table[static_cast<std::size_t>(*rank - 1)]);
    Report("rank " + std::to_string(*rank) + " at " + std::to_string(profile->CurrentExp()) + " experience");
    // Captures only the old rank and looks the game flow up again when it runs, because the flow
    // may be gone a second later. Choosing the rank the player already has announces no new level.
    auto announce = [before] {
        GameFlow_Template* flow = GameFlow_Template::Existing();
        const bool changed = flow && flow->Profile && flow->Profile->CurrentRank() != before;
        Announce(changed);
    };
    // The panel's own coroutine stands in when there is no time system, with the same delay.
    if (TimeSystem* time = TimeSystem::i())
        time->WaitFor(kRankAnnounceDelay, announce);
    else
        StartCoroutine([announce]() -> engine::Routine {
            co_await engine::WaitForSeconds(kRankAnnounceDelay);
            announce();
        });
    DebugPanel_Activate();
    ProfileServices::Get().Push();
}

void DebugPanel::SetChallengeTheme(int optionID) {
    // Uses the list on screen when there is one, so the number means what the user picked; the
    // built-in themes serve when the drop-down is gone.
    const std::vector<std::string> options = challengeThemeDD.Get() ? challengeThemeDD->options() : Themes();
    if (optionID < 0 || optionID >= static_cast<int>(options.size())) {
        Refuse("DEBUG_PANEL: no theme " + std::to_string(optionID));
        return;
    }
    Report("challenge theme " + options[static_cast<std::size_t>(optionID)]);
    // The theme travels only in the event; nothing is written to the profile here.
    Announce(false, options[static_cast<std::size_t>(optionID)]);
}

// ---- the panel's object ----

DebugPanel* DebugPanel::Current() { return current_.Get(); }

DebugPanel* DebugPanel::Install() {
    // Repeated calls return the same panel; a new one is built only after the old one is gone.
    if (DebugPanel* p = current_.Get()) return p;
    engine::GameObject* host = engine::GameObject::Create("DebugPanel");
    // Below the drop-down's open list (30000) and the developer menu.
    widgets::AddScreenCanvas(host, 29000);
    auto* panel = host->AddComponent<DebugPanel>();
    current_ = panel;
    debug_panel::Build(host, panel);
    panel->Initialize();
    // The body is hidden on its own, besides the host below. Were it left active, Open would find
    // the panel shown as soon as it turned the host on, and would skip DebugPanel_Activate.
    if (engine::GameObject* body = panel->MainPanel.Get()) body->SetActive(false);
    // The panel starts put away; a control of the game turns it on.
    host->SetActive(false);
    return panel;
}

void DebugPanel::Open() {
    DebugPanel* panel = Install();
    panel->gameObject()->SetActive(true);
    // DebugPanel_Activate is a toggle, so without this test a second Open would close the panel.
    if (!panel->Shown()) panel->DebugPanel_Activate();
}

bool DebugPanel::ListOpen() const {
    // The developer menu over the panel takes Escape too.
    if (const DevMenu* menu = DevMenu::Current(); menu && menu->IsOpen()) return true;
    const TDropDown* dd = challengeThemeDD.Get();
    return dd && dd->Open();
}

void DebugPanel::StatusChanged() {
    if (engine::Label* l = statusText.Get()) {
        l->SetText(Status());
        // Red for a refusal, green for a finished command.
        l->color = Failed() ? engine::Color{1, 0.45f, 0.4f, 1} : engine::Color{0.55f, 1, 0.55f, 1};
    }
}

std::string DebugPanel::ProfileLine() {
    GameFlow_Template* flow = GameFlow_Template::Existing();
    if (!flow || !flow->Profile) return "No game flow";
    const Profile& p = *flow->Profile;
    // Gives for example "Rank 3   Exp 120   Points 40   Levels 5", with the current challenge's ID
    // on a second line when there is one.
    std::string line = "Rank " + std::to_string(p.CurrentRank()) + "   Exp " + std::to_string(p.CurrentExp()) +
                       "   Points " + std::to_string(p.ChallengePoints()) + "   Levels " +
                       std::to_string(p._LevelHistory.size());
    if (ChallengesManager* m = ChallengesManager::i())
        if (const auto c = m->CurrentChallenge()) line += "\n" + c->ID();
    return line;
}

void DebugPanel::Update() {
    DebugPanel_Template::Update();
    if (!Shown()) return;
    if (engine::Label* l = profileText.Get()) {
        const std::string line = ProfileLine();
        // The line is rebuilt every frame while shown, but the label is set only when the text
        // differs.
        if (l->text() != line) l->SetText(line);
    }
}

void DebugPanel::OnDestroy() {
    // A copy of the panel being destroyed must not clear the handle of the installed one.
    if (current_.Get() == this) current_ = nullptr;
}

// Covers the base class's handles too (MainPanel, FakeInput). A new handle to an object inside the
// panel needs its own line here, or a clone would keep pointing at the source's object.
void DebugPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(MainPanel);
    map.RemapField(FakeInput);
    map.RemapField(FakeInputLevel);
    map.RemapField(FakeInputChallengePoints);
    map.RemapField(challengeThemeDD);
    map.RemapField(statusText);
    map.RemapField(profileText);
}

void DebugPanel::DumpState(nlohmann::json& out) const {
    out["shown"] = Shown();
    out["status"] = Status();
    out["failed"] = Failed();
    out["fakeInput"] = TextOf(FakeInput);
    out["fakeInputLevel"] = TextOf(FakeInputLevel);
    out["fakeInputChallengePoints"] = TextOf(FakeInputChallengePoints);
    if (const TDropDown* dd = challengeThemeDD.Get()) {
        out["themes"] = dd->options();
        out["theme"] = dd->options().empty() ? std::string() : dd->options()[static_cast<std::size_t>(dd->value())];
    }
    GameFlow_Template* flow = GameFlow_Template::Existing();
    // Without a game flow the dump has no "profile" key at all; without a user record only
    // "unlockedBoosters" is left out.
    if (!flow || !flow->Profile) return;
    Profile& p = *flow->Profile;
    nlohmann::json profile;
    profile["rank"] = p.CurrentRank();
    profile["exp"] = p.CurrentExp();
    profile["challengePoints"] = p.ChallengePoints();
    profile["rewardsClaimed"] = p.RewardsClaimed().size();
    profile["sugarTimeLocked"] = p.IsSugarTimeLocked();
    nlohmann::json history = nlohmann::json::array();
    for (const LevelProfile& l : p._LevelHistory)
        history.push_back({{"id", l.Parameters.ID}, {"beated", l.Beated}, {"aborted", l.LevelAborted},
                           {"level", l.Level}, {"tile", l.Tile}});
    profile["levelHistory"] = history;
    if (p.User) profile["unlockedBoosters"] = p.User->UnlockedBoosters();
    out["profile"] = profile;
}
