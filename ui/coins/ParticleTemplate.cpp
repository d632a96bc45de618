#include "ui/coins/ParticleTemplate.h"

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Particles.h"
#include "ui/coins/ParticleManager.h"

void RegisterParticleTemplate() {
    engine::Resources::RegisterTemplate(kParticleTemplateName, [](engine::GameObject* root) {
        auto* canvas = root->AddComponent<engine::Canvas>();
        canvas->sortingOrder = 900;  // above the screens and their pop-ups
        auto* manager = root->AddComponent<ParticleManager>();
        // Screen pixels are the world units here: a push of this size scatters the coins
        // a few coin widths.
        manager->force = 18000;
        manager->moveCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);

        engine::GameObject* coins = engine::GameObject::Create("Coins", root);
        engine::RectTransform::Of(coins)->FillParent();
        manager->coinsParent = engine::RectTransform::Of(coins);

        engine::GameObject* coin = engine::GameObject::Create("Coin", root);
        coin->SetActive(false);
        engine::RectTransform::Of(coin)->sizeDelta = {64, 64};
        auto* image = coin->AddComponent<engine::Image>();
        // Sprites rasterised at the size they are drawn: no scaling per coin and frame.
        image->sprite = engine::SpriteLibrary::Get().Load("Coin", 64, 64);
        image->raycastTarget = false;
        auto* body = coin->AddComponent<engine::Rigidbody2D>();
        body->gravityScale = 0;
        body->bodyType = engine::Rigidbody2D::BodyType::Static;
        body->simulated = false;
        auto* money = coin->AddComponent<MoneyParticle>();
        money->myBody = body;
        money->myImage = image;

        engine::GameObject* sparkle = engine::GameObject::Create("Sparkle", coin);
        engine::RectTransform::Of(sparkle)->sizeDelta = {0, 0};
        auto* trail = sparkle->AddComponent<engine::ParticleEmitter>();
        trail->sprite = engine::SpriteLibrary::Get().Load("Sparkle", 20, 20);
        trail->startLifetime = 0.25f;
        trail->rateOverTime = 12;
        trail->startSpeedMin = 20;
        trail->startSpeedMax = 90;
        trail->startSizeMin = 20;  // the raster's own size: no scaled blending
        trail->startSizeMax = 20;
        trail->maxParticles = 3;
        trail->raycastTarget = false;
        money->myParticles = trail;
        manager->originalCoin = money;
    });
}
