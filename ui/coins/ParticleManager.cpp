/*
 * Flies bursts of coins from one point to another, playing sounds on the way and running callbacks
 * when they land. The manager takes coins from a pool and gives each a staggered wait; each coin
 * then runs its own coroutine through pop-out, braking, rest and flight. The coins of a burst
 * share one record that counts arrivals, and the burst is over when the count reaches its size.
 * Coins that are stopped early or cannot be created must be counted too, or the final callbacks
 * would never run.
 */
#include "ui/coins/ParticleManager.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Random.h"
#include "framework/Trace.h"
#include "ui/coins/CoinSound.h"

// ---- settings --------------------------------------------------------------------------------

std::shared_ptr<ParticleManagerSettings> ParticleManagerSettings::FromAsset(
    const SettingsAsset& asset) {
    // An asset of the wrong shape is logged and gives null; a manager initialized with null
    // settings makes CoinsPresentation report that particles are unavailable.
    if (!asset || !asset->is_object() || !asset->contains("ParticlesSystemPrefab") ||
        !(*asset)["ParticlesSystemPrefab"].is_string()) {
        Trace::LogError(
            "ParticleManager: \"ParticleManagerSettings\" is not particle settings (it needs "
            "the text ParticlesSystemPrefab)");
        return nullptr;
    }
    auto s = std::make_shared<ParticleManagerSettings>();
    s->ParticlesSystemPrefab = (*asset)["ParticlesSystemPrefab"].get<std::string>();
    return s;
}

// ---- MoneyParticle ---------------------------------------------------------------------------

void MoneyParticle::Awake() {
    // References that are already set are kept; only empty ones are looked up on this object.
    if (!myBody.Get()) myBody = GetComponent<engine::Rigidbody2D>();
    if (!myImage.Get()) myImage = GetComponent<engine::Image>();
}

void MoneyParticle::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(myBody);
    map.RemapField(myParticles);
    map.RemapField(myImage);
}

// Each axis runs from -1 to 1, not from 0, so the coins of a burst scatter in all directions
// around the start.
engine::Vector2 MoneyParticle::Random01() {
    return {engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f)};
}

// Physics moves the coin only during pop-out and braking, with the trail off. DeactivateBody does
// the reverse before the flight, where the script sets the position and a simulated body would
// interfere.
void MoneyParticle::ActivateBody() {
    if (engine::Rigidbody2D* b = myBody.Get()) {
        b->bodyType = engine::Rigidbody2D::BodyType::Dynamic;
        b->simulated = true;
    }
    if (engine::ParticleEmitter* p = myParticles.Get()) p->Stop();
}

void MoneyParticle::DeactivateBody() {
    if (engine::Rigidbody2D* b = myBody.Get()) {
        b->bodyType = engine::Rigidbody2D::BodyType::Static;
        b->simulated = false;
    }
    if (engine::ParticleEmitter* p = myParticles.Get()) p->Play();
}

void MoneyParticle::SetImageAlpha(float alpha) {
    if (engine::Image* img = myImage.Get()) img->color.a = alpha;
}

void MoneyParticle::Animate(engine::Vector3 startPosition, engine::Vector3 targetPosition,
                            float force, float forceTime, float forceWait, float moveTime,
                            const engine::AnimationCurve& curve,
                            std::function<void()> almostFinishCallback,
                            float advanceAlmostFinishedCallback, std::function<void()> callback) {
    // A coin runs one flight at a time; two coroutines would both be setting its position.
    if (routine) StopCoroutine(routine);
    routine = StartCoroutine(Fly(startPosition, targetPosition, force, forceTime, forceWait,
                                 moveTime, curve, std::move(almostFinishCallback),
                                 advanceAlmostFinishedCallback, std::move(callback)));
}

// The curve and callbacks are taken by value because the coroutine outlives the call that started
// it, and references would dangle after the first wait.
engine::Routine MoneyParticle::Fly(engine::Vector3 start, engine::Vector3 target, float force,
                                   float forceTime, float forceWait, float moveTime,
                                   engine::AnimationCurve curve,
                                   std::function<void()> almostFinish, float advance,
                                   std::function<void()> callback) {
    engine::RectTransform* rt = engine::RectTransform::Of(gameObject());
    rt->SetPosition(start);
    SetPopOut(0);
    SetImageAlpha(0);
    ActivateBody();
    if (engine::Rigidbody2D* b = myBody.Get()) {
        // A pooled coin may still carry speed from its last flight.
        b->velocity = {0, 0};
        b->AddForce(Random01() * force, engine::Rigidbody2D::ForceMode::Force);
    }
    float timer = 0;
    // Pop-out: scale and opacity rise while the body moves the coin.
    if (forceTime > 0) {
        for (;;) {
            co_await engine::NextFrame();
            timer += engine::Time::DeltaTime();
            if (timer >= forceTime) break;
            const float k = timer / forceTime;
            SetPopOut(k);
            SetImageAlpha(k);
        }
    }
    SetPopOut(1);
    SetImageAlpha(1);
    timer = 0;
    // Braking, then the coin rests and its trail starts.
    for (;;) {
        co_await engine::NextFrame();
        timer += engine::Time::DeltaTime();
        if (timer >= 0.25f) break;
        // The factor falls from 1 towards 0 over the quarter second, for example 0.6 at 0.1 s, and
        // is applied to the already reduced speed every frame.
        if (engine::Rigidbody2D* b = myBody.Get()) b->velocity = b->velocity * (1 - 4 * timer);
    }
    if (engine::Rigidbody2D* b = myBody.Get()) b->velocity = {0, 0};
    DeactivateBody();
    // Here forceWait is this coin's own stagger from ParticleManager::Animate, so the coins of a
    // burst leave one after another.
    co_await engine::WaitForSecondsRealtime(forceWait);
    // Flight.
    const engine::Vector3 from = rt->position();
    bool almostDone = false;
    timer = 0;
    while (timer < moveTime) {
        timer += engine::Time::DeltaTime();
        // The clamp keeps a curve that overshoots from carrying the coin past the target.
        const float progress = std::clamp(curve.Evaluate(timer / moveTime), 0.0f, 1.0f);
        // The flag makes this fire once, although progress stays above the threshold for the
        // following frames.
        if (!almostDone && progress > advance) {
            almostDone = true;
            if (almostFinish) almostFinish();
        }
        rt->SetPosition(from + (target - from) * progress);
        co_await engine::NextFrame();
    }
    SetImageAlpha(0);
    rt->SetPosition(target);
    // The coin is already invisible; waiting one particle lifetime lets the trail die out before
    // the object is switched off.
    if (engine::ParticleEmitter* p = myParticles.Get())
        co_await engine::WaitForSeconds(p->startLifetime);
    // Cleared before the callback, so that a later destroyThisCoin cannot count this coin a second
    // time.
    onStopped_ = nullptr;
    routine = {};
    // The coin is still active during the callback, so a burst started from there cannot take it
    // from the pool before this routine has finished with it.
    if (callback) callback();
    gameObject()->SetActive(false);
}

// Shows the coin at fraction k of its size, using a sprite loaded at exactly that many pixels. The
// scale is rounded to whole pixels to match: a side of 80 at k = 0.33 gives 26 px and a scale of
// 0.325. At k = 1, or when there is no image or usable size, it scales plainly and puts the full
// sprite back.
void MoneyParticle::SetPopOut(float k) {
    engine::RectTransform* rt = engine::RectTransform::Of(gameObject());
    engine::Image* img = myImage.Get();
    // Remembered once, before the first swap, since img->sprite is later replaced by the small
    // versions.
    if (img && !fullSprite_) fullSprite_ = img->sprite;
    const float side = rt->sizeDelta.x;
    if (!img || !fullSprite_ || side < 1 || k >= 1) {
        rt->localScale = {k, k, 1};
        if (img && fullSprite_) img->sprite = fullSprite_;
        return;
    }
    const int px = static_cast<int>(std::lround(side * k));
    const float q = static_cast<float>(px) / side;
    rt->localScale = {q, q, 1};
    // At 0 px the coin has zero scale, so no sprite is requested.
    if (px >= 1) img->sprite = engine::SpriteLibrary::Get().Load(fullSprite_->name, px, px);
}

// Ends a flight early. The burst still counts the coin through onStopped_, but not as a real
// landing; a coin that has already landed has no onStopped_ left and is just switched off.
void MoneyParticle::destroyThisCoin() {
    if (routine) StopCoroutine(routine);
    routine = {};
    gameObject()->SetActive(false);
    if (auto stopped = std::move(onStopped_)) {
        onStopped_ = nullptr;
        stopped();
    }
}

// ---- ParticleManager -------------------------------------------------------------------------

struct ParticleManager::Burst {
    std::string alias;
    AnimateCoinsSoundMode mode = AnimateCoinsSoundMode::All;
    int n = 0;
    int skips = 0;
    int skipCount = 0;
    int halfCoins = 1;
    int e = 0;
    int coinCounter = 0;
    std::function<void()> firstCoinsCallback;
    bool firstLanded = false;
};

// Finds the manager again if the remembered one is gone, and returns null when the search finds
// none.
ParticleManager* ParticleManager::i() {
    if (ParticleManager* m = _instance.Get()) return m;
    _instance = engine::FindObjectOfType<ParticleManager>();
    return _instance.Get();
}

void ParticleManager::Awake() {
    if (!_instance.Get()) _instance = this;
}

void ParticleManager::OnDestroy() {
    // Only the registered manager clears the pointer, so destroying a duplicate leaves the real
    // one in place.
    if (_instance.Get() == this) _instance = nullptr;
}

void ParticleManager::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(originalCoin);
    map.RemapField(coinsParent);
}

void ParticleManager::Initialize(std::shared_ptr<ParticleManagerSettings> mySettings) {
    settings = std::move(mySettings);
}

// Turns an amount into a coin count that grows ever more slowly: two coins, plus one for each step
// needed to reach the amount, each step about 10% larger and rounded up. For 10 the steps 1, 2, 3
// and 4 add up to 10, giving 6 coins; zero or less gives 2.
int ParticleManager::AmountOfCoins(int amountGained) {
    int coins = 2;
    long long step = 1, sum = 0;
    while (sum < amountGained) {
        ++coins;
        sum += step;
        // The product in single precision, as the counts were tuned with (10 x 1.1 gives 11).
        const float product = static_cast<float>(step) * 1.1f;
        step = static_cast<long long>(std::ceil(product));
    }
    return coins;
}

void ParticleManager::AnimateCoins(engine::Vector3 startPosition, engine::Vector3 endPosition,
                                   int numberOfCoins, const std::string& soundAlias,
                                   std::function<void()> firstCoinsCallback,
                                   std::function<void()> callback,
                                   AnimateCoinsSoundMode soundCoinsMode,
                                   float oneCoinAlmosftFinishedAdvance) {
    // With nothing in flight, callbacks left in the queue are dropped; during a burst the new one
    // joins those already waiting.
    if (!_Playing) Callback.clear();
    if (callback) Callback.push_back(std::move(callback));
    Animate(startPosition, endPosition, numberOfCoins, soundAlias, std::move(firstCoinsCallback),
            soundCoinsMode, oneCoinAlmosftFinishedAdvance);
}

// Differs from AnimateCoins in keeping callbacks that are already queued, even when nothing is
// playing.
void ParticleManager::ForceAnimateCoins(engine::Vector3 startPosition,
                                        engine::Vector3 endPosition, int numberOfCoins,
                                        const std::string& soundAlias,
                                        std::function<void()> firstCoinsCallback,
                                        std::function<void()> callback,
                                        AnimateCoinsSoundMode soundCoinsMode,
                                        float oneCoinAlmosftFinishedAdvance) {
    if (callback) Callback.push_back(std::move(callback));
    Animate(startPosition, endPosition, numberOfCoins, soundAlias, std::move(firstCoinsCallback),
            soundCoinsMode, oneCoinAlmosftFinishedAdvance);
}

void ParticleManager::Animate(engine::Vector3 start, engine::Vector3 end, int numberOfCoins,
                              const std::string& soundAlias,
                              std::function<void()> firstCoinsCallback, AnimateCoinsSoundMode mode,
                              float advance) {
    auto burst = std::make_shared<Burst>();
    burst->alias = soundAlias;
    burst->n = numberOfCoins;
    burst->firstCoinsCallback = std::move(firstCoinsCallback);
    _Playing = true;
    if (mode == AnimateCoinsSoundMode::Auto) {
        // Auto spaces the sounds by burst size: 20 coins give 3 silent coins between sounds, while
        // fewer than 6 give 0 and so a sound for each coin.
        burst->skips = static_cast<int>(std::floor(numberOfCoins / 6.0));
        mode = burst->skips <= 0 ? AnimateCoinsSoundMode::All : mode;
    } else if (static_cast<int>(mode) >= 1) {
        // For the other modes, a value of 1 or more is itself the number of silent coins between
        // two sounds.
        burst->skips = static_cast<int>(mode);
    }
    burst->mode = mode;
    burst->halfCoins = std::max(1, numberOfCoins / 2);
    // At least two coins fly, which also keeps n - 1 in the stagger below from being zero.
    if (burst->n <= 1) burst->n = 2;
    const int n = burst->n;
    for (int k = 0; k < n; ++k) {
        MoneyParticle* coin = GiveMeCoin();
        if (!coin) {
            // A coin that cannot be made counts as landed at once, so the burst can still
            // complete.
            CoinLanded(*burst, false);
            continue;
        }
        // A coin may report after the manager has been destroyed; the weak reference turns that
        // into a no-op.
        engine::Weak<ParticleManager> self(this);
        coin->onStopped_ = [self, burst] {
            if (ParticleManager* m = self.Get()) m->CoinLanded(*burst, false);
        };
        // Spreads the waits evenly from 0 to forceWait: with 5 coins they are 0, 1/4, 1/2, 3/4 and
        // all of it.
        const float stagger = static_cast<float>(k) / static_cast<float>(n - 1) * forceWait;
        coin->Animate(
            start, end, force, forceTime, stagger, moveTime, moveCurve,
            [self, burst] {
                if (ParticleManager* m = self.Get()) m->CoinAlmostFinished(*burst);
            },
            advance,
            [self, burst] {
                if (ParticleManager* m = self.Get()) m->CoinLanded(*burst, true);
            });
    }
}

void ParticleManager::CoinAlmostFinished(Burst& b) {
    if (!b.alias.empty()) {
        bool play = true;
        if (b.mode == AnimateCoinsSoundMode::FirstHalfCoins) {
            play = b.e < b.halfCoins;
        } else if (b.mode != AnimateCoinsSoundMode::All) {
            // The counter starts at 0, so the first coin always sounds and then skips coins stay
            // silent. With skips = 3, coins 1, 5, 9 and so on are heard.
            b.skipCount -= 1;
            if (b.skipCount >= 0) {
                play = false;
            } else {
                b.skipCount = b.skips;
            }
        }
        if (play) PlayCoinSound(b.alias);
    }
    // Silent coins count as well, so FirstHalfCoins goes by arrivals, not by sounds played.
    b.e += 1;
}

// Called once for each coin of the burst, whether it arrived, was stopped or could not be made.
// Only a real landing triggers the first-coin callback, while all of them move the burst towards
// its end.
void ParticleManager::CoinLanded(Burst& b, bool realLanding) {
    if (realLanding && !b.firstLanded) {
        b.firstLanded = true;
        if (b.firstCoinsCallback) b.firstCoinsCallback();
    }
    b.coinCounter += 1;
    if (b.coinCounter != b.n) return;
    _Playing = false;
    // Moved out before running, because a callback may start another burst, which changes Callback
    // while this loop would be walking it.
    std::vector<std::function<void()>> pending = std::move(Callback);
    Callback.clear();
    for (auto& cb : pending)
        if (cb) cb();
}

// Inactive means free, so the pool grows only when every coin is in use. The returned coin is
// already active, and a null result means the template or the parent is not set.
MoneyParticle* ParticleManager::GiveMeCoin() {
    for (MoneyParticle* c : coinPool)
        if (!c->gameObject()->ActiveSelf()) {
            c->gameObject()->SetActive(true);
            return c;
        }
    MoneyParticle* original = originalCoin.Get();
    engine::RectTransform* parent = coinsParent.Get();
    if (!original || !parent) {
        Trace::LogError("ParticleManager: no coin template or coin parent; the coin is skipped");
        return nullptr;
    }
    engine::GameObject* copy = engine::Instantiate(original->gameObject(), parent->gameObject());
    copy->SetActive(true);
    engine::RectTransform::Of(copy)->localScale = {1, 1, 1};
    MoneyParticle* coin = copy->GetComponent<MoneyParticle>();
    coinPool.push_back(coin);
    return coin;
}

void ParticleManager::DestroyThisCoin(MoneyParticle* coin) {
    if (coin) coin->destroyThisCoin();
}

void ParticleManager::DumpState(nlohmann::json& out) const {
    int flying = 0;
    for (MoneyParticle* c : coinPool) flying += c->gameObject()->ActiveSelf() ? 1 : 0;
    out["isPlaying"] = _Playing;
    out["pool"] = coinPool.size();
    out["flying"] = flying;
}

void ParticleManager::ResetStaticState() {
    _instance = nullptr;
}
