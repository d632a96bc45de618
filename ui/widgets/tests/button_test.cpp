/*
 * Drives TButton, TButtonAnim and SwitchController through pointer events and counts what comes
 * out: listener calls, recorded sounds, animator states and speeds. The fixture builds a sound
 * system with two short clips and a button beside an image; tests that need press timing add an
 * animator with WithAnimator. Waits are counted in frames of 1/60 s, usually with a few to spare.
 * Most tests call the pointer handlers directly, and one goes through the event system.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/Audio.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/SwitchController.h"
#include "ui/widgets/TButton.h"

namespace {

// Both clips have no tracks, since only their lengths matter. Each state returns to Idle at the
// end of its clip, and Idle itself has no clip.
engine::ControllerPtr PressController(float pulseLength) {
    nlohmann::json j = {
        {"name", "Button"},
        {"clips",
         {{{"name", "pulse"}, {"length", pulseLength}, {"tracks", nlohmann::json::array()}},
          {{"name", "shake"}, {"length", 0.2}, {"tracks", nlohmann::json::array()}}}},
        {"layers",
         {{{"name", "Base"},
           {"default", "Idle"},
           {"states", {{{"name", "Idle"}}, {{"name", "pulse"}, {"clip", "pulse"}}, {{"name", "shake"}, {"clip", "shake"}}}},
           {"transitions", {{{"from", "pulse"}, {"to", "Idle"}, {"exitTime", 1}},
                            {{"from", "shake"}, {"to", "Idle"}, {"exitTime", 1}}}}}}}};
    return engine::AnimatorController::FromJson(j);
}

// Counts the plays recorded since the last audio reset, so a test can compare totals as it goes.
int Plays(const std::string& alias) {
    int n = 0;
    for (const auto& e : engine::Audio::Get().recorder()->entries())
        if (e.kind == engine::RecordingAudioBackend::Entry::Play && e.alias == alias) ++n;
    return n;
}

}  // namespace

class ButtonTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Recorded sounds and the static sound system outlive a test, so both are cleared before
        // the new store is built.
        engine::Audio::Get().Reset();
        SoundSystem::ResetStaticState();
        // A sound system whose store has the two button sounds.
        auto* host = engine::GameObject::Create("_SoundSystem");
        auto* store = host->AddComponent<SoundStore>();
        SoundStoreSettings entries;
        for (const char* alias : {"click", "noclick"}) {
            SoundParity p(std::make_shared<const engine::AudioClip>(alias, std::vector<float>(2205, 0.1f)));
            p.Alias = alias;
            entries.Sounds.push_back(p);
        }
        store->Initialize(std::move(entries));
        host->AddComponent<SoundSystem>()->Initialize(nullptr, store);
        // The image comes before the button because TButton looks for one when it is enabled.
        go = Make("Button", root, {300, 120});
        go->AddComponent<engine::Image>();
        button = go->AddComponent<TButton>();
    }
    void TearDown() override {
        SoundSystem::ResetStaticState();
        engine::Audio::Get().Reset();
        UiTest::TearDown();
    }
    // A length of 0 leaves the animator without a controller, which exercises the fallback clip
    // time of 1 second.
    engine::Animator* WithAnimator(float pulseLength) {
        auto* a = go->AddComponent<engine::Animator>();
        if (pulseLength > 0) a->runtimeAnimatorController = PressController(pulseLength);
        button->myAnimator = a;
        return a;
    }
    // Frames until the counter moves (at most limit).
    int FramesUntil(const int& counter, int from, int limit = 120) {
        // The counter is taken by reference because listeners change it while the frames run. The
        // result is -1 if it never moves, which no expected frame count matches.
        for (int f = 1; f <= limit; ++f) {
            eng->RunFrame();
            if (counter != from) return f;
        }
        return -1;
    }
    engine::PointerEventData e;
    engine::GameObject* go = nullptr;
    TButton* button = nullptr;
};

TEST_F(ButtonTest, DefaultPressPulsesClicksAndWaitsAQuarterOfTheClip) {
    struct Case {
        float pulseLength;  // 0: an animator without clips
        int frames;         // real-time wait of clip / 4 at 60 frames a second
    };
    bool first = true;
    // At the default speed of 4, a clip of 0.4 s gives 0.1 s, or 6 frames. Without clips the
    // fallback of 1 s gives 0.25 s, or 15 frames.
    for (Case c : {Case{0.4f, 6}, Case{0, 15}}) {
        if (!first) {
            // The fixture is rebuilt by hand so that the second case starts with a new button, no
            // animator and no recorded sounds.
            TearDown();
            SetUp();
        }
        first = false;
        engine::Animator* a = WithAnimator(c.pulseLength);
        int delayed = 0, delayedData = 0, immediate = 0;
        button->OnClickDown.Add([&] { ++delayed; });
        button->OnPointerDown_data.Add([&](engine::PointerEventData& p) {
            // The delayed listener must see the position the event had at the press.
            EXPECT_EQ(p.position, engine::Vector2(5, 6));
            ++delayedData;
        });
        button->OnClickDown_zero.Add([&] { ++immediate; });
        e.position = {5, 6};
        button->OnPointerDown(e);
        EXPECT_EQ(immediate, 1);
        EXPECT_EQ(Plays("click"), 1);
        EXPECT_FLOAT_EQ(a->speed, 4);
        if (c.pulseLength > 0) {
            EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "pulse");
        }
        EXPECT_TRUE(button->launched_Down);
        EXPECT_NEAR(FramesUntil(delayed, 0), c.frames, 1) << c.pulseLength;
        EXPECT_EQ(delayedData, 1);
        EXPECT_FALSE(button->launched_Down);
        // The speed and the delayed listeners are handled by separate coroutines, so one more
        // frame lets both finish.
        eng->RunFrame();
        EXPECT_FLOAT_EQ(a->speed, 1);  // back after the press clip
    }
}

TEST_F(ButtonTest, ClickWhilePendingIsDroppedWhole) {
    WithAnimator(0.4f);
    // Clicks neither animate nor sound by default. The press sound is turned off so that the count
    // comes from clicks alone.
    button->Animate_OnClick = true;
    button->Sound_OnClick = true;
    button->Sound_OnDown = false;
    int immediate = 0, delayed = 0;
    button->OnClick_zero.Add([&] { ++immediate; });
    button->OnClick.Add([&] { ++delayed; });
    button->OnPointerClick(e);
    // Two frames are well inside the 6-frame wait, so the next click finds the guard set.
    eng->RunFrames(2);
    button->OnPointerClick(e);
    EXPECT_EQ(immediate, 1);
    EXPECT_EQ(Plays("click"), 1);
    eng->RunFrames(10);
    EXPECT_EQ(delayed, 1);
    button->OnPointerClick(e);  // accepted again
    EXPECT_EQ(immediate, 2);
    EXPECT_EQ(Plays("click"), 2);

    // Allowed doubles: each click runs its own delayed listeners.
    eng->RunFrames(10);
    button->allow_dobleClick_click = true;
    button->OnPointerClick(e);
    eng->RunFrame();
    button->OnPointerClick(e);
    eng->RunFrames(10);
    // One from the first click, one from the click accepted after it, and two from the overlapping
    // pair; the dropped click adds nothing.
    EXPECT_EQ(delayed, 4);
}

TEST_F(ButtonTest, RefusedEventsRunNoListener) {
    engine::Animator* a = WithAnimator(0.4f);
    int runs = 0;
    auto count = [&] { ++runs; };
    auto countData = [&](engine::PointerEventData&) { ++runs; };
    // Listeners go into all twelve lists, so a single run from any kind, immediate or delayed,
    // spoils the count.
    for (auto* l : {&button->OnClick_zero, &button->OnClick, &button->OnClickDown_zero,
                    &button->OnClickDown, &button->OnClickUp_zero, &button->OnClickUp})
        l->Add(count);
    for (auto* l : {&button->OnClick_zero_data, &button->OnClick_data,
                    &button->OnPointerDown_zero_data, &button->OnPointerDown_data,
                    &button->OnClickUp_zero_data, &button->OnClickUp_data})
        l->Add(countData);
    button->Interactable(false);
    button->OnPointerDown(e);
    button->OnPointerUp(e);
    button->OnPointerClick(e);
    eng->RunFrames(30);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(engine::Audio::Get().recorder()->entries().size(), 0u);  // silent by default
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "Idle");

    button->Animate_Disabled = true;
    button->sound_disabled = true;
    // A press is used because it is the kind that animates and sounds by default; a refusal needs
    // those flags too.
    button->OnPointerDown(e);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "shake");
    EXPECT_FLOAT_EQ(a->speed, 2);
    EXPECT_EQ(Plays("noclick"), 1);
    eng->RunFrames(8);  // 0.2 / 2 s
    EXPECT_FLOAT_EQ(a->speed, 1);
    EXPECT_EQ(runs, 0);
}

TEST_F(ButtonTest, DisablingMidPressDropsTheDelayedAndRestoresTheSpeed) {
    engine::Animator* a = WithAnimator(0.4f);
    int delayed = 0;
    button->OnClickDown.Add([&] { ++delayed; });
    button->OnPointerDown(e);
    EXPECT_FLOAT_EQ(a->speed, 4);
    // Disabling restores the speed at once instead of waiting for the coroutine, which has been
    // stopped.
    button->SetEnabled(false);
    EXPECT_FLOAT_EQ(a->speed, 1);
    EXPECT_FALSE(button->launched_Down);
    button->SetEnabled(true);
    // Far longer than the 6-frame wait, so a delayed call that had survived the disabling would
    // show.
    eng->RunFrames(20);
    EXPECT_EQ(delayed, 0);
    button->OnPointerDown(e);  // accepted after re-enabling
    eng->RunFrames(8);
    EXPECT_EQ(delayed, 1);
}

TEST_F(ButtonTest, ClosingFromAnImmediateListenerStopsTheRest) {
    WithAnimator(0.4f);
    int delayed = 0;
    // The object goes inactive in the middle of the event, after it was accepted but before
    // anything is scheduled.
    button->OnClickDown_zero.Add([&] { go->SetActive(false); });
    button->OnClickDown.Add([&] { ++delayed; });
    button->OnPointerDown(e);
    EXPECT_EQ(Plays("click"), 1);  // the undelayed sound still plays
    go->SetActive(true);
    eng->RunFrames(20);
    EXPECT_EQ(delayed, 0);

    // Clear removes the listeners but leaves the list in existence, so the next Add works.
    button->OnClickDown_zero.Clear();
    // Longer than one frame, so the sound needs a coroutine, and that is not started on an
    // inactive object.
    button->sound_delay = 0.1f;
    button->OnClickDown_zero.Add([&] { go->SetActive(false); });
    button->OnPointerDown(e);
    go->SetActive(true);
    eng->RunFrames(20);
    EXPECT_EQ(Plays("click"), 1);  // a delayed sound of a closed button never plays
}

TEST_F(ButtonTest, WithoutDelayedListsThePressAnimationHoldsTheGuard) {
    WithAnimator(0.4f);
    // With both delayed lists absent, the guard passes to the coroutine that times the press
    // animation.
    button->OnClickDown.SetExists(false);
    button->OnPointerDown_data.SetExists(false);
    // An absent list refuses the listener and returns the token 0.
    EXPECT_EQ(button->OnClickDown.Add([] {}), 0u);
    int immediate = 0;
    button->OnClickDown_zero.Add([&] { ++immediate; });
    button->OnPointerDown(e);
    EXPECT_TRUE(button->launched_Down);
    button->OnPointerDown(e);
    EXPECT_EQ(immediate, 1);
    // The clip takes 0.4 / 4 = 0.1 s, about 6 frames, and the guard opens when it ends.
    eng->RunFrames(7);
    EXPECT_FALSE(button->launched_Down);
}

TEST_F(ButtonTest, LookFollowsInteractableWithAdvancedUse) {
    // Without this flag the image is left untouched whatever the button's state.
    button->use_Advanced = true;
    button->color_disabled = {0.5f, 0.5f, 0.5f, 1};
    button->Interactable(false);
    EXPECT_EQ(go->GetComponent<engine::Image>()->color, button->color_disabled);
    button->Active(true);
    EXPECT_EQ(go->GetComponent<engine::Image>()->color, button->color_Enabled);
}

TEST_F(ButtonTest, TapThroughTheEventSystemClicksOnceAfterTheRelease) {
    int clicks = 0;
    // Clicks do not animate by default and have no fixed wait, so the delayed list runs within the
    // next frames.
    button->OnClick.Add([&] { ++clicks; });
    eng->RunFrame();
    engine::Vector2 centre{540, 960};
    engine::EventSystem::Get().PointerDown(centre);
    engine::EventSystem::Get().PointerUp(centre);
    eng->RunFrames(2);
    EXPECT_EQ(clicks, 1);
    // A release off the button is no click.
    engine::EventSystem::Get().PointerDown(centre);
    engine::EventSystem::Get().PointerUp({10, 10});
    eng->RunFrames(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ButtonAnimPlaysDownAndUseOnThePress) {
    auto* a = WithAnimator(0.4f);
    // These states have no clips and no way out, so the animator stays where Play put it and can
    // be checked straight away.
    nlohmann::json states = {{"name", "B"},
                             {"layers",
                              {{{"name", "Base"},
                                {"default", "Idle"},
                                {"states", {{{"name", "Idle"}}, {{"name", "ButtonDown"}}, {{"name", "ButtonUse"}}}}}}}};
    a->runtimeAnimatorController = engine::AnimatorController::FromJson(states);
    // TButton starts its own animation after the immediate listeners, so it would replace
    // ButtonDown with its own state. Releases do not animate by default and need no such change.
    button->Animate_OnDown = false;
    go->AddComponent<TButtonAnim>();
    button->OnPointerDown(e);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "ButtonDown");
    button->OnPointerUp(e);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "ButtonUse");
}

TEST_F(ButtonTest, SwitchTextChangesAtTheAnimationCallback) {
    auto* sw = Make("Switch", root, {300, 100});
    Make("Knob", sw, {60, 60});
    Make("Track", sw, {200, 60})->AddComponent<engine::Image>();
    auto* title = Make("Title", sw, {300, 50})->AddComponent<engine::Label>();
    auto* stateLabel = Make("State", sw, {300, 50})->AddComponent<engine::Label>();
    auto* anim = sw->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Switch");
    // Has to be there before Initialize, which looks the component up and hooks the text change to
    // it.
    sw->AddComponent<AnimatorEvents>();
    auto* standard = sw->AddComponent<engine::Button>();
    auto* c = sw->AddComponent<SwitchController>();
    c->titleText = title;
    c->stateText = stateLabel;
    c->title = "Sound";
    c->onText = "on";
    c->offText = "off";
    c->button = standard;
    c->animator = anim;
    int actions = 0;
    c->action = [&] { ++actions; };
    // The state is still false here, so the label starts as "off". The plain words have no
    // translation and are shown as they are.
    c->Initialize();
    EXPECT_EQ(title->text(), "Sound");
    EXPECT_EQ(stateLabel->text(), "off");
    standard->OnPointerClick(e);
    // State and action change with the click itself; only the label waits for the animation.
    EXPECT_TRUE(c->state);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "SwitchOn");
    EXPECT_EQ(stateLabel->text(), "off");  // not yet: at the clip's event
    eng->RunFrames(20);
    EXPECT_EQ(stateLabel->text(), "on");
}
