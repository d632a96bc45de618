/*
 * Drives the reel frame by frame on a small engine and compares what it shows with its own record
 * of users. The fixture answers the reel's hooks from its members, so a test sets the cards or the
 * downloaded photo first and then calls `Initialize` or `OpponentFound`. Pictures are told apart
 * by name alone, which lets a test follow a user from the list to a slot's texture and to the name
 * label. The window functions are also tested by themselves, without an engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "online/searching/SearchingScrollingImages.h"

namespace {

using Slot = SearchingScrollingImages::ImagePosition;

engine::SpritePtr Picture(const std::string& name) {
    auto s = std::make_shared<engine::Sprite>();
    s->name = name;
    return s;
}

// The experience follows from the name's length, so Ana gets 300. A user without a photo sends the
// reel down its download path when found.
VelmorUser User(const std::string& name, bool withPhoto = true) {
    VelmorUser u("id-" + name, name);
    u.SetExp(static_cast<int>(name.size()) * 100);
    if (withPhoto) u.SetPhoto(Picture("photo-" + name));
    return u;
}

// The slot whose card is nearest the view's centre.
int InView(float scroll) {
    // The strict comparison keeps the lower slot on a tie: at 0.5 slots 0 and 1 are equally far
    // away and 0 wins.
    int best = 0;
    for (int s = 1; s < 3; ++s)
        if (std::fabs(SearchingReel::SlotOffset(s, scroll)) <
            std::fabs(SearchingReel::SlotOffset(best, scroll)))
            best = s;
    return best;
}

class ReelTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::Engine> eng;
    // This and `downloaded` are read by the hooks when they are called, so a test may change them
    // after SetUp.
    std::vector<VelmorUser> cards;
    engine::SpritePtr downloaded;
    SearchingScrollingImages* reel = nullptr;
    SearchingReel* picture = nullptr;
    engine::Label* name = nullptr;

    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        SearchingScrollingImages::SetHooks(
            {[this] { return cards; }, [] { return true; },
             [this](std::string, std::string) -> engine::Task<engine::SpritePtr> { co_return downloaded; },
             [](const std::string& n) { return Picture(n); }});
        auto* root = engine::GameObject::Create("Reel");
        engine::RectTransform::Of(root)->sizeDelta = {280, 280};
        picture = root->AddComponent<SearchingReel>();
        for (int i = 0; i < 3; ++i)
            picture->cards[i] = engine::GameObject::Create("Card", root)->AddComponent<engine::Image>();
        reel = root->AddComponent<SearchingScrollingImages>();
        reel->scrollingMaterial = picture;
        name = engine::GameObject::Create("Name", root)->AddComponent<engine::Label>();
        // The reel's points and flag fields stay null, so these tests also run its null checks.
        reel->p2Name = name;
    }
    void TearDown() override {
        // The engine goes first, while the hooks its components may call are still in place.
        eng.reset();
        SearchingScrollingImages::ResetHooks();
    }
    float Scroll() const { return picture->GetFloat(SearchingScrollingImages::SCROLL_POSITION); }
    engine::SpritePtr TextureOf(int slot) const {
        return picture->GetTexture(SearchingScrollingImages::TextureOf(static_cast<Slot>(slot)));
    }
};

TEST(ReelWindows, PhasesPickThePictureAndTheText) {
    struct Case {
        float position;
        Slot picture, text;
    };
    // A bound belongs to the window below it: 0.5 is still NONE and 1.5 still UP. Positions 3.2
    // and 7.0 test the wrap, with phases 0.2 and 1.
    for (const Case& c : {Case{0.0f, Slot::NONE, Slot::NONE}, Case{0.5f, Slot::NONE, Slot::NONE},
                          Case{0.51f, Slot::UP, Slot::MID}, Case{1.5f, Slot::UP, Slot::MID},
                          Case{1.6f, Slot::DOWN, Slot::UP}, Case{2.5f, Slot::DOWN, Slot::UP},
                          Case{2.9f, Slot::MID, Slot::DOWN}, Case{3.2f, Slot::NONE, Slot::NONE},
                          Case{7.0f, Slot::UP, Slot::MID}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(SearchingScrollingImages::PictureWindow(c.position), c.picture);
        EXPECT_EQ(SearchingScrollingImages::TextWindow(c.position), c.text);
    }
    // At a whole position the slot position modulo 3 is in view.
    for (int p = 0; p < 7; ++p) EXPECT_EQ(InView(static_cast<float>(p)), p % 3) << p;
}

// The searching spin: every pass through a window changes that slot's picture
// once, never the slot changed just before, and the text shown is the card in view.
TEST_F(ReelTest, EachWindowChangesItsPictureOncePerPass) {
    // If a frame lasts a sixtieth of a second, speed 13 moves about 0.22 a frame, less than the
    // narrowest window (2.5 to 3), so no window is jumped over. Speed 1 still covers about 6
    // units, enough for the windows that open at 0.5, 1.5 and so on.
    for (float speed : {5.0f, 1.0f, 13.0f}) {
        SCOPED_TRACE(speed);
        cards = {User("Ana"), User("Bo"), User("Cyd"), User("Dee"), User("Eve")};
        reel->speed = speed;
        reel->Initialize();
        ASSERT_TRUE(reel->Spinning());
        EXPECT_EQ(reel->count, 3);
        std::vector<int> changed;  // slots in the order their pictures changed
        std::array<int, 3> before = reel->PictureChanges();
        int entries = 0;
        Slot lastWindow = Slot::NONE;
        for (int frame = 0; frame < 60 * 6; ++frame) {
            eng->RunFrame();
            const Slot window = SearchingScrollingImages::PictureWindow(reel->timer);
            if (window != Slot::NONE && window != lastWindow) ++entries;
            // The NONE gap leaves this alone. It lies between MID and UP, so the entry after it
            // still counts as new.
            if (window != Slot::NONE) lastWindow = window;
            const auto now = reel->PictureChanges();
            int n = 0;
            for (int s = 0; s < 3; ++s)
                if (now[s] != before[s]) changed.push_back(s), n += now[s] - before[s];
            // `n` adds up changes, not slots, so two changes of one slot in the same frame fail as
            // well.
            ASSERT_LE(n, 1) << "two pictures changed in one frame";
            before = now;
            const Slot text = SearchingScrollingImages::TextWindow(reel->timer);
            if (text != Slot::NONE) {
                const int slot = static_cast<int>(text);
                ASSERT_TRUE(reel->users[slot]);
                EXPECT_EQ(name->text(), reel->users[slot]->Username()) << reel->timer;
                EXPECT_EQ(InView(Scroll()), slot) << Scroll();
                EXPECT_EQ(TextureOf(slot)->name, "photo-" + reel->users[slot]->Username());
            }
        }
        ASSERT_GT(entries, 4);
        // The first window is UP's, changed last by the set-up: it stays.
        EXPECT_EQ(static_cast<int>(changed.size()), entries - 1);
        for (size_t i = 1; i < changed.size(); ++i) EXPECT_NE(changed[i], changed[i - 1]);
        EXPECT_EQ(reel->count, 3 + static_cast<int>(changed.size()));
    }
}

TEST_F(ReelTest, WithNoCardsTheReelRestsOnQuestionMarks) {
    cards.clear();
    reel->Initialize();
    EXPECT_FALSE(reel->Spinning());
    // These frames must change nothing, since `Update` returns at once when the reel is still.
    eng->RunFrames(30);
    EXPECT_EQ(name->text(), "????");
    EXPECT_EQ(Scroll(), 0.0f);
    EXPECT_EQ(TextureOf(0)->name, "anonimo64");
    EXPECT_EQ(reel->count, 0);
}

// Found at any phase, the reel comes to rest at a whole position with the
// opponent's card in view and its text shown.
TEST_F(ReelTest, TheRestingSpinEndsWithTheOpponentInView) {
    // The values cover the gap before the first window and each of the three windows. Within a
    // window the slot is already the one changed last, so the opponent goes to the next: found at
    // 1.7, in DOWN's window, it is placed on MID past 2.5 and the stop is 2 + 2 = 4.
    for (float foundAt : {0.2f, 0.7f, 1.7f, 2.7f, 4.1f}) {
        for (bool photo : {true, false}) {
            SCOPED_TRACE(std::to_string(foundAt) + (photo ? " with photo" : " downloaded"));
            cards = {User("Ana"), User("Bo"), User("Cyd")};
            reel->speed = 5;
            reel->Initialize();
            while (reel->timer < foundAt) eng->RunFrame();
            // An opponent with a photo must not be downloaded: the null answer would show the
            // anonymous picture and fail the check below.
            downloaded = photo ? nullptr : Picture("fetched");
            reel->OpponentFound(User("Rival", photo));
            // Covers the wait for the photo too, as a searching reel counts as spinning. The 600
            // frames bound a reel that does not stop.
            for (int frame = 0; frame < 600 && reel->Spinning(); ++frame) eng->RunFrame();
            ASSERT_FALSE(reel->Spinning());
            ASSERT_TRUE(reel->Resting());
            const float at = Scroll();
            // An exact comparison works because the final scroll is itself a result of floor.
            EXPECT_EQ(at, std::floor(at));
            const int slot = InView(at);
            ASSERT_TRUE(reel->users[slot]);
            EXPECT_EQ(reel->users[slot]->Username(), "Rival");
            EXPECT_EQ(TextureOf(slot)->name, photo ? "photo-Rival" : "fetched");
            EXPECT_EQ(name->text(), "Rival");
            const float stoppedAt = at;
            eng->RunFrames(20);
            EXPECT_EQ(Scroll(), stoppedAt);
        }
    }
}

TEST_F(ReelTest, AnOpponentWithoutAnyPictureShowsTheAnonymousOne) {
    cards.clear();
    // Without users no slot has been changed yet, so the first window takes the opponent: UP past
    // 0.5, with the stop at 2.
    reel->Initialize();
    downloaded = nullptr;
    SearchingScrollingImages::SetHooks({[this] { return cards; }, [] { return false; },
                                        [](std::string, std::string) -> engine::Task<engine::SpritePtr> {
                                            co_return nullptr;
                                        },
                                        [](const std::string& n) { return Picture(n); }});
    reel->OpponentFound(User("Rival", false));
    // The loop ends at once on a still reel, so `FindOpponent` must have started the spin by the
    // time `OpponentFound` returns. The photo hook allows that by finishing without a wait.
    for (int frame = 0; frame < 600 && reel->Spinning(); ++frame) eng->RunFrame();
    ASSERT_TRUE(reel->Resting());
    const int slot = InView(Scroll());
    EXPECT_EQ(TextureOf(slot)->name, "anonimo64");
    EXPECT_EQ(name->text(), "Rival");
}

}  // namespace
