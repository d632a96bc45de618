#pragma once

// Coin bursts (module "Particles"): pooled coins pop out at a start point, scatter, wait a
// staggered moment and fly to an end point (as a rule the counter about to grow), with a coin
// sound at some arrivals and callbacks when the first and when every coin has landed.
//
//   ParticleManager* m = ParticleManager::i();
//   int n = ParticleManager::AmountOfCoins(150);           // 150 coins gained: 17 to fly
//   m->AnimateCoins(start, counterPosition, n, "coin", nullptr, [] { CountUp(); },
//                   ParticleManager::AnimateCoinsSoundMode::Auto, 0.8f);
//
// Positions are world positions (screen pixels for the overlay canvas the coins fly on).
// Bursts overlap freely and share one pending callback: the first burst to complete runs
// every callback merged so far. A coin stopped by DestroyThisCoin counts as landed (its own
// callbacks do not run), so its burst still completes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Particles.h"
#include "engine/gfx/RectTransform.h"
#include "framework/SettingsResources.h"
#include "framework/VelmorInitializer.h"

struct ParticleManagerSettings {
    // The object template (engine::Resources) holding the manager, its coin template and the
    // node coins are created under.
    std::string ParticlesSystemPrefab;
    // Null (and a log line) when the asset is not particle settings.
    static std::shared_ptr<ParticleManagerSettings> FromAsset(const SettingsAsset& asset);
};

class MoneyParticle : public engine::ComponentT<MoneyParticle> {
  public:
    engine::Weak<engine::Rigidbody2D> myBody;
    engine::Weak<engine::ParticleEmitter> myParticles;
    engine::Weak<engine::Image> myImage;
    engine::Coroutine routine;

    void Animate(engine::Vector3 startPosition, engine::Vector3 targetPosition, float force,
                 float forceTime, float forceWait, float moveTime,
                 const engine::AnimationCurve& curve, std::function<void()> almostFinishCallback,
                 float advanceAlmostFinishedCallback, std::function<void()> callback);
    // Stops the flight and hides the coin; a burst it belongs to counts it as landed.
    void destroyThisCoin();
    void ActivateBody();
    void DeactivateBody();
    void SetImageAlpha(float alpha);
    static engine::Vector2 Random01();

    void Awake() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    friend class ParticleManager;
    engine::Routine Fly(engine::Vector3 start, engine::Vector3 target, float force,
                        float forceTime, float forceWait, float moveTime,
                        engine::AnimationCurve curve, std::function<void()> almostFinish,
                        float advance, std::function<void()> callback);
    // Pop-out scale k: the scale is rounded to whole pixels of the coin and the coin drawn from
    // a raster of that size, so growing coins need no scaled blending.
    void SetPopOut(float k);
    std::function<void()> onStopped_;  // set by the burst: counts the coin without callbacks
    engine::SpritePtr fullSprite_;
};

class ParticleManager : public engine::ComponentT<ParticleManager> {
  public:
    enum class AnimateCoinsSoundMode : std::int32_t {
        Auto = -2,
        All = -1,
        FirstHalfCoins = 0,
        Skip1 = 1,
        Skip2 = 2,
        Skip3 = 3,
        Skip4 = 4,
        Skip5 = 5,
        Skip6 = 6
    };
    static constexpr const char* prefsPathFromResources = "ParticleManagerSettings";

    std::shared_ptr<ParticleManagerSettings> settings;
    std::vector<MoneyParticle*> coinPool;
    engine::Weak<MoneyParticle> originalCoin;
    engine::Weak<engine::RectTransform> coinsParent;
    float force = 1;
    float forceTime = 0.3f;
    float forceWait = 0.2f;
    float moveTime = 0.2f;
    engine::AnimationCurve moveCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    std::vector<std::function<void()>> Callback;

    static ParticleManager* i();
    static ParticleManager* instance() { return i(); }
    void Initialize(std::shared_ptr<ParticleManagerSettings> mySettings);
    static int AmountOfCoins(int amountGained);
    void AnimateCoins(engine::Vector3 startPosition, engine::Vector3 endPosition,
                      int numberOfCoins, const std::string& soundAlias,
                      std::function<void()> firstCoinsCallback, std::function<void()> callback,
                      AnimateCoinsSoundMode soundCoinsMode, float oneCoinAlmosftFinishedAdvance);
    void ForceAnimateCoins(engine::Vector3 startPosition, engine::Vector3 endPosition,
                           int numberOfCoins, const std::string& soundAlias,
                           std::function<void()> firstCoinsCallback,
                           std::function<void()> callback, AnimateCoinsSoundMode soundCoinsMode,
                           float oneCoinAlmosftFinishedAdvance);
    MoneyParticle* GiveMeCoin();
    void DestroyThisCoin(MoneyParticle* coin);
    bool isPlaying() const { return _Playing; }

    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

    static void ResetStaticState();

  private:
    struct Burst;
    void Animate(engine::Vector3 start, engine::Vector3 end, int numberOfCoins,
                 const std::string& soundAlias, std::function<void()> firstCoinsCallback,
                 AnimateCoinsSoundMode mode, float advance);
    void CoinAlmostFinished(Burst& burst);
    void CoinLanded(Burst& burst, bool realLanding);
    bool _Playing = false;
    static inline engine::Weak<ParticleManager> _instance;
};

// Module "Particles" (symbol "VM_PAR", required, no dependencies): loads
// "ParticleManagerSettings", makes the object its template names (kept across scenes) and
// installs the currency manager's presentation. Missing or unusable settings are logged and
// the module still reports ready, without coin bursts.
class ParticleSystemInitializer : public VelmorInitializerT<ParticleSystemInitializer> {
  public:
    static constexpr const char* Name = "Particles";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_PAR";
    static std::vector<std::string> Dependencies() { return {}; }
    void Initialize(VelmorInitParameters p) override;
    // The object made from the settings' template, with its manager initialized; null (logged)
    // when the settings or the template are missing or unusable.
    static ParticleManager* StartParticles(const SettingsAsset& asset);
};

void RegisterParticleModules();
