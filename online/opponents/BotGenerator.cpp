/*
 * Builds opponent records from a downloaded bot list and, where that has none to offer, from
 * generated guests. Initialize leads to LoadList, which parses the text through SetBotsFromJson
 * and then calls LoadPhotos, whose answer goes through AssignPhotos to prune the list. Both loads
 * are asynchronous, so until they finish CreateBot makes guests or uses records that have no photo
 * yet. CreateBot and GetRandomUsers both draw from the same list, and CreateBot also changes the
 * record it draws. Experience, rank and avatars are taken from the current player's profile.
 */
#include "online/opponents/BotGenerator.h"

#include <nlohmann/json.hpp>

#include "engine/JsonLimits.h"
#include "engine/gfx/Random.h"
#include "framework/Extensions.h"
#include "framework/Trace.h"
#include "framework/content/AddressableAssetsManager.h"
#include "framework/images/ImageBytes.h"
#include "framework/images/ImageDictionary.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/boosters/BoosterBase.h"

namespace {
// PlayerProfile wins whenever it is set, even if it returns null; the profile service is asked
// only when it is unset.
Profile* Player() {
    if (BotGenerator::PlayerProfile) return BotGenerator::PlayerProfile();
    return ProfileServices::Get().Profile_();
}
int PlayerExp() {
    Profile* p = Player();
    return p ? p->CurrentExp() : 0;
}
std::string PlayerName() {
    Profile* p = Player();
    return p && p->User ? p->User->Username() : std::string();
}
}  // namespace

BotGenerator::BotGenerator() = default;
BotGenerator::~BotGenerator() { *alive_ = false; }

// The upper bound of Range is exclusive, so the offset runs from -50 to 99. A negative sum is
// mirrored, not cut to zero: base 30 with offset -50 gives -20 and so 20, and the results for base
// 30 span 0 to 129.
int BotGenerator::GetRandomExp(int base) {
    const int v = base + engine::Random::Range(-50, 100);
    return v < 0 ? -v : v;
}

void BotGenerator::Initialize() {
    bots.clear();
    loaded_ = false;
    // The callbacks capture this weak pointer beside `this`. It expires together with alive_, so a
    // load answered after the generator is destroyed returns before touching any member.
    std::weak_ptr<bool> alive = alive_;
    if (AddressableAssetsManager::IsInitialized()) {
        LoadList();
    } else {
        AddressableAssetsManager::OnInitialized += [this, alive] {
            if (alive.lock() && AddressableAssetsManager::IsInitialized()) LoadList();
        };
    }
}

void BotGenerator::SetBotsFromJson(const std::string& text) {
    // Cleared before parsing, so a text that is rejected leaves an empty list and not the previous
    // one.
    bots.clear();
    const nlohmann::json j = engine::ParseJsonWithin<nlohmann::json>(text);
    if (!j.is_object() || !j.contains("bots") || !j["bots"].is_array())
        throw std::invalid_argument("botsData: no bot list");
    for (const auto& b : j["bots"]) {
        if (!b.is_object()) continue;
        auto text_of = [&b](const char* key) {
            // A missing key or a value that is not a string reads as an empty string; the entry
            // itself is still kept.
            return b.contains(key) && b[key].is_string() ? b[key].get<std::string>() : std::string();
        };
        // The image name becomes the record's user id, which is the key AssignPhotos later
        // compares with the photo names.
        bots.emplace_back(text_of("image"), text_of("username"), text_of("countryCode"));
    }
}

void BotGenerator::LoadList() {
    std::weak_ptr<bool> alive = alive_;
    content::ContentService::Get().LoadAssetAsync("botsData").Completed(
        [this, alive](const content::Handle<content::Asset>& h) {
            if (!alive.lock()) return;
            if (h.Status() == content::AsyncOperationStatus::Succeeded) {
                try {
                    SetBotsFromJson(h.Result().bytes);
                } catch (const std::exception& e) {
                    Trace::LogWarning(std::string("botsData: ") + e.what());
                    // An exception part way through the entries could leave some records behind; a
                    // failed list has to end up empty.
                    bots.clear();
                }
            } else {
                bots.clear();
            }
            // Runs after a failed list too, because loaded_ is set only in LoadPhotos. Without
            // this call Loaded() would stay false for good.
            LoadPhotos();
        });
}

// The search does not stop at the first match, so with duplicate photo names the last non-null
// sprite wins. Kept bots stay in their list order, and each draws its own experience around the
// player's.
void BotGenerator::AssignPhotos(const std::vector<std::pair<std::string, VelmorUser::SpriteRef>>& photos) {
    std::vector<VelmorUser> kept;
    for (VelmorUser& bot : bots) {
        VelmorUser::SpriteRef photo;
        for (const auto& [name, sprite] : photos)
            if (name == bot.UserId() && sprite) photo = sprite;
        if (!photo) continue;
        bot.SetPhoto(photo);
        bot.SetExp(GetRandomExp(PlayerExp()));
        kept.push_back(std::move(bot));
    }
    bots = std::move(kept);
}

void BotGenerator::LoadPhotos() {
    if (!AddressableAssetsManager::IsInitialized()) {
        loaded_ = true;
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    content::ContentService::Get().LoadAssetsAsync("BotImages").Completed(
        [this, alive](const content::Handle<std::vector<content::Asset>>& h) {
            if (!alive.lock()) return;
            // Set before the status is checked: loaded_ says that loading is over, not that it
            // succeeded.
            loaded_ = true;
            if (h.Status() != content::AsyncOperationStatus::Succeeded) {
                Trace::LogError("ERROR AL CARGAR LAS FOTOS DE LOS BOTS");
                return;
            }
            std::vector<std::pair<std::string, VelmorUser::SpriteRef>> photos;
            for (const content::Asset& a : h.Result()) {
                engine::SurfacePtr s = DecodeImageBytes(a.bytes);
                // An image that cannot be decoded gives no photo, so AssignPhotos drops the bot of
                // that name.
                if (!s) continue;
                auto tex = std::make_shared<engine::Texture>(std::move(s), a.name);
                auto sprite = engine::Sprite::Create(tex, {0, 0, tex->width(), tex->height()}, {0.5f, 0.5f}, 100);
                sprite->name = a.name;
                photos.emplace_back(a.name, sprite);
            }
            AssignPhotos(photos);
        });
}

std::string BotGenerator::GuestName() {
    const std::string own = PlayerName();
    std::string name;
    // Draws again while the guest would carry the player's own name. A player called "Guest 0500"
    // never meets that name when 500 is drawn; for a player with another kind of name the loop
    // runs once.
    do {
        name = VelmorUser::GetGuestUsername(engine::Random::Range(100, 5000));
    } while (name == own);
    return name;
}

VelmorUser BotGenerator::GuestBot() { return VelmorUser(VelmorUser::GenerateUserID(), GuestName()); }

VelmorUser BotGenerator::CreateBot() {
    // The empty test comes first because the draw from the list below needs at least one record.
    // Otherwise 10 of the 100 possible values, 0 to 9, give a guest.
    const bool guest = bots.empty() || engine::Random::Range(0, 100) < 10;
    // Points either at the local guest or into the list, so the setters below serve both cases.
    // For a listed bot they change the stored record, and the caller gets a copy of it.
    VelmorUser* record = nullptr;
    VelmorUser made;
    if (guest) {
        made = GuestBot();
        record = &made;
    } else {
        record = &bots[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(bots.size())))];
    }
    Profile* p = Player();
    record->SetExp(GetRandomExp(PlayerExp()));
    // Without a profile the booster is drawn for rank 1. If no booster comes back, the record
    // keeps the one it had.
    if (BoosterBase* b = Boosters::RandomByRank(p ? p->CurrentRank() : 1)) record->SetBoosterID(b->Name());
    if (p && p->User) {
        const auto& avatars = p->User->UnlockedAvatars();
        if (!avatars.empty())
            record->SetAvatar(avatars[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(avatars.size())))]);
    }
    return *record;
}

VelmorUser BotGenerator::GetCoachBot() {
    VelmorUser coach("00000000000", "Coach D.");
    coach.SetExp(60);
    coach.SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
    coach.SetAvatar(TRAINER);
    coach.SetPhoto(ImageDictionary::GetImage("trainerPhoto"));
    return coach;
}

std::vector<VelmorUser> BotGenerator::GetRandomUsers() {
    std::vector<VelmorUser> out;
    if (bots.empty()) return out;
    Profile* p = Player();
    // A missing profile is treated like rank 1: two nameless records with no experience in place
    // of the full list.
    if (!p || p->CurrentRank() < 2) {
        for (int i = 0; i < 2; ++i) {
            VelmorUser anon(VelmorUser::GenerateUserID(), "");
            anon.SetPhoto(ImageDictionary::GetImage("anonimo64"));
            anon.SetExp(0);
            out.push_back(std::move(anon));
        }
        return out;
    }
    // The indices already drawn are handed back to RandomIndex so that bots do not repeat while
    // unused ones remain. With 10 bots, the 13 draws give all 10 once and 3 repeats.
    std::vector<int> drawn;
    for (int i = 0; i < NUM_BOTS; ++i) {
        const int index = Extensions::RandomIndex(bots, drawn);
        drawn.push_back(index);
        out.push_back(bots[static_cast<std::size_t>(index)]);
    }
    for (int i = 0; i < 2; ++i) {
        VelmorUser g(VelmorUser::GenerateUserID(), GuestName());
        g.SetPhoto(ImageDictionary::GetImage("anonimo64"));
        g.SetExp(GetRandomExp(PlayerExp()));
        out.push_back(std::move(g));
    }
    // The two guests were appended last; shuffling keeps their position from giving them away.
    Extensions::Shuffle(out);
    return out;
}
