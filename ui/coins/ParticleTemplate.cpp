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
        engine::RectTransform::Of(coin)->sizeDelta = {84, 84};
        auto* image = coin->AddComponent<engine::Image>();
        image->SetSprite("Coin");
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
        trail->sprite = engine::SpriteLibrary::Get().Load("Sparkle");
        trail->startLifetime = 0.3f;
        trail->rateOverTime = 40;
        trail->startSpeedMin = 20;
        trail->startSpeedMax = 90;
        trail->startSizeMin = 14;
        trail->startSizeMax = 30;
        trail->maxParticles = 24;
        trail->raycastTarget = false;
        money->myParticles = trail;
        manager->originalCoin = money;
    });
}
