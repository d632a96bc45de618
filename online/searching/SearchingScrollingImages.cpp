/*
 * Turns a looping strip of three cards and brings it to rest on one chosen card. `Initialize`
 * fills the slots from a list of users and starts the spin. `Update` then moves `timer` on, passes
 * it to the picture as the scroll position and lets two window functions pick the slot to repaint
 * and the slot whose name is shown. `OpponentFound` gets a photo first, then switches the state so
 * that the next free window takes the opponent and the strip stops there. `SearchingReel` keeps
 * the textures and scroll value and places the cards from them.
 */
#include "online/searching/SearchingScrollingImages.h"

#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/images/DownloadImageManager.h"
#include "framework/images/ImageDictionary.h"
#include "framework/remote/RemoteConfigManager.h"
#include "online/multiplayer/VelmorMultiplayer.h"

namespace {

using Slot = SearchingScrollingImages::ImagePosition;

// Each function in here is tested for on its own below, so a `Hooks` with only some of them set
// leaves the rest at their defaults.
std::optional<SearchingScrollingImages::Hooks>& StoredHooks() {
    static std::optional<SearchingScrollingImages::Hooks> hooks;
    return hooks;
}

const std::string kAnonymous = "anonimo64";

// NONE is -1, so callers must rule it out before they index an array with the result.
int Index(Slot slot) { return static_cast<int>(slot); }

float Phase(float position) {
    float phase = std::fmod(position, 3.0f);
    if (phase < 0) phase += 3.0f;
    return phase;
}

// The cast is not checked at run time, so the reference must really hold a Sprite. A null
// reference stays null.
engine::SpritePtr AsSprite(const VelmorUser::SpriteRef& ref) {
    return std::static_pointer_cast<engine::Sprite>(ref);
}

}  // namespace

// ---------------------------------------------------------------- the reel's picture

void SearchingReel::SetTexture(const std::string& name, engine::SpritePtr sprite) {
    if (name == SearchingScrollingImages::BOTTOM_TEXTURE) textures_[0] = std::move(sprite);
    else if (name == SearchingScrollingImages::MID_TEXTURE) textures_[1] = std::move(sprite);
    else if (name == SearchingScrollingImages::UP_TEXTURE) textures_[2] = std::move(sprite);
    Layout();
}

engine::SpritePtr SearchingReel::GetTexture(const std::string& name) const {
    if (name == SearchingScrollingImages::BOTTOM_TEXTURE) return textures_[0];
    if (name == SearchingScrollingImages::MID_TEXTURE) return textures_[1];
    if (name == SearchingScrollingImages::UP_TEXTURE) return textures_[2];
    return nullptr;
}

void SearchingReel::SetFloat(const std::string& name, float value) {
    if (name == SearchingScrollingImages::SCROLL_POSITION) scroll_ = value;
    Layout();
}

float SearchingReel::GetFloat(const std::string& name) const {
    return name == SearchingScrollingImages::SCROLL_POSITION ? scroll_ : 0.0f;
}

// Wraps the distance the short way round the loop. Slot 0 at scroll 2 gives -2, which becomes 1:
// the card waits one height above the centre and reaches it at scroll 3.
float SearchingReel::SlotOffset(int slot, float scrollPosition) {
    float d = std::fmod(static_cast<float>(slot) - scrollPosition, 3.0f);
    if (d < -1.5f) d += 3.0f;
    if (d >= 1.5f) d -= 3.0f;
    return d;
}

void SearchingReel::Layout() {
    auto* rt = engine::RectTransform::Of(gameObject());
    // A height of 0 puts the cards on top of each other at the centre.
    const float height = rt ? rt->rect().height : 0;
    for (int slot = 0; slot < 3; ++slot) {
        engine::Image* card = cards[slot];
        if (!card) continue;
        card->sprite = textures_[slot];
        card->SetEnabled(textures_[slot] != nullptr);
        if (auto* crt = engine::RectTransform::Of(card->gameObject()))
            crt->anchoredPosition = {0, SlotOffset(slot, scroll_) * height};
    }
}

void SearchingReel::RemapReferences(const engine::CloneMap& map) {
    for (auto*& card : cards) map.RemapField(card);
}

void SearchingReel::DumpState(nlohmann::json& out) const {
    out["scrollPosition"] = scroll_;
    auto& tex = out["textures"] = nlohmann::json::array();
    for (const auto& t : textures_) tex.push_back(t ? nlohmann::json(t->name) : nlohmann::json());
}

// ---------------------------------------------------------------- the reel

void SearchingScrollingImages::SetHooks(Hooks hooks) { StoredHooks() = std::move(hooks); }
void SearchingScrollingImages::ResetHooks() { StoredHooks().reset(); }

namespace {

// An empty list, also given when the facade or its bots are absent, keeps `Initialize` from
// spinning.
std::vector<VelmorUser> RandomUsers() {
    if (StoredHooks() && StoredHooks()->randomUsers) return StoredHooks()->randomUsers();
    VelmorMultiplayer* m = VelmorMultiplayer::i();
    if (!m || !m->Bots()) return {};
    return m->Bots()->GetRandomUsers();
}

bool UseFlags() {
    if (StoredHooks() && StoredHooks()->useFlags) return StoredHooks()->useFlags();
    return RemoteConfigManager::GamePlaySettings().USE_FLAGS;
}

engine::SpritePtr Image(const std::string& name) {
    if (StoredHooks() && StoredHooks()->image) return StoredHooks()->image(name);
    return ImageDictionary::GetImage(name);
}

// The strings come in by value so that they live on in the coroutine while it waits. The hook's
// answer is passed on as it is, null included, so `FindOpponent` checks the result again.
engine::Task<engine::SpritePtr> Photo(std::string userId, std::string url) {
    if (StoredHooks() && StoredHooks()->photo) co_return co_await StoredHooks()->photo(userId, url);
    DownloadImageManager* d = DownloadImageManager::i();
    if (!d) co_return Image(kAnonymous);
    engine::SpritePtr s = co_await d->GetImageAsync(userId, url);
    co_return s ? s : Image(kAnonymous);
}

}  // namespace

// Picks the slot that comes into view next, so its picture changes out of sight. Just past phase
// 0.5, UP is almost 1.5 heights above the centre while MID is in view.
SearchingScrollingImages::ImagePosition SearchingScrollingImages::PictureWindow(float position) {
    const float phase = Phase(position);
    if (phase > 2.5f) return Slot::MID;
    if (phase > 1.5f) return Slot::DOWN;
    if (phase > 0.5f) return Slot::UP;
    return Slot::NONE;
}

// Picks the slot nearest the centre: at phase 2 that is UP, while DOWN is the one to repaint. Up
// to phase 0.5 DOWN is still in view and keeps the text it got past 2.5.
SearchingScrollingImages::ImagePosition SearchingScrollingImages::TextWindow(float position) {
    const float phase = Phase(position);
    if (phase > 2.5f) return Slot::DOWN;
    if (phase > 1.5f) return Slot::UP;
    if (phase > 0.5f) return Slot::MID;
    return Slot::NONE;
}

const std::string& SearchingScrollingImages::TextureOf(ImagePosition slot) {
    switch (slot) {
        case Slot::UP:
            return UP_TEXTURE;
        case Slot::MID:
            return MID_TEXTURE;
        default:
            return BOTTOM_TEXTURE;
    }
}

void SearchingScrollingImages::Initialize() {
    users = {};
    count = 0;
    timer = 0;
    move = true;
    // A slot left here from an earlier run would be refused when the slots are filled below.
    lastImageChanged = lastNameChanged = Slot::NONE;
    opponent_.reset();
    pictureChanges_ = {};
    spin_ = Spin::None;
    bots = RandomUsers();
    ResetData();
    // Without users the strip stays still on the question marks, but `OpponentFound` can still
    // start it.
    if (bots.empty()) return;
    // The first frame of the searching spin: each slot gets the next user.
    SetScroll(timer);
    // The order matters: UP, filled last, becomes `lastImageChanged`, so the first window, which
    // is UP's, leaves its picture alone and the first change falls to DOWN past 1.5.
    for (Slot slot : {Slot::DOWN, Slot::MID, Slot::UP}) ChangeImage(slot, nullptr);
    spin_ = Spin::Searching;
}

void SearchingScrollingImages::ResetData() {
    // Only the bottom texture is reset, as DOWN is the slot centred at position 0.
    if (scrollingMaterial) scrollingMaterial->SetTexture(BOTTOM_TEXTURE, Image(kAnonymous));
    SetScroll(0);
    SetOpponentData(nullptr);
}

void SearchingScrollingImages::SetOpponentData(const VelmorUser* user) {
    if (!user) {
        shownName_ = "????";
        if (p2Name) p2Name->SetText("????");
        if (p2Points) p2Points->SetText("????");
        if (p2Flag) p2Flag->gameObject()->SetActive(false);
        SetScroll(0);
        return;
    }
    shownName_ = user->Username();
    if (p2Name) p2Name->SetText(user->Username());
    if (p2Points) p2Points->SetText(std::to_string(user->Exp()));
    engine::SpritePtr flag;
    if (UseFlags()) flag = AsSprite(const_cast<VelmorUser*>(user)->Flag());
    if (p2Flag) {
        // Switched off when flags are disabled or the user has none, so the previous user's flag
        // does not linger.
        p2Flag->gameObject()->SetActive(flag != nullptr);
        if (flag) p2Flag->sprite = flag;
    }
}

// Goes round the list by remainder: with 2 users the counts 0, 1, 2 give the first, the second and
// the first again. The list must not be empty, which `ChangeImage` checks.
const VelmorUser& SearchingScrollingImages::NextUser() {
    const VelmorUser& u = bots[static_cast<size_t>(count) % bots.size()];
    ++count;
    return u;
}

// Returns true only when the slot took a user. A window lasts for several frames, and the test
// against `lastImageChanged` limits it to one change; `Update` uses the result to learn that the
// opponent has been placed.
bool SearchingScrollingImages::ChangeImage(ImagePosition slot, const VelmorUser* user) {
    if (slot == Slot::NONE || slot == lastImageChanged) return false;
    if (!user && bots.empty()) return false;
    const VelmorUser& chosen = user ? *user : NextUser();
    users[Index(slot)] = chosen;
    lastImageChanged = slot;
    ++pictureChanges_[Index(slot)];
    engine::SpritePtr photo = AsSprite(chosen.Photo());
    if (!photo) photo = Image(kAnonymous);
    if (scrollingMaterial) scrollingMaterial->SetTexture(TextureOf(slot), photo);
    return true;
}

void SearchingScrollingImages::ChangeName(ImagePosition slot, const VelmorUser* user) {
    if (slot == Slot::NONE || slot == lastNameChanged) return;
    lastNameChanged = slot;
    // With no user passed, the one stored by `ChangeImage` is shown, so text and picture agree.
    const auto& onSlot = users[Index(slot)];
    SetOpponentData(user ? user : (onSlot ? &*onSlot : nullptr));
}

void SearchingScrollingImages::SetScroll(float position) {
    if (scrollingMaterial) scrollingMaterial->SetFloat(SCROLL_POSITION, position);
}

void SearchingScrollingImages::Advance() {
    // At the default speed of 5 a full round of three cards takes 0.6 seconds.
    timer += engine::Time::DeltaTime() * speed;
    SetScroll(timer);
}

void SearchingScrollingImages::OpponentFound(VelmorUser opponent) {
    StartCoroutine(FindOpponent(std::move(opponent)));
}

engine::Routine SearchingScrollingImages::FindOpponent(VelmorUser opponent) {
    // `spin_` is not touched until the photo is there, so a running search keeps turning during
    // the download.
    if (!opponent.Photo()) {
        engine::SpritePtr photo = co_await Photo(opponent.UserId(), opponent.PhotoURL());
        opponent.SetPhoto(photo ? photo : Image(kAnonymous));
    }
    move = false;
    opponent_ = std::move(opponent);
    // Set after `opponent_`, because `Update` dereferences it in this state.
    spin_ = Spin::RestingPlace;
}

void SearchingScrollingImages::Update() {
    switch (spin_) {
        case Spin::None:
            return;
        case Spin::Searching:
            if (!move) {
                spin_ = Spin::None;
                return;
            }
            Advance();
            ChangeImage(PictureWindow(timer), nullptr);
            ChangeName(TextWindow(timer), nullptr);
            return;
        case Spin::RestingPlace: {
            Advance();
            // Refused while the window's slot is the one changed last, so an opponent found in the
            // middle of a window waits for the next one.
            const bool placed = ChangeImage(PictureWindow(timer), &*opponent_);
            ChangeName(TextWindow(timer), nullptr);
            // Stops where the opponent's slot is centred. The sum relies on the window having just
            // been entered: UP placed at 0.58 stops at 0 + 2 = 2, DOWN at 1.58 stops at 3 and MID
            // at 2.58 stops at 4, whose remainders by 3 are 2, 0 and 1.
            if (placed) stopPosition_ = std::floor(timer) + 2;
            if (placed) spin_ = Spin::RestingStop;
            return;
        }
        case Spin::RestingStop:
            if (timer < stopPosition_) {
                Advance();
                // The text still has to follow, since the opponent's name is due one window after
                // the picture.
                ChangeName(TextWindow(timer), nullptr);
            }
            if (timer >= stopPosition_) {
                // The last step may overshoot, say to 2.05, so the picture is set back to 2.
                // `timer` itself keeps the overshoot.
                SetScroll(std::floor(timer));
                spin_ = Spin::None;
            }
            return;
    }
}

void SearchingScrollingImages::OnDisable() {
    // Ends a search on the next `Update`; the two resting states do not look at `move`.
    move = false;
}

void SearchingScrollingImages::OnDestroy() {
    spin_ = Spin::None;
}

void SearchingScrollingImages::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(scrollingMaterial);
    map.RemapField(p2Name);
    map.RemapField(p2Points);
    map.RemapField(p2Flag);
}

void SearchingScrollingImages::DumpState(nlohmann::json& out) const {
    out["speed"] = speed;
    out["timer"] = timer;
    out["move"] = move;
    out["count"] = count;
    out["bots"] = bots.size();
    out["spin"] = spin_ == Spin::Searching      ? "searching"
                  : spin_ == Spin::RestingPlace ? "placing"
                  : spin_ == Spin::RestingStop  ? "stopping"
                                                : "still";
    out["opponent"] = opponent_ ? nlohmann::json(opponent_->Username()) : nlohmann::json();
    out["shownName"] = shownName_;
    auto& u = out["users"] = nlohmann::json::array();
    for (const auto& user : users) u.push_back(user ? nlohmann::json(user->Username()) : nlohmann::json());
}
