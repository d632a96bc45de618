#pragma once

// The prize wheel on the screen: the loot table of the player's rank as pooled slices on a
// turning part, a spin with an eased motion that ticks while it runs, the running lights, and
// the winning slice handed to the caller at rest.
//
//   wheel->Initialize(rank);                       // lays the table out, idle lights
//   wheel->Spin([](float result, roulette::Roulette_Loot* won, int tableId) { ... }, nullptr,
//               roulette::RouletteDirection::Default);
//   wheel->ResetRouletteState();                   // spin button and idle lights again
//
// Without a usable table (the configuration's fault, logged by the loot manager) the wheel
// shows no slices and its spin button stays off.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "progression/roulette/RouletteLoot.h"
#include "progression/roulette/RouletteWheel.h"

class TButton;

// One light of the ring: its bulb takes the on or off colour, its glow shows only when on.
class RouletteLight : public engine::ComponentT<RouletteLight> {
  public:
    engine::Weak<engine::Image> BackLight, FrontLight;
    engine::Color offColor{0.45f, 0.3f, 0.1f, 1}, onColor{1, 0.95f, 0.6f, 1};
    bool On() const { return on_; }
    void TurnLight(bool On);
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(BackLight);
        map.RemapField(FrontLight);
    }

  private:
    bool on_ = false;
};

// A background slice: a disc filled radially to the slice's share, or, for a wheel of 2 to 12
// equal slices, the wedge picture of that many ("<WedgeSprites><n>").
class RouletteSlate : public engine::ComponentT<RouletteSlate> {
  public:
    engine::Weak<engine::Image> BackImage;
    engine::Color BaseColor{1, 1, 1, 1};  // the slice's colour, before the alternate tint
    std::string DiscSprite = "Roulette_Disc", WedgeSprites = "Roulette_Wedge_";
    void Initialize(float rotation, float size);
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(BackImage); }
};

// A slice's front: its prize as "+amount" and a picture, in the middle of the slice.
class RouletteSlate_Text : public engine::ComponentT<RouletteSlate_Text> {
  public:
    engine::Weak<engine::Label> RewardText;
    engine::Weak<engine::Image> RewardImage;
    engine::Weak<engine::GameObject> Content;  // turned to the slice's middle
    std::vector<std::string> CoinsSprites;       // three: up to 50, to 199, from 200
    void Initialize(float rotation, roulette::Roulette_Loot& data, float size);
    std::string GetCoinsSprite(int amount) const;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(RewardText);
        map.RemapField(RewardImage);
        map.RemapField(Content);
    }
};

// One pool of slices of one currency key.
struct RoulettePool {
    std::string Key;
    engine::Weak<engine::GameObject> Original;
    std::vector<engine::Weak<engine::GameObject>> pool;
    engine::Weak<engine::GameObject> TransformToSpawnTo;
    // The first switched-off slice, else a new copy of the template; switched on.
    engine::GameObject* GiveMeSlate();
    void RemoveSlate(engine::GameObject* slate);
    void RemoveAll();
};

// The slices by currency key ("Money", "Roulette", the booster keys): a back, a back text, a
// front and a front text for each slice of the wheel.
class RoulettePoolSpawner : public engine::ComponentT<RoulettePoolSpawner> {
  public:
    std::vector<RoulettePool> FrontPool, FrontTextPool, BackPool, BackTextPool;

    RouletteSlate* GiveMeBack(const std::string& key);
    RouletteSlate* GiveMeBack_Text(const std::string& key);
    RouletteSlate_Text* GiveMeFront(const std::string& key);
    RouletteSlate_Text* GiveMeFront_Text(const std::string& key);
    void RemoveAll();
    // Slices switched on now (all lists).
    int ActiveSlices() const;

    void RemapReferences(const engine::CloneMap& map) override;
};

struct RouletteAnimData {
    bool SpinToRight = false;
    float SpinResult = 0;
    float DataSpinResult = 0;
    float Offset = 0;
    float TotalDegrees = 0;
    roulette::AnimCurve AnimCurve;
    float TimeToSpin = 0;
    float CounterStartsAt = 0;
    int AmountOfSpins = 0;
    std::function<void(float result, roulette::Roulette_Loot* won, int tableId)> OnFinish;
};

class Roulette : public engine::ComponentT<Roulette> {
  public:
    using OnFinishFn = std::function<void(float result, roulette::Roulette_Loot* won, int tableId)>;

    engine::Weak<engine::Label> textBtn;
    engine::Weak<TButton> _spinButton;
    engine::Weak<engine::GameObject> Rotator;
    std::vector<roulette::AnimCurve> Curves{roulette::EaseOutCubic};
    int AmountOfSpinsMin = 3, AmountOfSpinsMax = 5;      // whole turns, both ends in
    float TimeToSpinMin = 4.0f, TimeToSpinMax = 5.0f;    // seconds
    roulette::RouletteDirection_internal default_SpinDirection = roulette::RouletteDirection_internal::Random;
    bool AutoSizeUI = true, AutoSizeUI_MiddleSlice = true;
    // Spin until asked to stop (a second Spin), or until the time-out (seconds; 0: none) stops it.
    bool InfiniteSpin = false;
    float InfiniteSpin_Timeout = 5.0f;
    std::vector<engine::Weak<RouletteLight>> Lights;
    float RotateFrecuency_Init = 1.5f, RotateFrecuency_Rotate = 0.3f, FinishFrecuency = 2.0f;
    engine::Weak<RoulettePoolSpawner> spawner;
    // Alternate slices of one colour are told apart by this tint.
    engine::Color AlternateTint{0.8f, 0.8f, 0.8f, 1};

    // Uniform numbers in [0, 1], both ends in (the engine's shared generator unless replaced).
    static inline std::function<float()> RandomValue;

    Roulette() = default;
    Roulette(const Roulette& o);

    void Initialize(int levelID);
    RouletteAnimData Spin(OnFinishFn OnFinish, std::function<void()> OnInfiniteStops,
                          roulette::RouletteDirection direction);
    void ResetRouletteState();
    void initLights_STATE(bool right);
    void rotateLights_STATE(bool SpinToRight);
    void finishLights_STATE();

    // Whether a table is laid out and a spin can start.
    bool CanSpin() const { return initialized && myTable && rotating == roulette::RotationState::Stopped; }
    roulette::RotationState Rotating() const { return rotating; }
    const roulette::Roulette_Loot_Table* Table() const { return myTable; }
    const RouletteAnimData& LastAnimationData() const { return last; }
    int Ticks() const { return ticks_; }
    // The turning part's angle, in [0, 360).
    float RotatorZ() const;

    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void SetAngle(float v);
    void UpdateSpinButton();
    void SetSpinButtonInteractable(bool on);
    bool GetRightDirection(roulette::RouletteDirection direction) const;
    float Draw() const;
    engine::Routine StopAnimation(RouletteAnimData data);
    engine::Routine Endless(RouletteAnimData data, float curvePoint);
    engine::Routine TimeOut(float seconds, std::function<void()> onInfiniteStops);
    engine::Routine Chase(bool right, float frequency);
    engine::Routine Blink(float frequency);
    void StartLights(engine::Routine routine);
    void StopRoutine(engine::Coroutine& c);

    bool initialized = false;
    roulette::Roulette_Loot_Table* myTable = nullptr;
    roulette::RotationState rotating = roulette::RotationState::Stopped;
    RouletteAnimData last;
    roulette::TickRule tick;
    roulette::LightChase chase;
    int ticks_ = 0;
    std::string lightsPattern_;
    engine::Coroutine spinRoutine_, lightRoutine_, endlessRoutine_, timeOutRoutine_;
    bool timeOutActive = false;
};
