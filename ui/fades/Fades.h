#pragma once
// Linear faders with completion callbacks, on game time (they stand still while the clock
// is stopped).
//
//   FadeCanvas::i()->FadeTo(0, 1, 0.5f, [] { ... });    // cover the screen in 0.5 s
//   FadeCanvas::i()->FadeTo(1, 0, 0.5f, nullptr);        // and uncover it
//   popupFader->WaitFor(0.3f, [] { Close(); });
//
// While the cover is fully opaque the graphics of its GraphicDisabler are switched off.

#include <functional>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "framework/Singleton.h"

class FakeFadeCanvas;

// Switches every graphic under its object on or off at once.
class GraphicDisabler : public engine::ComponentT<GraphicDisabler> {
  public:
    std::vector<engine::Weak<engine::Graphic>> graphics;
    static GraphicDisabler* i();
    static GraphicDisabler* instance() { return i(); }
    void RegenerateList();
    void SetGraphics(bool active);
    void RegisterGraphics(engine::GameObject* object);
    void Awake() override;
    static void ResetStaticState() { _instance.Reset(); }
    GraphicDisabler() = default;
    GraphicDisabler(const GraphicDisabler& o) : ComponentT(o) {}

  private:
    static inline engine::Weak<GraphicDisabler> _instance;
};

class FadeCanvas : public engine::ComponentT<FadeCanvas, Singleton<FadeCanvas>> {
  public:
    engine::Weak<engine::CanvasGroup> myCG;
    bool UseFakeInstead = false;
    engine::Weak<GraphicDisabler> disabler;

    FakeFadeCanvas* myFakeCanvas() const;
    void FadeTo(float from, float to, float timeToFade, std::function<void()> After);
    void WaitAndFadeTo(float from, float to, float timeToFade, float waitTime, std::function<void()> After);
    void SetAlpha(float alpha);
    virtual engine::Routine fadeTo(float from, float to, float time, std::function<void(float)> After);
    virtual engine::Routine WaitFor(float time, std::function<void()> callback);
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(myCG);
        map.RemapField(disabler);
    }

  private:
    std::function<void(float)> Completion(std::function<void()> After);
};

// A copy of the screen's real background that fades in front of the content; the copy's alpha
// is the complement of the requested value.
class FakeFadeCanvas : public engine::ComponentT<FakeFadeCanvas> {
  public:
    bool isSingleton = true;
    bool DoDontDestroyOnLoad = false;
    engine::Weak<engine::Image> RealBackground;
    engine::Weak<engine::Image> FakeBackground;
    std::vector<engine::Weak<engine::GameObject>> objetsToDisable;

    static FakeFadeCanvas* i();
    static FakeFadeCanvas* instance() { return i(); }
    static engine::SpritePtr BackgroundSprite();
    static engine::Color RealBGColor();
    void FadeTo(float from, float to, float timeToFade, std::function<void(float)> After);
    void SetAlpha(float alpha);
    float alpha() const;
    void alpha(float a);
    void SetActiveAllObjs(bool active);
    virtual engine::Routine fadeTo(float from, float to, float time, std::function<void(float)> After);

    void Awake() override;
    void OnEnable() override;
    static void ResetStaticState() { _instance.Reset(); }
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    static inline engine::Weak<FakeFadeCanvas> _instance;
};

// Fades one pop-up's canvas group; also a plain delayed call.
class FadePopUp : public engine::ComponentT<FadePopUp> {
  public:
    engine::Weak<engine::CanvasGroup> myCG;
    void FadeTo(float from, float to, float timeToFade, float waitTime, std::function<void()> After);
    void FadeTo(float from, float to, float timeToFade, std::function<void()> After);
    void WaitFor(float waitTime, std::function<void()> act);
    void SetAlpha(float alpha);
    virtual engine::Routine fadeTo(float from, float to, float time, std::function<void()> After);
    virtual engine::Routine waitFor(float time, std::function<void()> act);
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(myCG); }
};

// A background copy inside one pop-up, optionally after the screen's fake canvas has faded.
class FakeFadePopUp : public engine::ComponentT<FakeFadePopUp> {
  public:
    engine::Weak<engine::Graphic> FakeBackground;
    engine::Weak<engine::CanvasGroup> myCG;
    void FadeTo(float from, float to, float timeToFade, bool fadeAfterCanvas, float waitTime,
                std::function<void(float)> After);
    void FadeTo(float from, float to, float timeToFade, bool fadeAfterCanvas, std::function<void(float)> After);
    void WaitFor(float waitTime, std::function<void()> act);
    void SetAlpha(float a);
    float alpha() const;
    void alpha(float a);
    virtual engine::Routine fadeTo(float from, float to, float time, std::function<void(float)> After);
    virtual engine::Routine waitFor(float time, std::function<void()> act);
    void OnEnable() override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(FakeBackground);
        map.RemapField(myCG);
    }
};

// Carried by scenes; does nothing.
class FakeFGCanvas : public engine::ComponentT<FakeFGCanvas> {
  public:
    void Awake() override {}
    void Update() override {}
};
