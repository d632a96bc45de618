#pragma once

// Module "DailyGift": one gift of a fixed schedule per period. The first gift, then the
// second and so on; after the last one the list starts again or the last gift repeats.
//
//   DailyGiftManager_Template* m = DailyGiftManager_Template::i();
//   m->IsGiftReady([](bool ready) { ... });          // at once or after the online clock
//   if (m->Instant_Gift_Rdy()) m->GivePlayerDailyGift(true);   // opens the reward chest
//   TimeSpan left = m->TimeToNextGift();             // negative once due (period rule)
//
// Whether a gift is due is decided on the online clock (GMT) when the profile's record was
// written with online time, else on the device clock. Two rules: a whole period since the last
// gift (CountPeriod), or another calendar day, in either direction (CalendarDay). Every check
// on a device-time record tries to re-express it in online time. The gift record lives in the
// profile and is saved with it by the game flow's own saves.
//
// What lies above this room (the reward chest, the loading screen) is reached through
// DailyGiftServices, which the app fills at start-up.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "framework/SettingsResources.h"
#include "framework/VelmorInitializer.h"
#include "framework/time/DateTime.h"
#include "framework/time/TimeRecords.h"
#include "player/profile/RewardData.h"

class Profile;

enum class DailyGiftType { CountPeriod = 0, CalendarDay = 1 };

// The settings asset "DailyGiftSettings" (resources/DailyGift/DailyGiftSettings.json).
struct DailyGiftSettings {
    static inline const std::string folder = "Assets/VelmorPlugins/DailyGift/Resources";
    static inline const std::string fileName = "DailyGiftSettings.asset";
    static inline const std::string AssetLocation = folder + "/" + fileName;

    DailyGiftType Type = DailyGiftType::CalendarDay;
    double DailyGiftPeriod = 86400;  // seconds, for CountPeriod
    bool RestartListOnFinish = true;
    bool StartsReclaimable = true;

    // Reads the asset; false with `error` set when a field is there with a wrong type or
    // value (missing fields keep their defaults).
    static bool Read(const nlohmann::ordered_json& j, DailyGiftSettings& out, std::string* error);
};

// One day of the schedule.
class DailyGift_Template {
  public:
    virtual ~DailyGift_Template() = default;
    std::vector<RewardData> Rewards;

  protected:
    explicit DailyGift_Template(const std::string& rewards);
};

class DailyGift : public DailyGift_Template {
  public:
    explicit DailyGift(const std::string& rewards) : DailyGift_Template(rewards) {}
};

// The hooks the app fills: what the manager needs of the screens' floor.
struct DailyGiftServices {
    using OnlineAnswer = std::function<void(DateTime_Online, TimeType)>;
    // The reward chest with these rewards (title and chest image keys), credited at once and
    // opened now. Without it the rewards are credited directly.
    std::function<void(std::vector<RewardData>& rewards, const std::string& titleKey,
                       const std::string& chestImageKey)>
        ShowChest;
    // Registers a loading-screen starter; the starter reports back through FinishLoadingWait.
    std::function<void(std::function<void()> starter)> AddLoadingStarter;
    std::function<void()> FinishLoadingWait;
    // The online clock without a forced refresh (empty: the time service's).
    std::function<void(OnlineAnswer)> OnlineTime;

    static DailyGiftServices& Get();
    static void Reset();
};

class DailyGiftManager_Template : public engine::Component {
  public:
    static constexpr const char* prefsPathFromResources = "DailyGiftSettings";
    static constexpr double AUTO_CHECK_SECONDS = 60;

    // The stored manager; when none is stored, the first one among the loaded objects.
    static DailyGiftManager_Template* i();
    static DailyGiftManager_Template* instance() { return i(); }

    virtual void Initialize(const DailyGiftSettings& settings);
    virtual std::string DailyGifts_Serialized() const = 0;
    virtual int ResetOnFail() const = 0;
    virtual void DoSchedule();
    // Gives the next gift through the reward chest; null while a gift's time is being recorded.
    virtual std::shared_ptr<DailyGift> GivePlayerDailyGift(bool AnimateParticles);
    virtual void SetUpAutoCheck();

    // Gives the next gift directly, without the chest.
    std::shared_ptr<DailyGift> GivePlayerDailyGift_fromMarket(std::optional<engine::Vector3> start = std::nullopt);

    const std::vector<std::shared_ptr<DailyGift>>& DailyGiftScheduleList();
    int NextGiftIndex() const;
    std::shared_ptr<DailyGift> NextGift();
    DailyGiftType Type() const { return settings.Type; }
    double GiftPeriod() const { return settings.DailyGiftPeriod; }
    const DailyGiftSettings& Settings() const { return settings; }

    // Answers (at once or after the online clock) whether the next gift is due.
    void IsGiftReady(std::function<void(bool)> callback);
    // The answer of the last check; none yet: a check starts and the answer is false for now.
    bool Instant_Gift_Rdy();
    // The remembered answer itself (none before the first check).
    std::optional<bool> RememberedAnswer() const { return remembered_; }

    TimeSpan TimeToNextGift() const;
    static TimeSpan SecondsToTimeSpan(double seconds);
    static DateTime ClampToDays(DateTime time);

    // A readiness check unless the last loading-screen check began 60 s ago or less.
    void AutoCheck(std::function<void()> callback);
    void AutoCheck_LoadingScreen();
    int ChecksRun() const { return checksRun_; }

    // Raised after each gift.
    std::vector<std::function<void(const DailyGift&)>> OnGift;

    static inline bool DailyBlocked = false;

    // The readiness rule on two records; with AvoidOnline the device times, else GMT.
    bool isGiftReady_Time(const TimeState& tnow, const TimeState& tthen, bool AvoidOnline);

    // Forgets the singleton and the flag (a fresh run).
    static void ResetStaticState();

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    void UpdateLastGivenTime();
    void TryTransformTimeToOnline();
    static Profile* CurrentProfile();
    static void AskOnlineTime(DailyGiftServices::OnlineAnswer answer);

    DailyGiftSettings settings;
    bool initialized_ = false;

  private:
    std::shared_ptr<DailyGift> TakeGift(bool restartAtEnd);
    void AfterGift(const std::shared_ptr<DailyGift>& gift);

    std::optional<std::vector<std::shared_ptr<DailyGift>>> schedule_;
    std::optional<bool> remembered_;
    std::optional<DateTime> LastCheck;
    int checksRun_ = 0;
    static inline engine::Weak<DailyGiftManager_Template> _instance;
};

// The game's manager: five days of 50, 150, 300, 500 and 1000 coins, no reset on a missed day,
// the schedule read again once, 1 s after the first remote-configuration update of the run.
class DailyGiftManager : public engine::ComponentT<DailyGiftManager, DailyGiftManager_Template> {
  public:
    std::string DailyGifts_Serialized() const override { return "50,150,300,500,1000"; }
    int ResetOnFail() const override { return 0; }
    void Initialize(const DailyGiftSettings& settings) override;
    void WaitFor(float seconds, std::function<void()> action);

    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void UpdateData();
    void Unsubscribe();
    int remoteToken_ = 0;
    struct Wait {
        float left = 0;
        std::function<void()> action;
    };
    std::vector<Wait> waits_;
};

class DailyGiftInitialize : public VelmorInitializerT<DailyGiftInitialize> {
  public:
    static constexpr const char* Name = "DailyGift";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_DAY";
    static std::vector<std::string> Dependencies() {
        return {"TimeSystem", "Localization", "PopUps", "GameFlow: Data Load"};
    }
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers the module (and forgets an earlier run's manager).
void RegisterDailyGiftModules();
