// The match screen's set-up (Initialize) and its HUD: texts, names, photos and
// avatars, the arena and its texture atlas, booster bars, helper buttons, round
// marks, the turn's saturation, and the per-frame points, booster-bar and
// turn-time counters.

#include "matchscreen/InGameUIController.h"

#include "online/presence/ConnectionIssues.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/Texture.h"
#include "engine/gfx/Tween.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"
#include "framework/images/TexturePacker.h"
#include "player/boosters/BoosterBase.h"
#include "matchscreen/ComboMessages.h"
#include "matchscreen/InGameUIControllerDetail.h"
#include "matchscreen/MatchServices.h"

using engine::Routine;
using GS = GameController::GameStates;
using ingame_ui_detail::SetText;
using ingame_ui_detail::Show;
using ingame_ui_detail::SpriteByName;

namespace {

// The sprite again, rasterised at the size the image draws it.
engine::SpritePtr AtDrawnSize(engine::SpritePtr s, const engine::Image* img) {
    // Without a name there is nothing to load again, and without a usable size nothing to load it
    // at, so the sprite is returned unchanged.
    if (!s || s->name.empty() || !img || !img->rectTransform()) return s;
    const engine::Vector2 size = img->rectTransform()->sizeDelta;
    if (size.x < 1 || size.y < 1) return s;
    // Adding 0.5 before the cast rounds to the nearest pixel, so 127.6 becomes 128. If the library
    // has no such picture, the original sprite is kept.
    if (auto sized = engine::SpriteLibrary::Get().Load(s->name, static_cast<int>(size.x + 0.5f),
                                                        static_cast<int>(size.y + 0.5f)))
        return sized;
    return s;
}

engine::SpritePtr DictionaryImage(const std::string& key, const std::string& fallback,
                                  const engine::Image* img = nullptr) {
    // The dictionary is asked first, if there is one; the named sprite serves when it has no
    // picture for the key. Without an image to measure, either result keeps its own size.
    if (ImageDictionary::instance())
        if (auto s = ImageDictionary::GetImage(key)) return AtDrawnSize(s, img);
    return AtDrawnSize(SpriteByName(fallback), img);
}

}  // namespace

// ---------------------------------------------------------------- set-up

void InGameUIController::TranslateTexts() {
    SetText(boardData.shuffleTimeText, T("<SHUFFLE_TIME>"));
    SetText(boardData.noMovesText, T("<NO_MOVES>"));
    SetText(boostersData.activateButtonText, T("<ACTIVATE>"));
    SetText(informationData.extraTurnText, T("<EXTRA_MOVE>"));
    for (auto* l : informationData.pickTileTexts) SetText(l, T("<PICK_TILE>"));
    SetText(informationData.roundText, T("<ROUNDS>"));
    SetText(singlePlayerData.goalText, T("<OBJETIVE>"));
    SetText(singlePlayerData.movesText, T("<MOVES>"));
    // The other texts need no match, but the level text reads the tutorial step or level from it.
    if (gc_ && singlePlayerData.levelText) {
        std::string x, y;
        if (gc_->IsTutorialMatch()) {
            x = T("<TUTORIAL>");
            // The clamp keeps the index between 0 and 3, so a stored step of 7 reads entry 3.
            const int step = std::clamp(gc_->Host().GetCurrency("Tutorial"), 0, 3);
            y = std::to_string(TutorialIndex[step]);
        } else {
            x = T("<LEVEL>");
            y = std::to_string(gc_->Host().CurrentSinglePlayerLevel().second);
        }
        singlePlayerData.levelText->SetText(x + "\n<size=35>" + y + "</size>");
    }
    UpdateActionsLeft();
}

void InGameUIController::Initialize() {
    // Everything below reads the match through gc_, so without one nothing is set up.
    if (!gc_) {
        engine::LogError("InGameUIController: Initialize without a match");
        return;
    }
    // A tutorial match gets the tutorial's entries before anything is set up.
    if (gc_->IsTutorialMatch() && TutorialInstaller) TutorialInstaller(*this);
    // The packer must exist before SetPlayersPhotos and InitializeTexturePacks start, since both
    // add pictures to it.
    utilsData.texturePacker = std::make_shared<TexturePacker>(2048, 2048);
    SetInformationSaturation();
    // The script writes its cells on the model before the board views are built.
    if (InitializeTutorial) InitializeTutorial();
    const bool single = gc_->IsSinglePlayerMatch();
    for (auto* go : singlePlayerData.singlePlayerGameObjects) Show(go, single);
    for (auto* go : singlePlayerData.multiPlayerGameObjects) Show(go, !single);
    if (single) InstantiateFichasNecesarias();
    SetText(informationData.pointsLeft, "0");
    SetText(informationData.pointsRight, "0");
    // The smoothed counters start from zero and at rest; InitializeBoosters also prints the
    // booster counters, so they are cleared before it runs.
    informationData.pointsVelocity = {};
    informationData.pointsBuffer = {};
    informationData.pointsBufferInt = {};
    boostersData.fillBarsVelocity = {};
    boostersData.fillBarsBuffer = {};
    boostersData.fillBarsBufferInt = {};
    // Sets the avatar sprites, and InitializeBoosters the booster sprites, before
    // InitializeTexturePacks starts, because that routine packs whatever sprites the images hold.
    SetPlayersData();
    StartCoroutine(SetPlayersPhotos());
    InitializeBoosters();
    StartCoroutine(InitializeTexturePacks());
    InitializeHelpers();
    InstantiateBoard();
    InitializeRounds();
    // The full size is kept because UpdateTime resizes the bar and always scales from this value.
    if (informationData.timeFill[0])
        informationData.timeFillSize = informationData.timeFill[0]->GetSize();
    // Starting from the full turn time lets the first whole second below six count as a change in
    // UpdateTime.
    informationData.lastTimeEnding = static_cast<float>(gc_->MaxTime());
    StartCoroutine(InitialFall());
    if (connectionIssues) connectionIssues->Initialize();
    GEvent_InitialFall fall;
    fall.FireEvent();
    InitializeTilesShader();
    SetTilesSaturation(CurrentPlayer() == 1 ? 25.f : 100.f);
    SetText(informationData.timeTurn, T(CurrentPlayer() == 1 ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
    if (comboMessages) {
        // The callbacks read the match each time they are called, so they give current values.
        // They hold this controller by pointer and must not be called after it is gone. They are
        // assigned before Setup runs.
        comboMessages->currentPoints = [this] { return gc_->Points()[CurrentPlayer()]; };
        comboMessages->seed = [this] { return gc_->Seed(); };
        comboMessages->settings = [this] { return gc_->Host().InGameSettings().COMBO_MESSAGES; };
        comboMessages->Setup();
    }
    TranslateTexts();
}

void InGameUIController::SetPlayersData() {
    const GameData& game = gc_->CurrentGame();
    const std::string local = gc_->Host().LocalUserId();
    // The local user may be in either slot of the game but is always shown on the left. If slot 0
    // is not the local user, slot 1 is taken to be.
    const bool firstIsLocal = game.players[0].UserId() == local;
    const VelmorUser& own = firstIsLocal ? game.players[0] : game.players[1];
    const VelmorUser& other = firstIsLocal ? game.players[1] : game.players[0];
    SetText(informationData.p1Name, own.Username());
    SetText(informationData.p2Name, other.Username());
    auto avatar = [](const VelmorUser& u) {
        VelmorUser copy = u;
        const std::string name = copy.AvatarName();
        return name;
    };
    // When neither the dictionary nor the fallback gives a picture, the image keeps the sprite it
    // had.
    if (auto* img = informationData.leftDog)
        if (auto s = DictionaryImage(avatar(own), "Avatar_" + avatar(own), img)) img->sprite = s;
    if (auto* img = informationData.rightDog)
        if (auto s = DictionaryImage(avatar(other), "Avatar_" + avatar(other), img)) img->sprite = s;
}

Routine InGameUIController::SetPlayersPhotos() {
    const GameData& game = gc_->CurrentGame();
    const std::string local = gc_->Host().LocalUserId();
    const bool firstIsLocal = game.players[0].UserId() == local;
    // These are copies, not references into the game, because the routine suspends below and uses
    // them again after it resumes.
    const VelmorUser own = firstIsLocal ? game.players[0] : game.players[1];
    const VelmorUser other = firstIsLocal ? game.players[1] : game.players[0];
    // The stored photo (the coach's, a listed opponent's), else the photo service's picture of
    // the user's id and address; "anonimo64" when neither gives one.
    auto shown = [](engine::SpritePtr s, const engine::Image* img) {
        if (!s) return DictionaryImage("anonimo64", "Avatar_Anon", img);
        // A library picture is drawn at the photo's size; a decoded one as it is.
        return !s->name.empty() && engine::SpriteLibrary::Get().Exists(s->name) ? AtDrawnSize(s, img) : s;
    };
    for (const VelmorUser* u : {&own, &other}) {
        engine::SpritePtr s = std::static_pointer_cast<engine::Sprite>(u->Photo());
        // Only a user without a stored photo costs a request, and the routine waits for one answer
        // before it turns to the next user.
        if (!s) s = co_await MatchServices::PhotoFor(u->UserId(), u->PhotoURL());
        // Comparing addresses tells which of the two users this is, and so which side gets the
        // photo.
        engine::Image* img = u == &own ? informationData.p1Photo : informationData.p2Photo;
        if (img) img->sprite = shown(s, img);
        co_await engine::NextFrame();
    }
    // Packing starts only once both photos are in place, because it copies the textures the images
    // hold at that moment.
    for (auto [key, img] : {std::pair{"player1", informationData.p1Photo},
                            std::pair{"player2", informationData.p2Photo}}) {
        if (!img || !img->sprite || !img->sprite->texture) {
            Trace::LogError(std::string("InGameUIController: no picture to pack as ") + key);
            co_return;
        }
        utilsData.texturePacker->AddAndPackTexture(key, img->sprite->texture);
        // WaitToApplyTextures goes on once this count is used up. Two pictures are counted here
        // and six in InitializeTexturePacks, matching the eight entries of its table, so adding or
        // dropping a picture means changing the starting count as well.
        --utilsData.texturesLeft;
        co_await engine::NextFrame();
    }
}

void InGameUIController::InitializeBoosters() {
    // The full size has to be read before the bars are set to zero width; the other way round,
    // UpdateBoosterBars would scale from nothing.
    if (boostersData.fillBars[0]) boostersData.fillBarSize = boostersData.fillBars[0]->GetSize();
    for (auto* bar : boostersData.fillBars)
        if (bar) bar->SetSize({0, boostersData.fillBarSize.y});
    const auto& boosters = gc_->GetBoosters();
    const auto max = gc_->BoostersPointsMax();
    for (int i = 0; i < 2; ++i) {
        if (boostersData.images[i] && boosters[i]) {
            const std::string key = boosters[i]->ImageName();
            // The fallback name is the booster's name without its spaces, so a booster called "Big
            // Bone" would look for "Booster_BigBone".
            std::string fallback = "Booster_";
            for (char c : boosters[i]->Name())
                if (c != ' ') fallback += c;
            if (auto s = DictionaryImage(key, fallback, boostersData.images[i]))
                boostersData.images[i]->sprite = s;
        }
        SetText(boostersData.texts[i], std::to_string(boostersData.fillBarsBufferInt[i]) + " / " +
                                           std::to_string(max[i]));
    }
}

Routine InGameUIController::InitializeTexturePacks() {
    StartCoroutine(WaitToApplyTextures());
    // The table holds the images, not their sprites, so a sprite replaced later, such as the
    // arena's below, is the one that gets packed.
    const std::pair<const char*, engine::Image*> packs[] = {
        {"booster0", boostersData.images[0]},  {"booster1", boostersData.images[1]},
        {"background", informationData.background}, {"backgroundBar", informationData.decorationBar},
        {"userDog", informationData.leftDog},   {"opponentDog", informationData.rightDog}};
    if (informationData.background) {
        const int rank = gc_->Host().CurrentRank();
        const engine::Vector2 size = informationData.background->rectTransform()->GetSize();
        // Ranks are passed on less one, so rank 1 asks for arena 0. If no sprite comes back, the
        // background keeps its own.
        if (auto s = SpriteByName(MatchServices::ArenaBackground(rank - 1), static_cast<int>(size.x + 0.5f),
                                  static_cast<int>(size.y + 0.5f)))
            informationData.background->sprite = s;
    }
    for (const auto& [key, img] : packs) {
        // Waiting a frame before each picture spreads the packing over several frames, and gives
        // the layout time to settle before the arena is measured again.
        co_await engine::NextFrame();
        // The arena was sized before its canvas was laid out: rasterise it at its drawn size.
        if (img && img == informationData.background && img->sprite && !img->sprite->name.empty()) {
            const engine::Vector2 size = img->rectTransform()->GetSize();
            const int w = static_cast<int>(size.x + 0.5f), h = static_cast<int>(size.y + 0.5f);
            // The arena is drawn again only if its pixel size differs from the laid-out size; a
            // size of zero leaves it alone.
            if (w > 0 && h > 0 && (img->sprite->rect.w != w || img->sprite->rect.h != h))
                if (auto s = SpriteByName(img->sprite->name, w, h)) img->sprite = s;
        }
        if (!img || !img->sprite || !img->sprite->texture) {
            Trace::LogError(std::string("InGameUIController: no picture to pack as ") + key);
            co_return;
        }
        utilsData.texturePacker->AddAndPackTexture(key, img->sprite->texture);
        --utilsData.texturesLeft;
    }
}

// Checks the count once per frame and then switches all the images to their atlas copies without
// suspending in between, so separate and packed pictures are not mixed across frames.
Routine InGameUIController::WaitToApplyTextures() {
    while (utilsData.texturesLeft > 0) co_await engine::NextFrame();
    const std::pair<engine::Image*, const char*> table[] = {
        {informationData.background, "background"}, {informationData.decorationBar, "backgroundBar"},
        {informationData.leftDog, "userDog"},       {informationData.rightDog, "opponentDog"},
        {boostersData.images[0], "booster0"},       {boostersData.images[1], "booster1"},
        {informationData.p1Photo, "player1"},       {informationData.p2Photo, "player2"}};
    for (const auto& [img, key] : table)
        if (img)
            if (auto s = utilsData.texturePacker->GetImage(key)) {
                // The packed copy of a whole 9-sliced picture keeps its borders, scaled as the
                // atlas scaled the picture.
                if (const auto& old = img->sprite; old && old->border.Any() && old->texture &&
                                                   old->rect.w == old->texture->width() &&
                                                   old->rect.h == old->texture->height()) {
                    // Borders are measured in pixels, so they shrink or grow with the picture: a
                    // left border of 30 on a picture 200 wide becomes 15 when it is packed at 100.
                    // This applies only if the old sprite covered its whole texture.
                    const float kx = static_cast<float>(s->rect.w) / old->rect.w,
                                ky = static_cast<float>(s->rect.h) / old->rect.h;
                    s->border = {static_cast<int>(std::lround(old->border.left * kx)),
                                 static_cast<int>(std::lround(old->border.bottom * ky)),
                                 static_cast<int>(std::lround(old->border.right * kx)),
                                 static_cast<int>(std::lround(old->border.top * ky))};
                }
                // old refers to this very field, so the assignment must stay after the last use of
                // the old borders.
                img->sprite = s;
            }
}

void InGameUIController::InitializeHelpers() {
    const int r = gc_->Host().CurrentRank();
    // By rank, 1 and 2 show neither helper, 3 shows only the tennis ball, and 4 upwards shows
    // both.
    bool shuffle = r != 1 && r != 2 && r != 3;
    bool tennis = r != 1 && r != 2;
    // Single-player matches ignore rank: both helpers are shown, except in the tutorial, where
    // both are hidden.
    if (gc_->IsSinglePlayerMatch()) shuffle = tennis = !gc_->IsTutorialMatch();
    for (int i = 0; i < 2; ++i) {
        Show(helpersData.shuffleButtons[i], shuffle);
        Show(helpersData.tennisBallButtons[i], tennis);
        // The button's colour effect is looked up once here and kept; a side without a button
        // keeps its entry as it was.
        if (helpersData.shuffleButtons[i])
            helpersData.shuffleButtonShaders[i] =
                helpersData.shuffleButtons[i]->GetComponentInChildren<engine::ColorEffect>(true);
        if (helpersData.tennisBallButtons[i])
            helpersData.tennisBallButtonShaders[i] =
                helpersData.tennisBallButtons[i]->GetComponentInChildren<engine::ColorEffect>(true);
    }
}

void InGameUIController::InitializeRounds() {
    if (informationData.roundBackground) informationData.roundBackground->SetSize({238, 87});
    for (std::size_t i = 0; i < informationData.roundEmpties.size(); ++i) {
        // Five empty marks are shown and any beyond them are hidden, while the point marks start
        // hidden. The size test below is needed because the two lists may differ in length.
        Show(informationData.roundEmpties[i], i < 5);
        if (i < informationData.roundPoints.size()) Show(informationData.roundPoints[i], false);
    }
}

void InGameUIController::SetInformationSaturation() {
    // Player 0 is the left side. The side whose turn it is gets its colour and the other drops to
    // zero saturation, so this has to run again when the turn changes.
    const int p = CurrentPlayer();
    auto set = [](engine::ColorEffect* e, float v) {
        if (!e) return;
        e->saturation = v;
        // Marking the vertices dirty has the graphic rebuilt, so that the new saturation reaches
        // the screen.
        if (auto* g = e->GetComponent<engine::Graphic>()) g->SetVerticesDirty();
    };
    set(informationData.leftDogShader, p == 0 ? 100.f : 0.f);
    set(informationData.rightDogShader, p == 0 ? 0.f : 100.f);
    set(boostersData.leftPlayerShaders[0], p == 0 ? 100.f : 0.f);
    set(boostersData.leftPlayerShaders[1], p == 0 ? 162.f : 0.f);
    set(boostersData.rightPlayerShaders[0], p == 0 ? 0.f : 100.f);
    set(boostersData.rightPlayerShaders[1], p == 0 ? 0.f : 100.f);
}

void InGameUIController::UpdateActionsLeft() {
    // Can be called before there is a match, as TranslateTexts does not check for one before
    // calling it; the moves counter exists only in single-player matches.
    if (!gc_ || !gc_->IsSinglePlayerMatch()) return;
    SetText(singlePlayerData.movesLeft, std::to_string(gc_->ActionsLeft()));
}

// ---------------------------------------------------------------- per-frame counters

void InGameUIController::UpdatePoints(float dt) {
    const auto points = gc_->Points();
    engine::Label* labels[2] = {informationData.pointsLeft, informationData.pointsRight};
    for (int i = 0; i < 2; ++i) {
        auto& shown = informationData.pointsBufferInt[i];
        // The comparison is with the rounded number on screen, so a side stops being updated once
        // it shows the right score, even if its buffer is still a fraction away.
        if (shown == points[i]) continue;
        auto& buf = informationData.pointsBuffer[i];
        // The buffer keeps the fraction between frames and the velocity keeps the speed. Smoothing
        // the rounded number instead would lose any step smaller than half a point.
        buf = engine::SmoothDamp(buf, static_cast<float>(points[i]),
                                 informationData.pointsVelocity[i], 0.75f, dt);
        shown = static_cast<int>(std::lround(buf));
        SetText(labels[i], std::to_string(shown));
    }
}

void InGameUIController::UpdateBoosterBars(float dt) {
    const auto points = gc_->BoostersPoints();
    const auto max = gc_->BoostersPointsMax();
    auto& d = boostersData;
    for (int i = 0; i < 2; ++i) {
        // Unlike in UpdatePoints there is no early exit: the bar's width follows the unrounded
        // buffer and goes on gliding after the text has settled.
        d.fillBarsBuffer[i] = engine::SmoothDamp(d.fillBarsBuffer[i], static_cast<float>(points[i]),
                                                 d.fillBarsVelocity[i], 0.75f, dt);
        d.fillBarsBufferInt[i] = static_cast<int>(std::lround(d.fillBarsBuffer[i]));
        SetText(d.texts[i],
                std::to_string(d.fillBarsBufferInt[i]) + " / " + std::to_string(max[i]));
        // A maximum of zero would divide by zero, so such a bar is left alone. Otherwise 30 of 40
        // points gives three quarters of the full width, and the clamp holds the bar within its
        // frame if the smoothing overshoots.
        if (d.fillBars[i] && max[i] > 0)
            d.fillBars[i]->SetSize({std::clamp(d.fillBarsBuffer[i] / max[i], 0.f, 1.f) *
                                        d.fillBarSize.x,
                                    d.fillBarSize.y});
        // Only the left side, the local player's, has an activate button to switch.
        if (i != 0) continue;
        // The button appears only when the shown counter has also reached the maximum, so the
        // player sees the bar fill up first. The flag limits the switching to the frame in which
        // the state changes.
        if (points[0] == max[0] && !d.leftButtonActive && d.fillBarsBufferInt[0] == points[0]) {
            d.leftButtonActive = true;
            Show(d.leftButton, true);
            if (d.activateButtonText) Show(d.activateButtonText->gameObject(), true);
            Show(d.leftTile, false);
            if (d.texts[0]) Show(d.texts[0]->gameObject(), false);
        } else if (points[0] < max[0] && d.leftButtonActive) {
            // Going back does not wait for the counter: the button disappears as soon as the real
            // points are below the maximum, while the bar is still sinking.
            d.leftButtonActive = false;
            Show(d.leftButton, false);
            if (d.activateButtonText) Show(d.activateButtonText->gameObject(), false);
            Show(d.leftTile, true);
            if (d.texts[0]) Show(d.texts[0]->gameObject(), true);
        }
    }
}

void InGameUIController::UpdateTime() {
    auto& info = informationData;
    // Outside the Play state the bars and the countdown stay as they were last drawn.
    if (gc_->GameState() != GS::Play) return;
    const int p = CurrentPlayer();
    const float left = gc_->LeftTime();
    // At least 1, so that a match with no turn time does not divide by zero.
    const float maxTime = static_cast<float>(std::max(1, gc_->MaxTime()));
    // Only the bar of the player whose turn it is gets resized: 15 of 30 seconds left gives half
    // the full width.
    if (auto* bar = info.timeFill[p])
        bar->SetSize({info.timeFillSize.x * std::clamp(left / maxTime, 0.f, 1.f),
                      info.timeFillSize.y});
    // The closing countdown is for the left player's own turn only.
    if (p != 0) return;
    if (left >= 6) {
        Show(info.timeEnding, false);
        return;
    }
    // The cast drops the fraction, so the number changes once per whole second: going from 5.02 to
    // 4.98 compares 4 with 5 and shows 4, while 4.98 to 4.95 changes nothing. Zero is never shown.
    const int n = static_cast<int>(left);
    if (n < static_cast<int>(info.lastTimeEnding) && n != 0) {
        Show(info.timeEnding, true);
        SetText(info.timeEndingText, std::to_string(n));
    }
    // Stored after the comparison, which needs the time from the previous call.
    info.lastTimeEnding = left;
}
