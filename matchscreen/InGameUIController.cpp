#include "matchscreen/InGameUIController.h"
#include "matchscreen/SinglePlayerScreen.h"

#include "online/presence/ConnectionIssues.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Texture.h"
#include "engine/gfx/Tween.h"
#include "framework/GEvents.h"
#include "framework/Haldo.h"
#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"
#include "framework/images/TexturePacker.h"
#include "player/boosters/BoosterBase.h"
#include "match3/bot/Bot.h"
#include "match3/duel/DuelEvents.h"
#include "matchscreen/ComboMessages.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "matchscreen/MatchServices.h"
#include "match3/records/OnlineEvents.h"

using engine::GameObject;
using engine::Routine;
using engine::Vector3;
using Cell = Board::Cell;
using GS = GameController::GameStates;

InGameUIController* InGameUIController::instance = nullptr;

namespace {

constexpr float kEffectOffsetX = 0.3541668f;
constexpr float kEffectOffsetY = -0.335417f;

Cell Offset(Board::Directions d) {
    switch (d) {
        case Board::Directions::Left: return {-1, 0};
        case Board::Directions::Right: return {1, 0};
        case Board::Directions::Top: return {0, -1};
        case Board::Directions::Bottom: return {0, 1};
        default: return {0, 0};
    }
}

bool Contains(const Board::CellList& list, Cell c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

void Show(GameObject* go, bool on) {
    if (go && go->ActiveSelf() != on) go->SetActive(on);
}

void SetText(engine::Label* l, const std::string& t) {
    if (l) l->SetText(t);
}

// A banner line wider than its box (its rich-text sizes are absolute, so best fit cannot shrink
// it) is laid out at its own width and scaled down to the width the box is shown at.
void SetBannerText(engine::Label* l, const std::string& t) {
    if (!l) return;
    l->SetText(t);
    auto* rt = engine::RectTransform::Of(l->gameObject());
    if (!rt || rt->anchorMin.x != rt->anchorMax.x || rt->localScale.x <= 0) return;
    const float shown = rt->rect().width * rt->localScale.x;
    const float width = std::max(shown, l->preferredWidth());
    rt->sizeDelta.x = width;
    const float k = shown / width;
    rt->localScale = {k, k, 1};
}

std::string Replace(std::string s, const std::string& what, const std::string& with) {
    const auto at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return s;
}

// Tile pictures are drawn at 124 units (the icon inside a 136-unit cell).
constexpr int kIconSize = 124;

engine::SpritePtr SpriteByName(const std::string& name, int w = 0, int h = 0) {
    if (name.empty()) return nullptr;
    return engine::SpriteLibrary::Get().Load(name, w, h);
}

// The sprite again, rasterised at the size the image draws it.
engine::SpritePtr AtDrawnSize(engine::SpritePtr s, const engine::Image* img) {
    if (!s || s->name.empty() || !img || !img->rectTransform()) return s;
    const engine::Vector2 size = img->rectTransform()->sizeDelta;
    if (size.x < 1 || size.y < 1) return s;
    if (auto sized = engine::SpriteLibrary::Get().Load(s->name, static_cast<int>(size.x + 0.5f),
                                                        static_cast<int>(size.y + 0.5f)))
        return sized;
    return s;
}

engine::SpritePtr DictionaryImage(const std::string& key, const std::string& fallback,
                                  const engine::Image* img = nullptr) {
    if (ImageDictionary::instance())
        if (auto s = ImageDictionary::GetImage(key)) return AtDrawnSize(s, img);
    return AtDrawnSize(SpriteByName(fallback), img);
}

float ClipLength(engine::Animator* a, const std::string& state) {
    if (!a || !a->runtimeAnimatorController) return 0;
    for (const auto& layer : a->runtimeAnimatorController->layers)
        if (const auto* s = layer.Find(state))
            return s->clip ? s->clip->length / std::max(0.01f, s->speed) : 0;
    return 0;
}

}  // namespace

InGameUIController::InGameUIController() {
    ExplodeTransformAnimations = {
        {Board::Transforms::Horizontal4, &InGameUIController::Horizontal4},
        {Board::Transforms::Vertical4, &InGameUIController::Vertical4},
        {Board::Transforms::Horizontal5, &InGameUIController::Horizontal5},
        {Board::Transforms::Vertical5, &InGameUIController::Vertical5},
        {Board::Transforms::L212, &InGameUIController::L212},
        {Board::Transforms::T32, &InGameUIController::T32},
    };
}

InGameUIController::~InGameUIController() {
    if (bot_) bot_->Stop();
    session.reset();
    if (instance == this) instance = nullptr;
}

void InGameUIController::Attach(GameController& controller, Bot* computer) {
    gc_ = &controller;
    bot_ = computer;
}

void InGameUIController::Awake() {
    instance = this;
    InGameUIController_Template::Awake();
    MatchAnimatorEvents::RegisterEvents();
    Tile::onClick = [this](int x, int y) { Click(x, y); };
    Tile::onSwipe = [this](int x, int y, Board::Directions d) { Move(x, y, d); };
    Tile::currentPlayer = [this] { return CurrentPlayer(); };
    Tile::spriteFor = [this](int v) { return GetSpriteFor(v); };
    Tile::transformSpriteFor = [this](int v, Board::Transforms t) {
        return GetTransformSpriteFor(v, t);
    };
    Haldo::Utils::SetDoVoidAfterHost([this]() -> engine::Component* { return this; });
}

void InGameUIController::Start() {
    TranslateTexts();
    if (onStart) {
        auto start = std::move(onStart);
        onStart = nullptr;
        start();
    }
}

void InGameUIController::OnDestroy() {
    StopAllCoroutines();
    if (bot_) bot_->Stop();
    bot_ = nullptr;
    gc_ = nullptr;
    session.reset();
    InputThreshold::Unset();
    if (instance == this) {
        instance = nullptr;
        Tile::onClick = nullptr;
        Tile::onSwipe = nullptr;
        Tile::currentPlayer = nullptr;
        Tile::spriteFor = nullptr;
        Tile::transformSpriteFor = nullptr;
        Haldo::Utils::SetDoVoidAfterHost(nullptr);
    }
}

std::string InGameUIController::T(const std::string& key) const {
    return MatchServices::Translate(key);
}

void InGameUIController::PlaySound(const std::string& alias) {
    MatchServices::PlaySound(alias);
}

void InGameUIController::Log(const std::string& what) {
    eventLog.push_back({what, engine::Time::SinceStart()});
}

// ---------------------------------------------------------------- set-up

void InGameUIController::TranslateTexts() {
    SetText(boardData.shuffleTimeText, T("<SHUFFLE_TIME>"));
    SetText(boardData.noMovesText, T("<NO_MOVES>"));
    SetText(boostersData.activateButtonText, T("<ACTIVATE>"));
    SetText(informationData.extraTurnText, T("<EXTRA_MOVE>"));
    for (auto* l : informationData.pickTileTexts) SetText(l, T("<PICK_TILE>"));
    SetText(informationData.roundText, T("<ROUND>") + "S");
    SetText(singlePlayerData.goalText, T("<OBJETIVE>"));
    SetText(singlePlayerData.movesText, T("<MOVES>"));
    if (gc_ && singlePlayerData.levelText) {
        std::string x, y;
        if (gc_->IsTutorialMatch()) {
            x = T("<TUTORIAL>");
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
    if (!gc_) {
        engine::LogError("InGameUIController: Initialize without a match");
        return;
    }
    utilsData.texturePacker = std::make_shared<TexturePacker>(2048, 2048);
    SetInformationSaturation();
    // The tutorial set-up: the tutorial subsystem sets the hooks; nothing to do without it.
    const bool single = gc_->IsSinglePlayerMatch();
    for (auto* go : singlePlayerData.singlePlayerGameObjects) Show(go, single);
    for (auto* go : singlePlayerData.multiPlayerGameObjects) Show(go, !single);
    if (single) InstantiateFichasNecesarias();
    SetText(informationData.pointsLeft, "0");
    SetText(informationData.pointsRight, "0");
    informationData.pointsVelocity = {};
    informationData.pointsBuffer = {};
    informationData.pointsBufferInt = {};
    boostersData.fillBarsVelocity = {};
    boostersData.fillBarsBuffer = {};
    boostersData.fillBarsBufferInt = {};
    SetPlayersData();
    StartCoroutine(SetPlayersPhotos());
    InitializeBoosters();
    StartCoroutine(InitializeTexturePacks());
    InitializeHelpers();
    InstantiateBoard();
    InitializeRounds();
    if (informationData.timeFill[0])
        informationData.timeFillSize = informationData.timeFill[0]->GetSize();
    informationData.lastTimeEnding = static_cast<float>(gc_->MaxTime());
    StartCoroutine(InitialFall());
    if (connectionIssues) connectionIssues->Initialize();
    GEvent_InitialFall fall;
    fall.FireEvent();
    InitializeTilesShader();
    SetTilesSaturation(CurrentPlayer() == 1 ? 25.f : 100.f);
    SetText(informationData.timeTurn, T(CurrentPlayer() == 1 ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
    if (comboMessages) {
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
    if (auto* img = informationData.leftDog)
        if (auto s = DictionaryImage(avatar(own), "Avatar_" + avatar(own), img)) img->sprite = s;
    if (auto* img = informationData.rightDog)
        if (auto s = DictionaryImage(avatar(other), "Avatar_" + avatar(other), img)) img->sprite = s;
}

Routine InGameUIController::SetPlayersPhotos() {
    const GameData& game = gc_->CurrentGame();
    const std::string local = gc_->Host().LocalUserId();
    const bool firstIsLocal = game.players[0].UserId() == local;
    const VelmorUser own = firstIsLocal ? game.players[0] : game.players[1];
    const VelmorUser other = firstIsLocal ? game.players[1] : game.players[0];
    auto photo = [](const VelmorUser& u, const engine::Image* img) {
        // A stored photo or a downloaded one; "anonimo64" when neither exists.
        const std::string name = MatchServices::PhotoFor(u.UserId(), u.PhotoURL());
        if (!name.empty())
            if (auto s = SpriteByName(name)) return AtDrawnSize(s, img);
        return DictionaryImage("anonimo64", "Avatar_Anon", img);
    };
    if (informationData.p1Photo) informationData.p1Photo->sprite = photo(own, informationData.p1Photo);
    co_await engine::NextFrame();
    if (informationData.p2Photo) informationData.p2Photo->sprite = photo(other, informationData.p2Photo);
    co_await engine::NextFrame();
    for (auto [key, img] : {std::pair{"player1", informationData.p1Photo},
                            std::pair{"player2", informationData.p2Photo}}) {
        if (!img || !img->sprite || !img->sprite->texture) {
            Trace::LogError(std::string("InGameUIController: no picture to pack as ") + key);
            co_return;
        }
        utilsData.texturePacker->AddAndPackTexture(key, img->sprite->texture);
        --utilsData.texturesLeft;
        co_await engine::NextFrame();
    }
}

void InGameUIController::InitializeBoosters() {
    if (boostersData.fillBars[0]) boostersData.fillBarSize = boostersData.fillBars[0]->GetSize();
    for (auto* bar : boostersData.fillBars)
        if (bar) bar->SetSize({0, boostersData.fillBarSize.y});
    const auto& boosters = gc_->GetBoosters();
    const auto max = gc_->BoostersPointsMax();
    for (int i = 0; i < 2; ++i) {
        if (boostersData.images[i] && boosters[i]) {
            const std::string key = boosters[i]->ImageName();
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
    const std::pair<const char*, engine::Image*> packs[] = {
        {"booster0", boostersData.images[0]},  {"booster1", boostersData.images[1]},
        {"background", informationData.background}, {"backgroundBar", informationData.decorationBar},
        {"userDog", informationData.leftDog},   {"opponentDog", informationData.rightDog}};
    if (informationData.background) {
        const int rank = gc_->Host().CurrentRank();
        const engine::Vector2 size = informationData.background->rectTransform()->GetSize();
        if (auto s = SpriteByName(MatchServices::ArenaBackground(rank - 1), static_cast<int>(size.x + 0.5f),
                                  static_cast<int>(size.y + 0.5f)))
            informationData.background->sprite = s;
    }
    for (const auto& [key, img] : packs) {
        co_await engine::NextFrame();
        // The arena was sized before its canvas was laid out: rasterise it at its drawn size.
        if (img && img == informationData.background && img->sprite && !img->sprite->name.empty()) {
            const engine::Vector2 size = img->rectTransform()->GetSize();
            const int w = static_cast<int>(size.x + 0.5f), h = static_cast<int>(size.y + 0.5f);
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
                    const float kx = static_cast<float>(s->rect.w) / old->rect.w,
                                ky = static_cast<float>(s->rect.h) / old->rect.h;
                    s->border = {static_cast<int>(std::lround(old->border.left * kx)),
                                 static_cast<int>(std::lround(old->border.bottom * ky)),
                                 static_cast<int>(std::lround(old->border.right * kx)),
                                 static_cast<int>(std::lround(old->border.top * ky))};
                }
                img->sprite = s;
            }
}

void InGameUIController::InitializeHelpers() {
    const int r = gc_->Host().CurrentRank();
    bool shuffle = r != 1 && r != 2 && r != 3;
    bool tennis = r != 1 && r != 2;
    if (gc_->IsSinglePlayerMatch()) shuffle = tennis = !gc_->IsTutorialMatch();
    for (int i = 0; i < 2; ++i) {
        Show(helpersData.shuffleButtons[i], shuffle);
        Show(helpersData.tennisBallButtons[i], tennis);
        if (helpersData.shuffleButtons[i])
            helpersData.shuffleButtonShaders[i] =
                helpersData.shuffleButtons[i]->GetComponentInChildren<engine::ColorEffect>(true);
        if (helpersData.tennisBallButtons[i])
            helpersData.tennisBallButtonShaders[i] =
                helpersData.tennisBallButtons[i]->GetComponentInChildren<engine::ColorEffect>(true);
    }
}

void InGameUIController::InstantiateBoard() {
    Board& b = gc_->GetBoard();
    Show(boardData.tilePrefab, true);
    Show(boardData.tileAnimationPrefab, false);
    Show(boardData.tileAnimationActionPrefab, false);
    Tile::Initialize(1.f / b.width, 1.f / b.width);
    boardData.tiles.clear();
    boardData.tiles.resize(static_cast<std::size_t>(b.width * b.height));
    for (int x = 0; x < b.width; ++x)
        for (int y = 0; y < b.height; ++y) InstantiateTile(x, y, b.values[b.Index(x, y)]);
    Show(boardData.tilePrefab, false);
    if (boardData.gridParent && boardData.gridVertical && boardData.gridHorizontal) {
        for (int i = 1; i < b.width; ++i) {
            auto* line = engine::Instantiate(boardData.gridVertical, boardData.gridParent);
            auto* rt = engine::RectTransform::Of(line);
            rt->anchorMin = {static_cast<float>(i) / b.width, 0};
            rt->anchorMax = {static_cast<float>(i) / b.width, 1};
            line->SetActive(true);
        }
        for (int i = 1; i < b.height; ++i) {
            auto* line = engine::Instantiate(boardData.gridHorizontal, boardData.gridParent);
            auto* rt = engine::RectTransform::Of(line);
            rt->anchorMin = {0, static_cast<float>(i) / b.height};
            rt->anchorMax = {1, static_cast<float>(i) / b.height};
            line->SetActive(true);
        }
        Show(boardData.gridVertical, false);
        Show(boardData.gridHorizontal, false);
    }
    // The board placed its obstacles before the views existed: dress them from the model.
    for (auto& t : boardData.tiles)
        if (t) DressFromModel(*t, true);
    b.SetView(this);
}

void InGameUIController::InstantiateTile(int x, int y, int value) {
    Board& b = gc_->GetBoard();
    auto tile = std::make_unique<Tile>();
    GameObject* view = engine::Instantiate(boardData.tilePrefab, boardData.boardParent);
    tile->Initialize(view, x, y, value);
    tile->SetPosition(x, y - 7, true);
    tile->SetPosition(x, y, false);
    tile->Animate("FadeOut");
    boardData.tiles[static_cast<std::size_t>(b.Index(x, y))] = std::move(tile);
}

void InGameUIController::DressFromModel(Tile& tile, bool initial) {
    const Cell c{tile.x, tile.y};
    switch (Board::GetActionFor(c)) {
        case Board::Espciales::Hielo:
            tile.SetFrozen();
            tile.UpdateSprite(false);
            break;
        case Board::Espciales::Caja: tile.SetBox(); break;
        case Board::Espciales::Sol:
            if (initial) tile.SetSun();
            break;
        case Board::Espciales::PelotaBasquet: tile.SetExtraPoints(); break;
        case Board::Espciales::Salchicha:
            tile.SetAcumulator();
            if (initial && Board::AcumulatorValue(c.x, c.y) > 1)
                tile.SetAcumulatorValue(Board::AcumulatorValue(c.x, c.y));
            break;
        case Board::Espciales::Pina:
        case Board::Espciales::Llave:
            if (initial) {
                const auto locked = Board::GetLockedCoordinates();
                std::string position;
                if (!locked.empty() && !Board::IsJail(c.x, c.y)) {
                    const Cell jail = locked.front();
                    position = c.x < jail.x ? "Left" : c.x > jail.x ? "Right" : c.y < jail.y ? "Top" : "Bot";
                }
                tile.SetLocked(!Board::IsJail(c.x, c.y), position);
            }
            break;
        default: tile.UpdateSprite(false); break;
    }
}

void InGameUIController::InitializeRounds() {
    if (informationData.roundBackground) informationData.roundBackground->SetSize({238, 87});
    for (std::size_t i = 0; i < informationData.roundEmpties.size(); ++i) {
        Show(informationData.roundEmpties[i], i < 5);
        if (i < informationData.roundPoints.size()) Show(informationData.roundPoints[i], false);
    }
}

void InGameUIController::InitializeTilesShader() {
    boardData.boardAnimationTilesShader.clear();
    for (GameObject* t : {boardData.tileAnimationPrefab, boardData.tileAnimationActionPrefab})
        if (t)
            for (auto* e : t->GetComponentsInChildren<engine::ColorEffect>(true))
                boardData.boardAnimationTilesShader.push_back(e);
}

void InGameUIController::SetAnimationTilesSaturation(float s) {
    for (auto* e : boardData.boardAnimationTilesShader) {
        e->saturation = s;
        if (auto* g = e->GetComponent<engine::Graphic>()) g->SetVerticesDirty();
    }
}

void InGameUIController::SetTilesSaturation(float s) {
    SetAnimationTilesSaturation(s);
    for (auto& t : boardData.tiles)
        if (t) t->SetSaturation(s);
}

void InGameUIController::AnimateTileSaturation(float s) {
    SetAnimationTilesSaturation(s);
    for (auto& t : boardData.tiles) {
        if (!t) continue;
        Tile* tile = t.get();
        tile->SetAnimatorCallback([tile, s] { tile->SetSaturation(s); });
        StartCoroutine(tile->AnimateAfterSeconds("SaturationChange", tile->y * 0.075f));
    }
}

void InGameUIController::SetInformationSaturation() {
    const int p = CurrentPlayer();
    auto set = [](engine::ColorEffect* e, float v) {
        if (!e) return;
        e->saturation = v;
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
    if (!gc_ || !gc_->IsSinglePlayerMatch()) return;
    SetText(singlePlayerData.movesLeft, std::to_string(gc_->ActionsLeft()));
}

// ---------------------------------------------------------------- lookups

namespace {
// The first tile the predicate picks; when several do, each one is logged under the title.
template <class Pick>
Tile* FindTile(const std::vector<std::unique_ptr<Tile>>& tiles, const char* title, Pick pick) {
    std::vector<Tile*> found;
    for (const auto& t : tiles)
        if (t && pick(*t)) found.push_back(t.get());
    if (found.empty()) return nullptr;
    if (found.size() > 1) {
        std::string msg = std::string(title) + "\n";
        char line[160];
        for (std::size_t i = 0; i < found.size(); ++i) {
            std::snprintf(line, sizeof line, "%zu - X %d : Y %d - OldX %d : OldY %d\n", i,
                          found[i]->x, found[i]->y, found[i]->lastx, found[i]->lasty);
            msg += line;
        }
        Trace::LogError(msg);
    }
    return found.front();
}
}  // namespace

Tile* InGameUIController::GetTile(int x, int y) {
    return FindTile(boardData.tiles, "Get Tile Error.",
                    [&](const Tile& t) { return t.x == x && t.y == y; });
}

Tile* InGameUIController::GetTileAt(int index) {
    if (index < 0 || index >= static_cast<int>(boardData.tiles.size())) return nullptr;
    return boardData.tiles[static_cast<std::size_t>(index)].get();
}

Tile* InGameUIController::GetTileFromOld(int x, int y) {
    return FindTile(boardData.tiles, "Get Tile From Old Error.",
                    [&](const Tile& t) { return t.lastx == x && t.lasty == y; });
}

engine::SpritePtr InGameUIController::GetSpriteFor(int value) const {
    for (const auto& d : boardData.tileSprites)
        if (d.value == value) return SpriteByName(d.sprite, kIconSize, kIconSize);
    return nullptr;
}

engine::SpritePtr InGameUIController::GetTransformSpriteFor(int value,
                                                            Board::Transforms t) const {
    for (const auto& d : boardData.tileSprites) {
        if (d.value != value) continue;
        switch (t) {
            case Board::Transforms::Horizontal4: return SpriteByName(d.spriteHorizontal4, kIconSize, kIconSize);
            case Board::Transforms::Vertical4: return SpriteByName(d.spriteVertical4, kIconSize, kIconSize);
            case Board::Transforms::Horizontal5: return SpriteByName(d.spriteHorizontal5, kIconSize, kIconSize);
            case Board::Transforms::Vertical5: return SpriteByName(d.spriteVertical5, kIconSize, kIconSize);
            case Board::Transforms::L212: return SpriteByName(d.spriteL212, kIconSize, kIconSize);
            case Board::Transforms::T32: return SpriteByName(d.spriteT32, kIconSize, kIconSize);
            default: return nullptr;
        }
    }
    return nullptr;
}

engine::Color InGameUIController::GetColorFor(int value) const {
    for (const auto& d : boardData.tileSprites)
        if (d.value == value) return d.color;
    return {1, 1, 1, 1};
}

float InGameUIController::CanvasScale() const {
    const float s = utilsData.canvas ? utilsData.canvas->scaleFactor() : 1.f;
    return s * 192.f;
}

float InGameUIController::DelayForTile(int px, int py, int x, int y) {
    const float dx = static_cast<float>(x - px), dy = static_cast<float>(y - py);
    return 0.085f * std::sqrt(dx * dx + dy * dy);
}

std::string InGameUIController::HexColor(const engine::Color& c) {
    auto byte = [](float v) {
        v = std::clamp(v, 0.f, 1.f);
        return static_cast<int>(std::lround(v * 255.f));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return buf;
}

Vector3 InGameUIController::TileCentre(const Tile& tile) const {
    return tile.rectTransform->TransformPoint(
        {tile.rectTransform->GetWidth() / 2, -tile.rectTransform->GetHeight() / 2, 0});
}

void InGameUIController::FillAvailableTiles() {
    availableTiles.clear();
    Board& b = gc_->GetBoard();
    for (int x = 0; x < b.width; ++x)
        for (int y = 0; y < b.height; ++y)
            if (b.values[b.Index(x, y)] != Board::EMPTY) availableTiles.push_back({x, y});
}

Board::MatchList InGameUIController::GetInitialMatches() {
    if (tennisBallCoordinates.x == -1 && tennisBallCoordinates.y == -1) return Board::Matches();
    Board::MatchList out;
    const Cell c = tennisBallCoordinates;
    out.emplace_back(gc_->GetBoard().CellValue(c.x, c.y), Board::CellList{c});
    tennisBallCoordinates = {-1, -1};
    return out;
}

bool InGameUIController::ExplotesTransform(const Board::Match& match) const {
    for (const Cell& c : match.Cells())
        if (transformLocations.Contains(c)) return true;
    return false;
}

bool InGameUIController::IsMatchCombineTwoSpecials() const {
    for (const auto& m : matches)
        if (m.Count() == 2) return true;
    return false;
}

void InGameUIController::RemoveAvailable(Cell c) {
    availableTiles.erase(std::remove(availableTiles.begin(), availableTiles.end(), c),
                         availableTiles.end());
}

bool InGameUIController::IsAvailable(Cell c) const {
    return std::find(availableTiles.begin(), availableTiles.end(), c) != availableTiles.end();
}

std::optional<Cell> InGameUIController::SwapOrigin(const Board::Match& match) const {
    const auto& input = Board::UserInput();
    if (match.Contains(input[0])) return input[0];
    if (match.Contains(input[1])) return input[1];
    return std::nullopt;
}

// ---------------------------------------------------------------- per frame

void InGameUIController::Update() {
    if (!gc_) return;
    const float dt = engine::Time::DeltaTime();
    InputThreshold::Update();
    UpdatePoints(dt);
    UpdateBoosterBars(dt);
    UpdateTime();
    RunPendingAction();
    UpdateNotYourTurn();
    gc_->UpdateTime(dt);
}

void InGameUIController::UpdatePoints(float dt) {
    const auto points = gc_->Points();
    engine::Label* labels[2] = {informationData.pointsLeft, informationData.pointsRight};
    for (int i = 0; i < 2; ++i) {
        auto& shown = informationData.pointsBufferInt[i];
        if (shown == points[i]) continue;
        auto& buf = informationData.pointsBuffer[i];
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
        d.fillBarsBuffer[i] = engine::SmoothDamp(d.fillBarsBuffer[i], static_cast<float>(points[i]),
                                                 d.fillBarsVelocity[i], 0.75f, dt);
        d.fillBarsBufferInt[i] = static_cast<int>(std::lround(d.fillBarsBuffer[i]));
        SetText(d.texts[i],
                std::to_string(d.fillBarsBufferInt[i]) + " / " + std::to_string(max[i]));
        if (d.fillBars[i] && max[i] > 0)
            d.fillBars[i]->SetSize({std::clamp(d.fillBarsBuffer[i] / max[i], 0.f, 1.f) *
                                        d.fillBarSize.x,
                                    d.fillBarSize.y});
        if (i != 0) continue;
        if (points[0] == max[0] && !d.leftButtonActive && d.fillBarsBufferInt[0] == points[0]) {
            d.leftButtonActive = true;
            Show(d.leftButton, true);
            if (d.activateButtonText) Show(d.activateButtonText->gameObject(), true);
            Show(d.leftTile, false);
            if (d.texts[0]) Show(d.texts[0]->gameObject(), false);
        } else if (points[0] < max[0] && d.leftButtonActive) {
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
    if (gc_->GameState() != GS::Play) return;
    const int p = CurrentPlayer();
    const float left = gc_->LeftTime();
    const float maxTime = static_cast<float>(std::max(1, gc_->MaxTime()));
    if (auto* bar = info.timeFill[p])
        bar->SetSize({info.timeFillSize.x * std::clamp(left / maxTime, 0.f, 1.f),
                      info.timeFillSize.y});
    if (p != 0) return;
    if (left >= 6) {
        Show(info.timeEnding, false);
        return;
    }
    const int n = static_cast<int>(left);
    if (n < static_cast<int>(info.lastTimeEnding) && n != 0) {
        Show(info.timeEnding, true);
        SetText(info.timeEndingText, std::to_string(n));
    }
    info.lastTimeEnding = left;
}

void InGameUIController::RunPendingAction() {
    // An action waits while the board animates: it runs on the first quiet frame.
    if (!canCrush || slot_.IsActionNull()) {
        if (!(waitForComputer && bot_ && canCrush)) return;
    }
    if (waitForComputer && bot_ && bot_->IsRunning() && gc_->GameState() == GS::Play &&
        CurrentPlayer() == 1 && !gc_->InAction()) {
        const auto snap = gc_->LatestSnapshot();
        if (snap && snap->player == 1 && snap->state == GS::Play) {
            bot_->WaitProcessed(snap->serial, std::chrono::seconds(10));
            if (heldSerial_ != snap->serial) {
                heldSerial_ = snap->serial;
                heldSince_ = engine::Time::SinceStart();
            }
            if (engine::Time::SinceStart() - heldSince_ < computerThinkSeconds) return;
        }
    }
    if (!canCrush) return;
    bool dropped = false;
    auto action = slot_.Take(gc_->PlayerSide(), gc_->TurnSerial(), &dropped);
    if (dropped) Trace::LogWarning("InGameUIController: an action for another turn was dropped");
    if (action) action();
}

void InGameUIController::SetAction(std::function<void()> action, int) {
    slot_.Set(gc_ ? gc_->PlayerSide() : 0, gc_ ? gc_->TurnSerial() : 0, std::move(action));
}

void InGameUIController::UpdateNotYourTurn() {
    if (notYourTurnTimer > 0) notYourTurnTimer -= engine::Time::DeltaTime();
}

void InGameUIController::SpawnNotYourTurn() {
    if (CurrentPlayer() == 0 || notYourTurnTimer > 0) return;
    if (!notYourTurnPrefab || !notYourTurnParent) return;
    GameObject* notice = engine::Instantiate(notYourTurnPrefab, notYourTurnParent);
    auto* rt = engine::RectTransform::Of(notice);
    rt->anchoredPosition = {0, 0};
    rt->localScale = {1, 1, 1};
    if (auto* l = notice->GetComponentInChildren<engine::Label>(true)) l->SetText(T("<NOT_YOUR_TURN>"));
    notice->SetActive(true);
    notYourTurnTimer = 0.5f;
    Log("not-your-turn");
}

void InGameUIController::SetBlocker(bool on) {
    Show(boardData.boardBlocker, on);
}

// ---------------------------------------------------------------- analytics

void InGameUIController::FireTurnAnalytic(int player) {
    auto& q = player == 1 ? OPPONENT_TURN_ANALYTICS : PLAYER_TURN_ANALYTICS;
    Moves = 0;
    if (q.empty()) return;
    const std::string id = q.front();
    q.erase(q.begin());
    MatchAnalytics::Get().FireJustExtraAnalityc(id);
}

void InGameUIController::FireMoveAnalytic(int player) {
    auto& q = player == 1 ? OPPONENT_MOVE_ANALYTICS : PLAYER_MOVE_ANALYTICS;
    if (q.empty()) return;
    const int m = Moves++;
    if (m == 2) return;  // the third move of a turn sends nothing
    const std::string id = q.front();
    q.erase(q.begin());
    MatchAnalytics::Get().FireJustExtraAnalityc(id);
}

Routine InGameUIController::BoardInfoSound() {
    PlaySound("open_popup");
    co_await engine::WaitForSeconds(0.5);
    PlaySound("close_popup");
}

// ---------------------------------------------------------------- turns and banners

void InGameUIController::PlayBanner(const std::string& state) {
    Log("banner:" + state);
    if (gameInfoData.boardInfoEvents && gameInfoData.boardInfoEvents->animatorA)
        gameInfoData.boardInfoEvents->animatorA->Play(state);
}

Routine InGameUIController::BannerOut(std::string stem, float after, std::shared_ptr<bool> fired,
                                      std::function<void()> onCallback) {
    if (after > 0) co_await engine::WaitForSeconds(after);
    PlayBanner(stem + "Out");
    // The banner's clip raises the callback; a clip that never does ends the wait anyway.
    const float limit = ClipLength(gameInfoData.boardInfoEvents ? gameInfoData.boardInfoEvents->animatorA
                                                                : nullptr,
                                   stem + "Out") +
                        1.f;
    const double until = engine::Time::SinceStart() + limit;
    while (!*fired && engine::Time::SinceStart() < until) co_await engine::NextFrame();
    if (!*fired) {
        Trace::LogWarning("InGameUIController: the banner raised no callback; going on after " +
                          std::to_string(limit) + " s");
        if (onCallback) onCallback();
        *fired = true;
    }
}

void InGameUIController::TurnFinished(int player, int lastPlayer, bool newRound) {
    StartCoroutine([this, player, lastPlayer, newRound]() -> Routine {
        if (TutorialExecuteBeforeTurnAnimation && ExecuteNextTutorialPhase) {
            TutorialExecuteBeforeTurnAnimation = false;
            ExecuteNextTutorialPhase();
            if (!TutorialRefBool->value)
                co_await engine::WaitUntil([this] { return TutorialRefBool->value; });
            TutorialRefBool->value = false;
        }
        TurnChangeStep(player, lastPlayer, newRound);
    });
}

void InGameUIController::TurnChangeStep(int p, int q, bool newRound) {
    auto& info = informationData;
    // Every turn starts with a fresh last-seconds warning.
    info.lastTimeEnding = static_cast<float>(gc_->MaxTime());
    Show(info.timeEnding, false);
    if (gc_->Round() > GameController::ROUNDS) {
        SetBlocker(true);
        StartCoroutine(DrainAndFill(q, -1, false));
        return;
    }
    FireTurnAnalytic(p);
    SetInformationSaturation();
    const auto bp = gc_->BoostersPoints(), bm = gc_->BoostersPointsMax();
    Show(boostersData.leftButtonOverlay, p == 1 && bp[0] == bm[0]);
    StartCoroutine(BoardInfoSound());
    Show(gameInfoData.boardInfo, true);
    auto fired = std::make_shared<bool>(false);
    auto after = [this, fired, newRound] {
        if (*fired) return;
        *fired = true;
        AfterBanner(newRound);
    };
    if (gameInfoData.boardInfoEvents) gameInfoData.boardInfoEvents->callback = after;
    auto* top = gameInfoData.boardInfoTopText;
    if (top) {
        top->UseStyle("normal");
        SetBannerText(top, Replace(TranslatableTexts::roundTextTemplate, "{round}",
                                   T("<ROUND>") + " " + std::to_string(gc_->Round())));
    }
    std::string bottom = Replace(TranslatableTexts::turnTextTemplate, "{turn}",
                                 T(p == 1 ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
    bottom = Replace(bottom, "{color}", HexColor(p == 1 ? utilsData.rightColor : utilsData.leftColor));
    SetBannerText(gameInfoData.boardInfoBotText, bottom);
    const std::string stem = p == 1 ? "ChangeRound" : "ChangeTurn";
    PlayBanner(stem + "In");
    StartCoroutine(BannerOut(stem, static_cast<float>(gc_->Host().InGameSettings().CHANGE_TURN_INFO_TIME),
                             fired, after));
    SetText(info.timeTurn, T(p == 1 ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
    if (gc_->Round() == GameController::ROUNDS && top) {
        top->UseStyle("gold");
        SetBannerText(top, Replace(TranslatableTexts::roundTextTemplate, "{round}", T("<FINAL_ROUND>")));
    }
    AnimateTileSaturation(CurrentPlayer() == 1 ? 25.f : 100.f);
    RoundAnimation();
    StartCoroutine(DrainAndFill(q, p, p == 0));
    slot_.Clear();  // an action handed over for the turn that ended never runs
}

Routine InGameUIController::DrainAndFill(int q, int p, bool releaseBlocker) {
    auto& info = informationData;
    const float full = info.timeFillSize.x, h = info.timeFillSize.y;
    engine::RectTransform* old = q >= 0 && q < 2 ? info.timeFill[q] : nullptr;
    const float w = old ? old->GetWidth() : 0;
    const float d = full > 0 ? w / full * info.timeToTotalFill : 0;
    if (old) {
        if (d > 0)
            co_await Haldo::Utils::Animate(0, d, [old, w, h](float t) { old->SetSize({w * (1 - t), h}); });
        old->SetSize({0, h});
    }
    if (p < 0) co_return;
    engine::RectTransform* bar = info.timeFill[p];
    co_await Haldo::Utils::Animate(0, info.timeToTotalFill, [bar, full, h](float t) {
        if (bar) bar->SetSize({full * t, h});
    });
    if (releaseBlocker) SetBlocker(false);
}

void InGameUIController::AfterBanner(bool newRound) {
    Log("banner:callback");
    if (newRound) RestoreTurns();
    gc_->Play();
    if (TutorialExecuteAfterTurnAnimation && ExecuteNextTutorialPhase) {
        TutorialExecuteAfterTurnAnimation = false;
        ExecuteNextTutorialPhase();
    }
}

void InGameUIController::RestoreTurns() {
    for (std::size_t i = 0; i < informationData.leftTurns.size(); ++i) {
        engine::Weak<engine::Animator> a = informationData.leftTurns[i];
        StartCoroutine(Haldo::Utils::DoAfter(i * 0.05f, [a] {
            if (a) a->Play("Show");
        }));
    }
    for (std::size_t i = 0; i < informationData.rightTurns.size(); ++i) {
        engine::Weak<engine::Animator> a = informationData.rightTurns[i];
        StartCoroutine(Haldo::Utils::DoAfter(i * 0.05f + 0.1f, [a] {
            if (a) a->Play("Show");
        }));
    }
}

void InGameUIController::ActionsAnimation() {
    const int p = CurrentPlayer();
    const int a = gc_->ActionsLeft();
    auto& marks = p == 1 ? informationData.rightTurns : informationData.leftTurns;
    if (a == 1 || a == 2) {
        const std::size_t idx = static_cast<std::size_t>(2 - a);
        if (idx < marks.size() && marks[idx]) marks[idx]->Play("Hide");
    }
}

void InGameUIController::ExtraAction(Vector3 position) {
    Log("extra-move");
    if (informationData.extraTurn) {
        engine::RectTransform::Of(informationData.extraTurn)->SetPosition(position);
        informationData.extraTurn->SetActive(false);
        informationData.extraTurn->SetActive(true);
        if (auto* a = informationData.extraTurn->GetComponent<engine::Animator>()) a->Play("Show");
    }
    const int p = CurrentPlayer();
    const int a = gc_->ActionsLeft();
    auto& marks = p == 1 ? informationData.rightTurns : informationData.leftTurns;
    if (a == 2 || a == 3) {
        const std::size_t idx = static_cast<std::size_t>(3 - a);
        if (idx < marks.size() && marks[idx]) marks[idx]->Play("Show");
    }
}

void InGameUIController::RoundAnimation() {
    if (gc_->PlayerSide() == 1) return;
    const int r = gc_->Round();
    if (r >= 1 && r <= 5 && static_cast<std::size_t>(r - 1) < informationData.roundPoints.size())
        Show(informationData.roundPoints[static_cast<std::size_t>(r - 1)], true);
}

// ---------------------------------------------------------------- the opening fall

// Built outside the routines: a capturing lambda kept in a routine's frame is not safe
// with every compiler.
std::function<void()> InGameUIController::FlagSetter(std::shared_ptr<bool> flag) {
    return [flag] { *flag = true; };
}

Routine InGameUIController::InitialFall() {
    auto& info = informationData;
    for (auto* bar : info.timeFill)
        if (bar) bar->SetSize({0, info.timeFillSize.y});
    co_await engine::WaitForSeconds(0.25);
    animatingFalligTiles = static_cast<int>(boardData.tiles.size());
    for (auto& t : boardData.tiles)
        StartCoroutine(FallTile(utilsData.gravityDelayTiles * (t->x - t->lasty - 1), t.get()));
    if (animatingFalligTiles > 0) co_await engine::WaitUntil([this] { return animatingFalligTiles <= 0; });
    if (TutorialExecuteBeforeEverything && ExecuteNextTutorialPhase) {
        TutorialExecuteBeforeEverything = false;
        ExecuteNextTutorialPhase();
        if (!TutorialRefBool->value)
            co_await engine::WaitUntil([this] { return TutorialRefBool->value; });
        TutorialRefBool->value = false;
    }
    FireTurnAnalytic(gc_->PlayerSide() != 0 ? 1 : 0);
    if (!gc_->IsSinglePlayerMatch()) {
        auto running = std::make_shared<bool>(false);
        StartCoroutine(BoardInfoSound());
        Show(gameInfoData.boardInfo, true);
        PlayBanner("ChangeRoundIn");
        std::function<void()> clear = FlagSetter(running);
        if (gameInfoData.boardInfoEvents) gameInfoData.boardInfoEvents->callback = clear;
        if (auto* top = gameInfoData.boardInfoTopText) {
            top->UseStyle("normal");
            SetBannerText(top, Replace(TranslatableTexts::roundTextTemplate, "{round}", T("<ROUND>") + " 1"));
        }
        const bool opponent = gc_->PlayerSide() != 0;
        std::string bottom = Replace(TranslatableTexts::turnTextTemplate, "{turn}",
                                     T(opponent ? "<OPPONENT_TURN>" : "<YOUR_TURN>"));
        bottom = Replace(bottom, "{color}", HexColor(opponent ? utilsData.rightColor : utilsData.leftColor));
        SetBannerText(gameInfoData.boardInfoBotText, bottom);
        StartCoroutine(BannerOut("ChangeRound",
                                 static_cast<float>(gc_->Host().InGameSettings().CHANGE_TURN_INFO_TIME),
                                 running, clear));
        co_await engine::WaitForSeconds(0.5);
        RestoreTurns();
        if (!info.roundPoints.empty()) Show(info.roundPoints[0], true);
        engine::RectTransform* bar = info.timeFill[opponent ? 1 : 0];
        const float full = info.timeFillSize.x, h = info.timeFillSize.y;
        co_await Haldo::Utils::Animate(0, info.timeToTotalFill, [bar, full, h](float t) {
            if (bar) bar->SetSize({full * t, h});
        });
        while (!*running) co_await engine::NextFrame();
        Log("banner:callback");
    }
    gc_->Play();
    if (TutorialExecuteAfterTurnAnimation && ExecuteNextTutorialPhase) {
        TutorialExecuteAfterTurnAnimation = false;
        ExecuteNextTutorialPhase();
    }
    SetBlocker(gc_->PlayerSide() == 1);
}

Routine InGameUIController::FallTile(float delay, Tile* tile) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    Log("fall-start " + std::to_string(tile->x) + "," + std::to_string(tile->y));
    const bool onBoard = tile->lasty >= 0;
    const float rows = static_cast<float>(tile->y - tile->lasty);
    if (rows <= 0) {
        // Nothing to fall: the view lands where it is.
        tile->InterpolatePosition(1);
        tile->Animate("Empty");
        --animatingFalligTiles;
        co_return;
    }
    const float acceleration = utilsData.gravityAcceleration / rows;
    float velocity = 0, t = 0;
    int stage = 0;
    engine::Keyframe bounce = utilsData.gravityKeys[1];
    bounce.value = 1 + utilsData.gravityDistanceBounce / rows;
    engine::AnimationCurve curve({utilsData.gravityKeys[0], bounce, utilsData.gravityKeys[2]});
    curve.SetCurveLinear();
    while (t < 1) {
        const float dt = engine::Time::DeltaTime();
        velocity += acceleration * dt * (t < bounce.time ? 1.f : -1.f);
        t = std::min(t + dt * std::max(velocity, 0.05f), 1.f);
        tile->InterpolatePosition(curve.Evaluate(t));
        if (stage == 0 && tile->PercentPositionY() < 0.15f) {
            tile->Animate(onBoard ? "FallStart" : "FallStartInvisible");
            stage = 1;
        }
        if (stage == 1 && t >= bounce.time) {
            tile->Animate("FallBounce");
            PlaySound("fall_tile");
            stage = 2;
        }
        co_await engine::NextFrame();
    }
    tile->Animate("Empty");
    --animatingFalligTiles;
}

// ---------------------------------------------------------------- swaps

int InGameUIController::Move(int x, int y, Board::Directions direction) {
    if (!gc_) return -2;
    if (gc_->ActionsLeft() <= 0) return -2;
    if (!TutorialPermitMoves.empty() &&
        std::find(TutorialPermitMoves.begin(), TutorialPermitMoves.end(),
                  std::tuple{x, y, direction}) == TutorialPermitMoves.end())
        return -2;
    TutorialPermitMoves.clear();
    const GS state = gc_->GameState();
    if (!(state == GS::Tutorial || (state == GS::Play && enableSwipe))) return -2;
    if (!canCrush) return -2;  // an animation still runs
    const int r = gc_->Move(x, y, direction);
    if (r == Board::ERROR) return r;
    const Cell d = Offset(direction);
    Tile* touch = GetTile(x, y);
    Tile* swap = GetTile(x + d.x, y + d.y);
    if (r == Board::VALID) {
        GEvent_SwipeTile swipe;
        swipe.x = x;
        swipe.y = y;
        swipe.direction = direction;
        swipe.FireEvent();
        auto loop = std::make_shared<CascadeLoop>(*gc_);
        loop->BeginSwap();
        canCrush = false;
        if (!touch || !swap) {
            ++missingViews;
            Trace::LogError("InGameUIController: no view at a swapped cell (" + std::to_string(x) +
                            ", " + std::to_string(y) + "); the cascade plays without the slide");
            StartCoroutine(AnimateCommon(loop, false));
            return r;
        }
        touch->SetPosition(x + d.x, y + d.y, false);
        swap->SetPosition(x, y, false);
        StartCoroutine(AnimateTurn(touch, swap, loop));
    } else {
        if (!touch || !swap) {
            ++missingViews;
            Trace::LogError("InGameUIController: no view at a swapped cell; the refused swap is not shown");
            GEvent_OnExecutionEventCompleted completed;
            completed.FireEvent();
            return r;
        }
        touch->SetPosition(x + d.x, y + d.y, false);
        swap->SetPosition(x, y, false);
        canCrush = false;
        StartCoroutine(AnimateInvalidTurn(touch, swap, x, y, d.x, d.y));
    }
    return r;
}

void InGameUIController::Click(int x, int y) {
    // The tapped cell is the screen's own; the board's swap input stays the model's.
    lastTapped_ = {x, y};
    // A copy runs: the step may clear or re-arm the slot while it runs.
    const TileClickedVoid action = tileClickedAction;
    if (action && action(x, y)) {
        tileClickedAction = nullptr;
        GEvent_ClickTile click;
        click.x = x;
        click.y = y;
        click.FireEvent();
    }
}

Routine InGameUIController::Slide(Tile* a, Tile* b) {
    float t = 0;
    while (true) {
        const bool last = t >= 1;
        t = std::min(t + engine::Time::DeltaTime() * 4, 1.f);
        const float v = boardData.swipeCurve.Evaluate(t);
        a->InterpolatePosition(v);
        if (b) b->InterpolatePosition(v);
        if (last) break;
        co_await engine::NextFrame();
    }
}

Routine InGameUIController::AnimateTurn(Tile* touch, Tile* swap, std::shared_ptr<CascadeLoop> loop) {
    FireMoveAnalytic(CurrentPlayer());
    SetBlocker(true);
    if (gc_->GameState() != GS::Special) ActionsAnimation();
    matches = loop->Matches();
    transformLocations = Board::GetTransformLocations();
    FillAvailableTiles();
    const bool combineTwo = IsMatchCombineTwoSpecials();
    touch->swiping = true;
    const std::string state = std::string("Swipe") + (touch->y == swap->y ? "Horizontal" : "Vertical");
    touch->Animate(state);
    swap->Animate(state);
    PlaySound("swap_tile");
    Log("slide");
    co_await Slide(touch, combineTwo ? nullptr : swap);
    if (TutorialExecuteWhileMove && ExecuteNextTutorialPhase) {
        TutorialExecuteWhileMove = false;
        ExecuteNextTutorialPhase();
        if (!TutorialRefBool->value)
            co_await engine::WaitUntil([this] { return TutorialRefBool->value; });
        TutorialRefBool->value = false;
    }
    touch->touched = false;
    touch->swiping = false;
    if (combineTwo) {
        StartCoroutine(swap->AnimateAfterFrames("FadeOut", 1));
        RemoveAvailable(Board::UserInput()[0]);
    }
    co_await AnimateCommon(loop, false);
}

Routine InGameUIController::AnimateInvalidTurn(Tile* touch, Tile* swap, int x, int y, int dx,
                                               int dy) {
    SetBlocker(true);
    touch->swiping = true;
    const std::string state = std::string("Swipe") + (touch->y == swap->y ? "Horizontal" : "Vertical");
    touch->Animate(state);
    swap->Animate(state);
    PlaySound("swap_tile");
    Log("slide");
    co_await Slide(touch, swap);
    touch->SetPosition(x, y, false);
    swap->SetPosition(x + dx, y + dy, false);
    Log("pause");
    co_await engine::WaitForSeconds(1.0 / 60);
    touch->Animate(state);
    swap->Animate(state);
    PlaySound("swap_tile");
    Log("slide");
    co_await Slide(touch, swap);
    touch->touched = false;
    touch->swiping = false;
    GEvent_OnExecutionEventCompleted completed;
    completed.FireEvent();
    Log("completed");
    if (CurrentPlayer() == 0) SetBlocker(false);
    canCrush = true;
}

// ---------------------------------------------------------------- the cascade

Routine InGameUIController::AnimateCommon(std::shared_ptr<CascadeLoop> loop, bool startsWithFall) {
    canCrush = false;
    ++cascades;
    if (startsWithFall) {
        transformLocations = Board::GetTransformLocations();
        FillAvailableTiles();
        co_await FallAndFillNewTiles(*loop);
    }
    while (loop->Running()) {
        transformLocations = Board::GetTransformLocations();
        FillAvailableTiles();
        if (!loop->Matches().empty()) {
            loop->Next();  // Resolved
            stepLog.push_back("Resolved");
            matches = loop->Matches();
            if (TutorialTransformEnabled && ExecuteNextTutorialPhase) {
                for (const auto& m : matches) {
                    if (m.transform == Board::Transforms::None) continue;
                    ExecuteNextTutorialPhase();
                    if (!TutorialRefBool->value)
                        co_await engine::WaitUntil([this] { return TutorialRefBool->value; });
                    TutorialRefBool->value = false;
                }
            }
            co_await RemoveMatches();
            co_await FallAndFillNewTiles(*loop);
            continue;
        }
        if (TutorialBoosterEnabled && ExecuteNextTutorialPhase &&
            gc_->BoostersPoints()[0] == gc_->BoostersPointsMax()[0]) {
            ExecuteNextTutorialPhase();
            if (!TutorialRefBool->value)
                co_await engine::WaitUntil([this] { return TutorialRefBool->value; });
            TutorialRefBool->value = false;
        }
        loop->Next();  // ActionFinished
        stepLog.push_back("ActionFinished");
        co_await ComboMessages::Show();
        OldLayout old = RecordLayout();
        const CascadeLoop::Step s = loop->Next();
        if (s == CascadeLoop::Step::Shuffled) {
            stepLog.push_back("Shuffled");
            co_await Shuffle(true, std::move(old));
            loop->Next();
        }
        stepLog.push_back("Done");
        break;
    }
    canCrush = true;
    if (CurrentPlayer() == 0 && gc_->GameState() != GS::ChangeTurn &&
        gc_->Round() <= GameController::ROUNDS)
        SetBlocker(false);
    if (TutorialExecuteAfterMove && ExecuteNextTutorialPhase) {
        TutorialExecuteAfterMove = false;
        ExecuteNextTutorialPhase();
    }
}

Routine InGameUIController::RemoveMatches() {
    waitingRemoveMatches = static_cast<int>(matches.size());
    auto& empties = Board::EmptyActionCoordinates();
    for (; emptyActionSeen_ < empties.size(); ++emptyActionSeen_)
        StartCoroutine(AnimateEmptyLeft(empties[emptyActionSeen_]));
    const Board::MatchList list = matches;
    for (const auto& m : list) {
        const bool e = ExplotesTransform(m);
        if (m.transform == Board::Transforms::None)
            StartCoroutine(e ? MatchExplotaTransformacion(m) : MatchNormal(m));
        else
            StartCoroutine(e ? MatchCreaExplotaTransformacion(m) : MatchCreaTransformacion(m));
    }
    for (const auto& [cell, charge] : Board::GetAcumulatorCoordinates().Entries()) {
        (void)charge;
        Tile* t = GetTile(cell);
        if (t && t->acumulatorChanged) {
            t->acumulatorChanged = false;
            PlaySound("sausage_" + std::to_string(t->acumulatorValue - 1));
        }
    }
    if (waitingRemoveMatches > 0)
        co_await engine::WaitUntil([this] { return waitingRemoveMatches <= 0; });
}

Routine InGameUIController::AnimateEmptyLeft(Cell cell) {
    RemoveAvailable(cell);
    Tile* tile = GetTile(cell);
    if (!tile) co_return;
    for (auto* icon : {boardData.tileAnimationIcon, boardData.tileAnimationIcon2, boardData.tileAnimationIcon3})
        if (icon) icon->sprite = tile->GetSprite();
    const std::string action = tile->action;
    GameObject* copy = SpawnTileAnimation(*tile, "MatchNormal", false);
    if (tile->hasToFadeOut) tile->Animate("FadeOut");
    TileExplosion(copy ? copy->GetComponent<engine::Animator>() : nullptr, 0, cell, action, "Explosion");
    co_await engine::NextFrame();
}

void InGameUIController::AcumulatorCharged(Board::Cell cell, int charge) {
    if (Tile* t = GetTile(cell)) t->SetAcumulatorValue(charge);
}

void InGameUIController::TileAction(Board::Cell cell, std::string_view action) {
    if (Tile* t = GetTile(cell)) t->action = std::string(action);
}

// ---------------------------------------------------------------- the four removal routines

Routine InGameUIController::MatchNormal(Board::Match match) {
    PlaySound("match3");
    const auto origin = SwapOrigin(match);
    float maxDelay = 0;
    for (const Cell& c : match.Cells()) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        for (auto* icon : {boardData.tileAnimationIcon, boardData.tileAnimationIcon2, boardData.tileAnimationIcon3})
            if (icon) icon->sprite = tile->GetSprite();
        const std::string action = tile->action;
        GameObject* copy = SpawnTileAnimation(*tile, "MatchNormal", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        const float delay = origin ? DelayForTile(origin->x, origin->y, tile->x, tile->y) : 0;
        maxDelay = std::max(maxDelay, delay);
        TileExplosion(copy ? copy->GetComponent<engine::Animator>() : nullptr, delay, {tile->x, tile->y},
                      action, "Explosion");
    }
    const float wait = maxDelay + std::max(0.f, utilsData.afterNormalMatchDelay);
    if (wait > 0) co_await engine::WaitForSeconds(wait);
    --waitingRemoveMatches;
}

Routine InGameUIController::MatchCreaTransformacion(Board::Match match) {
    PlaySound("create_transform");
    std::optional<Cell> pivot;
    for (const auto& [cell, special] : Board::GetTransformLocations().Entries()) {
        (void)special;
        if (!transformLocations.Contains(cell) && match.Contains(cell)) {
            pivot = cell;
            break;
        }
    }
    if (!pivot) {
        Trace::LogWarning("InGameUIController: a special-tile match without its new special");
        pivot = match.Cells().front();
    }
    Tile* pivotTile = GetTile(*pivot);
    if (pivotTile) pivotTile->UpdateSprite(false);
    const Vector3 finalPosition = pivotTile ? TileCentre(*pivotTile) : Vector3{};
    if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = GetSpriteFor(match.value);
    if (boardData.tileAnimationIcon2) boardData.tileAnimationIcon2->sprite = GetSpriteFor(match.value);
    if (boardData.tileAnimationIcon3)
        boardData.tileAnimationIcon3->sprite = GetTransformSpriteFor(match.value, match.transform);
    std::vector<engine::Weak<engine::RectTransform>> movements;
    std::vector<Vector3> initial;
    engine::Weak<GameObject> pivotCopy;
    for (const Cell& c : match.Cells()) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        GameObject* copy = SpawnTileAnimation(*tile, "MatchCreaTransformacion", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        if (!copy) continue;
        auto* anim = copy->GetComponent<engine::Animator>();
        if (c == *pivot) {
            pivotCopy = copy;
            if (anim) anim->Play("TransformPivot");
        } else if (anim) {
            anim->Play("TransformGeneral");
        }
        auto* rt = engine::RectTransform::Of(copy);
        movements.push_back(rt);
        initial.push_back(rt->position());
    }
    co_await engine::WaitForSeconds(0.25);
    Log("gather:start");
    float progress = 0;
    while (progress < 1) {
        progress = std::min(progress + 4 * engine::Time::DeltaTime(), 1.f);
        const float w = boardData.transformCurve.Evaluate(progress);
        for (std::size_t i = 0; i < movements.size(); ++i)
            if (auto* rt = movements[i].Get())
                rt->SetPosition(initial[i] + (finalPosition - initial[i]) * w);
        if (progress < 1) co_await engine::NextFrame();
    }
    Log("gather:end");
    ExtraAction(finalPosition);
    co_await engine::WaitForSeconds(std::max(0.f, utilsData.afterCreateSpecialDelay) + 0.41666666f);
    if (auto* go = pivotCopy.Get()) engine::Destroy(go);
    if (pivotTile) pivotTile->Animate("Empty");
    --waitingRemoveMatches;
}

Routine InGameUIController::MatchExplotaTransformacion(Board::Match match) {
    PlaySound("create_transform");
    // Each launch counts its own explosions.
    auto counter = std::make_shared<int>(0);
    std::vector<std::pair<Cell, Board::Special>> executed;
    const auto& input = Board::UserInput();
    const auto offsets = Board::TransformOffsets();
    std::vector<std::pair<Cell, Board::Special>> entries;
    for (const auto& [cell, special] : transformLocations.Entries()) entries.emplace_back(cell, special);
    const int n = match.Count();
    for (const auto& [key, special] : entries) {
        if (!match.Contains(key)) continue;
        ++*counter;
        ++waitingSpecialAnimations;
        Cell centre = n == 2 ? match.Cells()[1] : key;
        Cell off{0, 0};
        if (key == input[0]) off = offsets[0];
        else if (key == input[1]) off = offsets[1];
        LaunchExplosion(special.transform, centre.x + off.x, centre.y + off.y, special.color, n == 2,
                        counter);
        executed.emplace_back(key, special);
    }
    for (const auto& [key, special] : executed) {
        switch (special.transform) {
            case Board::Transforms::Horizontal5:
            case Board::Transforms::Vertical5: PlaySound("explode_magnet"); break;
            case Board::Transforms::T32: PlaySound("explode_bomb"); break;
            default: PlaySound("explode_transform_generic"); break;
        }
        transformLocations.Remove(key);
    }
    const auto origin = SwapOrigin(match);
    float maxDelay = 0;
    const std::vector<Cell> free = availableTiles;
    for (const Cell& c : free) {
        if (!match.Contains(c)) continue;
        Tile* tile = GetTile(c);
        if (!tile) continue;
        for (auto* icon : {boardData.tileAnimationIcon, boardData.tileAnimationIcon2, boardData.tileAnimationIcon3})
            if (icon) icon->sprite = tile->GetSprite();
        const std::string action = tile->action;
        GameObject* copy = SpawnTileAnimation(*tile, "MatchExplotaTransformacion", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        const float delay = origin ? DelayForTile(origin->x, origin->y, tile->x, tile->y) : 0;
        maxDelay = std::max(maxDelay, delay);
        TileExplosion(copy ? copy->GetComponent<engine::Animator>() : nullptr, delay, {tile->x, tile->y},
                      action, "Explosion");
    }
    co_await engine::WaitForSeconds(maxDelay + 0.5f);
    while (*counter > 0) co_await engine::NextFrame();
    Board& b = gc_->GetBoard();
    bool found = true;
    while (found) {
        found = false;
        std::vector<Cell> launched;
        std::vector<std::pair<Cell, Board::Special>> chain;
        for (const auto& [cell, special] : transformLocations.Entries()) chain.emplace_back(cell, special);
        for (const auto& [key, special] : chain) {
            if (b.values[b.Index(key.x, key.y)] != Board::EMPTY) continue;
            found = true;
            ++*counter;
            ++waitingSpecialAnimations;
            LaunchExplosion(special.transform, key.x, key.y, special.color, false, counter);
            launched.push_back(key);
        }
        for (const Cell& k : launched) transformLocations.Remove(k);
        while (*counter > 0) co_await engine::NextFrame();
    }
    --waitingRemoveMatches;
}

Routine InGameUIController::MatchCreaExplotaTransformacion(Board::Match match) {
    const auto& cells = match.Cells();
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        if (!transformLocations.Contains(*it)) RemoveAvailable(*it);
    ++waitingRemoveMatches;
    StartCoroutine(MatchExplotaTransformacion(match));
    ++waitingRemoveMatches;
    StartCoroutine(MatchCreaTransformacion(match));
    if (waitingRemoveMatches > 1) co_await engine::WaitUntil([this] { return waitingRemoveMatches <= 1; });
    --waitingRemoveMatches;
}

// ---------------------------------------------------------------- explosions

void InGameUIController::LaunchExplosion(Board::Transforms shape, int x, int y, int value,
                                         bool combine, std::shared_ptr<int> counter) {
    auto it = ExplodeTransformAnimations.find(shape);
    if (it == ExplodeTransformAnimations.end()) {
        --*counter;
        --waitingSpecialAnimations;
        return;
    }
    StartCoroutine((this->*(it->second))(x, y, value, combine, counter));
}

std::vector<Cell> InGameUIController::Claim(const std::vector<Cell>& area, Cell own, bool ownFirst,
                                            bool removeOwnBefore, bool removeOwnAfter,
                                            bool claimOwnSpecial) {
    std::vector<Cell> list;
    if (ownFirst) list.push_back(own);
    if (removeOwnBefore) RemoveAvailable(own);
    for (std::size_t i = availableTiles.size(); i-- > 0;) {
        const Cell c = availableTiles[i];
        if (!Contains(area, c)) continue;
        if (ownFirst && c == own) continue;
        const bool special = transformLocations.Contains(c) && !(claimOwnSpecial && c == own);
        if (special || Board::IsJail(c.x, c.y) || Board::IsAcumulator(c)) continue;
        list.push_back(c);
        availableTiles.erase(availableTiles.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (removeOwnAfter) RemoveAvailable(own);
    return list;
}

Routine InGameUIController::ShowExplosion(Board::Transforms shape, int x, int y, int value,
                                          std::vector<Cell> list, std::shared_ptr<int> counter) {
    co_await engine::NextFrame();
    const char* names[] = {"Horizontal4", "Vertical4", "L212", "T32"};
    const std::string name = shape == Board::Transforms::Horizontal4 ? names[0]
                             : shape == Board::Transforms::Vertical4 ? names[1]
                             : shape == Board::Transforms::L212      ? names[2]
                                                                     : names[3];
    if (boardData.tileAnimationIcon3) boardData.tileAnimationIcon3->sprite = GetTransformSpriteFor(value, shape);
    float maxDelay = 0;
    for (const Cell& c : list) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        const bool own = c.x == x && c.y == y;
        const auto plain = GetSpriteFor(tile->value);
        if (shape == Board::Transforms::Horizontal4 || shape == Board::Transforms::Vertical4) {
            if (!own && boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = plain;
        } else if (shape == Board::Transforms::L212) {
            if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = plain;
            if (boardData.tileAnimationIcon2)
                boardData.tileAnimationIcon2->sprite =
                    own ? GetTransformSpriteFor(value, Board::Transforms::Horizontal4) : plain;
        } else {
            if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = plain;
            if (boardData.tileAnimationIcon2) boardData.tileAnimationIcon2->sprite = plain;
        }
        const std::string action = tile->action;
        const std::string copyName = shape == Board::Transforms::Horizontal4
                                         ? "Horizontal4 " + std::to_string(tile->x) + " " + std::to_string(tile->y)
                                         : name;
        GameObject* copy = SpawnTileAnimation(*tile, copyName, false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        auto* anim = copy ? copy->GetComponent<engine::Animator>() : nullptr;
        if (own) {
            if (anim) anim->Play(name);
            continue;
        }
        float delay = DelayForTile(x, y, c.x, c.y);
        if (shape == Board::Transforms::T32) delay += 0.41666666f;
        maxDelay = std::max(maxDelay, delay);
        TileExplosion(anim, delay, c, action, "Explosion");
    }
    co_await engine::WaitForSeconds(maxDelay + 0.5f);
    --*counter;
    --waitingSpecialAnimations;
}

Routine InGameUIController::Horizontal4(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    std::vector<Cell> area;
    for (int i = 0; i < b.width; ++i) area.push_back({i, y});
    auto list = Claim(area, {x, y}, true, false, true, false);
    co_await ShowExplosion(Board::Transforms::Horizontal4, x, y, value, std::move(list), counter);
}

Routine InGameUIController::Vertical4(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    std::vector<Cell> area;
    for (int i = 0; i < b.height; ++i) area.push_back({x, i});
    auto list = Claim(area, {x, y}, true, false, false, false);
    co_await ShowExplosion(Board::Transforms::Vertical4, x, y, value, std::move(list), counter);
}

Routine InGameUIController::L212(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    std::vector<Cell> area;
    for (int i = 0; i < b.width; ++i) area.push_back({i, y});
    for (int i = 0; i < b.height; ++i) area.push_back({x, i});
    auto list = Claim(area, {x, y}, true, true, false, false);
    co_await ShowExplosion(Board::Transforms::L212, x, y, value, std::move(list), counter);
}

Routine InGameUIController::T32(int x, int y, int value, bool combine, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    const int radius = combine ? Board::DoubleBombRadius() : Board::NormalBombRadius();
    std::vector<Cell> area;
    for (int cx = 0; cx < b.width; ++cx)
        for (int cy = 0; cy < b.height; ++cy) {
            const int dx = cx - x, dy = cy - y;
            if (dx * dx + dy * dy <= radius) area.push_back({cx, cy});
        }
    auto list = Claim(area, {x, y}, false, false, false, true);
    co_await ShowExplosion(Board::Transforms::T32, x, y, value, std::move(list), counter);
}

Routine InGameUIController::Horizontal5(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    std::vector<Cell> area;
    for (auto& t : boardData.tiles)
        if (t && t->value == value) area.push_back({t->x, t->y});
    auto list = Claim(area, {x, y}, true, false, false, false);
    co_await engine::NextFrame();
    Tile* own = GetTile(x, y);
    const Vector3 finalPosition = own ? TileCentre(*own) : Vector3{};
    if (boardData.tileAnimationIcon3)
        boardData.tileAnimationIcon3->sprite = GetTransformSpriteFor(value, Board::Transforms::Horizontal5);
    std::vector<engine::Weak<engine::RectTransform>> movements;
    std::vector<Vector3> initial;
    for (const Cell& c : list) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        const bool isOwn = c.x == x && c.y == y;
        if (isOwn) {
            const auto s = GetTransformSpriteFor(tile->value, Board::Transforms::Horizontal5);
            if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = s;
            if (boardData.tileAnimationIcon2) boardData.tileAnimationIcon2->sprite = s;
        } else if (boardData.tileAnimationIcon) {
            boardData.tileAnimationIcon->sprite = GetSpriteFor(tile->value);
        }
        GameObject* copy = SpawnTileAnimation(*tile, "Horizontal5", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        if (!copy) continue;
        auto* anim = copy->GetComponent<engine::Animator>();
        if (isOwn) {
            if (anim) anim->Play("Horizontal5");
            continue;
        }
        if (anim) anim->Play("TransformGeneral");
        auto* rt = engine::RectTransform::Of(copy);
        movements.push_back(rt);
        initial.push_back(rt->position());
    }
    co_await engine::WaitForSeconds(0.25);
    float progress = 0;
    while (progress < 1) {
        progress = std::min(progress + 4 * engine::Time::DeltaTime(), 1.f);
        const float w = boardData.transformCurve.Evaluate(progress);
        for (std::size_t i = 0; i < movements.size(); ++i)
            if (auto* rt = movements[i].Get()) rt->SetPosition(initial[i] + (finalPosition - initial[i]) * w);
        if (progress < 1) co_await engine::NextFrame();
    }
    co_await engine::WaitForSeconds(0.25);
    --*counter;
    --waitingSpecialAnimations;
}

Routine InGameUIController::Vertical5(int x, int y, int value, bool combine, std::shared_ptr<int> counter) {
    co_await Horizontal5(x, y, value, combine, counter);
}

// ---------------------------------------------------------------- removal copies and particles

GameObject* InGameUIController::SpawnTileAnimation(Tile& tile, const std::string& origin, bool endGame) {
    tile.hasToFadeOut = true;
    const bool plain = endGame || tile.action == Tile::NORMAL_ACTION;
    if (!plain && boardData.tileAnimationActionIcon && boardData.tileAnimationIcon3)
        boardData.tileAnimationActionIcon->sprite = boardData.tileAnimationIcon3->sprite;
    GameObject* prefab = plain ? boardData.tileAnimationPrefab : boardData.tileAnimationActionPrefab;
    if (!prefab || !boardData.tileAnimationPrefab) return nullptr;
    GameObject* copy = engine::Instantiate(prefab, boardData.tileAnimationPrefab->Parent());
    auto* rt = engine::RectTransform::Of(copy);
    rt->sizeDelta = tile.rectTransform->GetSize();
    copy->SetActive(true);
    copy->SetName(origin);
    rt->SetPosition(TileCentre(tile));
    rt->localScale = {1, 1, 1};
    auto* events = copy->GetComponent<MatchAnimatorEvents>();
    if (events) events->playSound = false;
    if (plain) return copy;
    auto on = [copy](const std::string& path, bool v) {
        if (auto* go = copy->Find(path)) go->SetActive(v);
    };
    auto sound = [events](const char* s) {
        if (!events) return;
        events->playSound = true;
        events->sound = s;
    };
    const std::string& a = tile.action;
    if (a == "Basket") {
        sound("basket_ball");
        on("Basket", true);
        tile.SetNormal();
    } else if (a == "Sun") {
        on("Sun", true), on("Sun/Box", false), on("Sun/Aspas", true), on("Sun/Sun", true);
        tile.SetNormal();
    } else if (a == "Jail") {
        const int keysLeft = Board::LockedKeysLeft();
        const bool isJail = !Board::IsKey({tile.x, tile.y});
        if (keysLeft != 0 && isJail) {
            tile.Animate("Empty");
            return copy;
        }
        const int n = 4 - keysLeft;
        if (events) {
            events->playSound = tile.isKey ? (n >= 1 && n <= 4) : true;
            events->sound = tile.isKey ? "key_" + std::to_string(n) : "jail_open";
        }
        if (tile.isKey) on("Jail/Key" + tile.keyPosition, true);
        on("Jail/Pineapple", !tile.isKey);
        on("Jail", true);
        tile.SetNormal();
    } else if (a == "Sausages") {
        sound("sausage_5");
        on("Sausages", true);
        tile.SetNormal();
    } else if (a == "Ice") {
        sound("freeze");
        on("Ice", true);
        tile.SetNormal();
        tile.hasToFadeOut = false;
    } else if (a == "Box") {
        sound("box_to_sun");
        on("Box", true), on("Box/Box", true), on("Box/Aspas", false), on("Box/Sun", false);
        tile.SetSun();
        tile.Animate("Empty");
        tile.hasToFadeOut = false;
        tile.value = Board::SUN_COLOR;  // the board has turned the box into a sun
    } else if (a == "SausageCharging") {
        const int charge = tile.acumulatorValue;
        on("SausageCharging", true);
        auto update = [copy = engine::Weak<GameObject>(copy)](int c) {
            GameObject* go = copy.Get();
            if (!go) return;
            auto* img = go->Find("SausageCharging/SCharge");
            auto* src = go->Find("SausageCharging/Sprites/" + std::to_string(std::clamp(c, 1, 5)));
            if (img && src)
                if (auto* i = img->GetComponent<engine::Image>())
                    if (auto* s = src->GetComponent<engine::Image>()) i->sprite = s->sprite;
            if (auto* t = go->Find("SausageCharging/SchargeT"))
                if (auto* l = t->GetComponent<engine::Label>()) l->SetText("+" + std::to_string(c));
        };
        update(charge);
        if (events) {
            Tile* tp = &tile;
            engine::Weak<MatchAnimatorEvents> ev = events;
            events->callback = [this, update, charge, tp, ev] {
                StartCoroutine(Haldo::Utils::DoAfter(0.5833333f, [update, charge] { update(charge + 1); }));
                if (auto* e = ev.Get()) e->callback = [tp] { tp->Animate("Empty"); };
            };
        }
    }
    return copy;
}

void InGameUIController::TileExplosion(engine::Animator* animator, float delay, Cell coordinate,
                                       const std::string&, const std::string& animation) {
    StartCoroutine(TileExplosionAnimation(engine::Weak<engine::Animator>(animator), delay, coordinate,
                                          animation));
}

Routine InGameUIController::TileExplosionAnimation(engine::Weak<engine::Animator> animator, float delay,
                                                   Cell coordinate, std::string animation) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    if (auto* a = animator.Get()) a->Play(animation);
    if (!informationData.spawnParticles) co_return;
    Tile* tile = GetTile(coordinate);
    if (!tile || !informationData.pointsCicleParent) co_return;
    const float s = CanvasScale();
    const Vector3 start = tile->rectTransform->position() + Vector3{kEffectOffsetX * s, kEffectOffsetY * s, 0};
    const int p = CurrentPlayer();
    engine::Label* points = p == 0 ? informationData.pointsLeft : informationData.pointsRight;
    Vector3 target = points ? points->rectTransform()->position() : start;
    if (tile->value == gc_->BoostersColors()[static_cast<std::size_t>(p)] && boostersData.fillBars[p])
        if (auto* parent = boostersData.fillBars[p]->gameObject()->Parent())
            if (auto* bg = parent->Find("Background")) target = engine::RectTransform::Of(bg)->position();
    GameObject* prefab = p == 0 ? informationData.pointsCicleLeftPrefab : informationData.pointsCicleRightPrefab;
    if (!prefab) co_return;
    GameObject* particle = engine::Instantiate(prefab, informationData.pointsCicleParent);
    auto* rt = engine::RectTransform::Of(particle);
    rt->localScale = {1, 1, 1};
    rt->SetPosition(start);
    particle->SetActive(true);
    if (auto* e = particle->GetComponent<MatchAnimatorEvents>()) e->callback = [] {};
    engine::Weak<engine::RectTransform> weak = rt;
    float t = 0;
    while (t < 1) {
        t = std::min(t + engine::Time::DeltaTime(), 1.f);
        if (auto* r = weak.Get())
            r->SetPosition(start + (target - start) * informationData.pointsCircleCurve.Evaluate(t));
        else
            break;
        co_await engine::NextFrame();
    }
}

// ---------------------------------------------------------------- falls and refills

Routine InGameUIController::FallAndFillNewTiles(CascadeLoop& loop) {
    Board& b = gc_->GetBoard();
    const Board::CellList empties = Board::EmptyCoordinates();
    for (auto& t : boardData.tiles) t->Reset();
    std::vector<Tile*> newTiles, moving;
    std::map<int, int> perColumn;
    for (const Cell& c : empties) {
        Tile* t = GetTile(c);
        if (!t) {
            Trace::LogError("InGameUIController: no view at the emptied cell (" + std::to_string(c.x) +
                            ", " + std::to_string(c.y) + ")");
            continue;
        }
        const int k = perColumn[c.x]++;
        t->SetPosition(c.x, -(k + 1), true);
        newTiles.push_back(t);
        moving.push_back(t);
    }
    loop.Next();  // Fell
    stepLog.push_back("Fell");
    for (int x = 0; x < b.width; ++x) {
        std::vector<bool> free(static_cast<std::size_t>(b.height), true);
        for (int r = b.height - 1; r >= 0; --r) {
            Tile* v = nullptr;
            for (auto& t : boardData.tiles)
                if (t->lastx == x && t->lasty == r &&
                    std::find(newTiles.begin(), newTiles.end(), t.get()) == newTiles.end()) {
                    v = t.get();
                    break;
                }
            if (!v) continue;
            if (Board::IsLocked(x, r)) {
                free[static_cast<std::size_t>(r)] = false;
                continue;
            }
            int found = -1;
            for (int row = b.height - 1; row >= 0; --row)
                if (free[static_cast<std::size_t>(row)] && b.values[b.Index(x, row)] == v->value) {
                    found = row;
                    break;
                }
            if (found < 0) {
                Trace::LogWarning("InGameUIController: a falling view found no cell in column " +
                                  std::to_string(x));
                continue;
            }
            if (found != v->lasty) {
                v->SetPosition(x, found, false);
                moving.push_back(v);
            }
            free[static_cast<std::size_t>(found)] = false;
        }
    }
    for (Tile* t : newTiles) {
        const int k = -t->y - 1;
        int seen = 0;
        for (int row = b.height - 1; row >= 0; --row) {
            if (b.values[b.Index(t->x, row)] != Board::EMPTY) continue;
            if (seen++ == k) {
                t->SetPosition(t->x, row, false);
                break;
            }
        }
    }
    loop.Next();  // Filled
    stepLog.push_back("Filled");
    for (Tile* t : newTiles) DressFromModel(*t, false);
    int reference = 0;
    for (Tile* t : moving) reference = std::max(reference, t->lasty);
    animatingFalligTiles = static_cast<int>(moving.size());
    for (Tile* t : moving)
        StartCoroutine(FallTile(utilsData.gravityDelayTiles * (reference - t->lasty + t->x), t));
    if (animatingFalligTiles > 0) co_await engine::WaitUntil([this] { return animatingFalligTiles <= 0; });
}

// ---------------------------------------------------------------- shuffles

InGameUIController::OldLayout InGameUIController::RecordLayout() const {
    OldLayout o;
    o.specials = Board::GetTransformLocations();
    o.basket = Board::GetExtraPointsCoordinates();
    o.ice = Board::GetFrozenCoordinates();
    o.locked = Board::GetLockedCoordinates();
    o.boxes = Board::GetBoxCoordinates();
    o.suns = Board::GetSunCoordinates();
    o.sausages = Board::GetAcumulatorCoordinates();
    return o;
}

Routine InGameUIController::Shuffle(bool noMoreMoves, OldLayout old) {
    Board& b = gc_->GetBoard();
    transformLocations = old.specials;
    OldLayout now = RecordLayout();
    if (utilsData.boardBlack) {
        engine::Image* black = utilsData.boardBlack;
        black->gameObject()->SetActive(true);
        StartCoroutine(Haldo::Utils::Animate(0, 1.f / 6, [black](float t) { black->color.a = 0.75f * t; }));
        StartCoroutine(Haldo::Utils::Animate(2.25f, 1.f / 6, [black](float t) {
            black->color.a = 0.75f * (1 - t);
            if (t >= 1) black->gameObject()->SetActive(false);
        }));
    }
    FillAvailableTiles();
    if (helpersData.shuffleAnimator) {
        helpersData.shuffleAnimator->gameObject()->SetActive(true);
        helpersData.shuffleAnimator->Play(noMoreMoves ? "ShuffleNoMoves" : "ShuffleTime");
    }
    Log(noMoreMoves ? "shuffle:ShuffleNoMoves" : "shuffle:ShuffleTime");
    if (noMoreMoves) co_await engine::WaitForSeconds(1.0);
    for (auto& t : boardData.tiles) StartCoroutine(t->AnimateAfterSeconds("BigScale", 0.04f * (t->x + t->y)));
    co_await engine::WaitForSeconds(1.0);
    for (auto& t : boardData.tiles) t->FlushPosition();
    std::vector<Tile*> placed;
    auto place = [&](Cell from, Cell to) {
        Tile* v = GetTileFromOld(from.x, from.y);
        if (!v) return;
        v->SetPosition(to.x, to.y, false);
        placed.push_back(v);
        RemoveAvailable(to);
    };
    for (const auto& [cell, special] : old.specials.Entries()) {
        std::optional<Cell> target;
        for (const auto& [nc, ns] : now.specials.Entries())
            if (ns == special) {
                target = nc;
                break;
            }
        if (!target) continue;
        place(cell, *target);
        now.specials.Remove(*target);
    }
    auto pairLists = [&](const Board::CellList& before, Board::CellList after) {
        for (const Cell& c : before) {
            if (after.empty()) break;
            place(c, after.front());
            after.erase(after.begin());
        }
    };
    auto pairCounts = [&](const SlotMap<Cell, int>& before, SlotMap<Cell, int> after) {
        for (const auto& [cell, count] : before.Entries()) {
            std::optional<Cell> target;
            for (const auto& [nc, n] : after.Entries())
                if (n == count) {
                    target = nc;
                    break;
                }
            if (!target) continue;
            place(cell, *target);
            after.Remove(*target);
        }
    };
    pairLists(old.basket, now.basket);
    pairCounts(old.ice, now.ice);
    for (const Cell& c : old.locked) {
        if (c.x == -1 && c.y == -1) continue;
        Tile* v = GetTileFromOld(c.x, c.y);
        if (!v) continue;
        v->SetPosition(c.x, c.y, false);
        v->FlushPosition();
        placed.push_back(v);
        RemoveAvailable(c);
    }
    pairLists(old.boxes, now.boxes);
    pairLists(old.suns, now.suns);
    pairCounts(old.sausages, now.sausages);
    for (auto& t : boardData.tiles) {
        if (std::find(placed.begin(), placed.end(), t.get()) != placed.end()) continue;
        bool done = false;
        for (int x = 0; x < b.width && !done; ++x)
            for (int y = 0; y < b.height && !done; ++y) {
                if (x == t->x && y == t->y) continue;
                if (b.values[b.Index(x, y)] != t->value || !IsAvailable({x, y})) continue;
                t->SetPosition(x, y, false);
                RemoveAvailable({x, y});
                done = true;
            }
    }
    float t = 0;
    while (true) {
        t = std::min(t + engine::Time::DeltaTime() * 3.5f, 1.f);
        const float v = boardData.shuffleCurve.Evaluate(t);
        for (auto& tile : boardData.tiles) tile->InterpolatePosition(v);
        if (t >= 1) break;
        co_await engine::NextFrame();
    }
    for (auto& tile : boardData.tiles) {
        tile->FlushPosition();
        tile->UpdateSprite(false);
        StartCoroutine(tile->AnimateAfterSeconds("NormalScale", 0.04f * (12 - tile->x - tile->y)));
    }
    co_await engine::WaitForSeconds(0.75);
}

Routine InGameUIController::ShuffleHelperRoutine(OldLayout old) {
    co_await Shuffle(false, std::move(old));
    gc_->EndShuffleHelper();
    gc_->SetInAction(false);
    UpdateHelperButtons();
    canCrush = true;
    if (CurrentPlayer() == 0) SetBlocker(false);
}

Routine InGameUIController::HelperCascade(std::shared_ptr<CascadeLoop> loop, bool startsWithFall) {
    SetBlocker(true);
    co_await AnimateCommon(loop, startsWithFall);
}

bool InGameUIController::UseHelper(int player, DuelHelper helper, int x, int y) {
    if (!gc_ || !canCrush) return false;
    if (helper == DuelHelper::TennisBall) {
        if (!TennisBallHelper(player)) return false;
        Click(x, y);
        if (tileClickedAction) {
            // Refused (the jail, or off the board): the aim stops, the replay goes on.
            TennisBallHelperStop();
            return false;
        }
        return true;
    }
    if (helper == DuelHelper::Shuffle) return ShuffleHelper(player);
    return false;
}

void InGameUIController::StartTennisBallCascade(int x, int y) {
    auto loop = std::make_shared<CascadeLoop>(*gc_);
    loop->BeginTennisBall(x, y);
    canCrush = false;
    StartCoroutine(HelperCascade(loop, false));
}

bool InGameUIController::StartShuffleHelper() {
    gc_->UseHelper(DuelHelper::Shuffle, 0, 0);
    gc_->SetInAction(true);
    OldLayout old = RecordLayout();
    gc_->ShuffleBoard(false);
    GEvent_UseHelper used;
    used.helper = DuelHelper::Shuffle;
    used.FireEvent();
    canCrush = false;
    SetBlocker(true);
    StartCoroutine(ShuffleHelperRoutine(std::move(old)));
    return true;
}

void InGameUIController::ResolveBooster(Board::MatchList list) {
    auto loop = std::make_shared<CascadeLoop>(*gc_);
    const bool empty = list.empty();
    loop->BeginBooster(std::move(list));
    canCrush = false;
    StartCoroutine(HelperCascade(loop, empty));
}

void InGameUIController::ActivateBooster(std::function<void(int, int)> pick) {
    // The target is the next tap; any cell is accepted.
    const bool local = CurrentPlayer() == 0;
    Show(boosterControls.pickTileCancel, local);
    Show(boosterControls.tennisBallCancel, local);
    cancelPickTileAction = [this] { PickTileOut(); };
    Show(informationData.tilePicker, true);
    boosterPick_ = std::move(pick);
    tileClickedAction = [this](int x, int y) {
        auto p = std::move(boosterPick_);
        if (p) p(x, y);
        PickTileOut();
        return true;
    };
}

void InGameUIController::ShowRewardedPanel(std::function<void()> onAccept, std::function<void()> onCancel) {
    if (!rewardedPanel) {
        Trace::LogWarning("InGameUIController: no extra-moves offer on this screen; the level ends");
        if (onCancel) onCancel();
        return;
    }
    if (gc_) rewardedPanel->levelPosition = gc_->Host().CurrentSinglePlayerLevel().second;
    rewardedPanel->Show(std::move(onAccept), std::move(onCancel));
}

Routine InGameUIController::WaitGameEnd(std::function<void()> done) {
    if (!canCrush) co_await engine::WaitUntil([this] { return canCrush; });
    SetBlocker(true);
    co_await CrushFinal();
    done();
}

void InGameUIController::EndGame(std::function<void()> done) {
    StartCoroutine(WaitGameEnd(std::move(done)));
}

void InGameUIController::ComboInit() {
    ComboMessages::Init();
}

void InGameUIController::ComboSet() {
    ComboMessages::Set();
}

// ---------------------------------------------------------------- state dump

void InGameUIController::DumpState(nlohmann::json& out) const {
    if (!gc_) return;
    const Board& b = gc_->GetBoard();
    out["board"] = b.ToString();
    out["state"] = static_cast<int>(gc_->GameState());
    out["round"] = gc_->Round();
    out["player"] = gc_->PlayerSide();
    out["actionsLeft"] = gc_->ActionsLeft();
    out["points"] = gc_->Points();
    out["boostersPoints"] = gc_->BoostersPoints();
    out["shownPoints"] = informationData.pointsBufferInt;
    out["cascades"] = cascades;
    out["canCrush"] = canCrush;
    out["missingViews"] = missingViews;
    std::vector<int> views;
    for (const auto& t : boardData.tiles) views.push_back(t ? t->value : -99);
    out["viewValues"] = views;
}
