#pragma once

// The searching pop-up's reel of opponent cards.
//
//   reel->Initialize();             // spins through VelmorMultiplayer's random users
//   reel->OpponentFound(opponent);  // comes to rest with the opponent's card in view
//
// Three slots (DOWN, MID, UP) carry a user each; the scroll position moves by
// `speed` a second. Its phase (position modulo 3) has three windows, each of
// which changes one slot's picture and shows one slot's card text, a slot only
// when it is not the one changed last, so each window changes once per pass.
// At a whole position p the slot p modulo 3 is in view. `SearchingReel` draws
// the three card pictures at the scroll position inside a masked rect.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Texture.h"
#include "player/user/VelmorUser.h"

namespace engine {
class Image;
class Label;
}  // namespace engine

// The reel's picture: three card textures by name and a scroll position.
class SearchingReel : public engine::ComponentT<SearchingReel> {
  public:
    // The three card pictures, DOWN, MID, UP; each fills the masked rect.
    std::array<engine::Image*, 3> cards{};

    void SetTexture(const std::string& name, engine::SpritePtr sprite);
    void SetFloat(const std::string& name, float value);
    engine::SpritePtr GetTexture(const std::string& name) const;
    float GetFloat(const std::string& name) const;

    // Where slot `slot` sits, in card heights above the view's centre, at a
    // scroll position: within [-1.5, 1.5), the next slot coming from above.
    static float SlotOffset(int slot, float scrollPosition);
    // Places the cards for the scroll position (also done every frame).
    void Layout();

    void LateUpdate() override { Layout(); }
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    std::array<engine::SpritePtr, 3> textures_{};
    float scroll_ = 0;
};

class SearchingScrollingImages : public engine::ComponentT<SearchingScrollingImages> {
  public:
    enum class ImagePosition { NONE = -1, DOWN = 0, MID = 1, UP = 2 };

    static inline const std::string BOTTOM_TEXTURE = "_BottomTex";
    static inline const std::string MID_TEXTURE = "_MidTex";
    static inline const std::string UP_TEXTURE = "_UpTex";
    static inline const std::string SCROLL_POSITION = "_ScrollPosition";

    // What the reel reads of the game; tests replace them. Defaults: the
    // multiplayer facade's random users, "USE_FLAGS" of the remote settings,
    // the photo download (or "anonimo64") and the image dictionary.
    struct Hooks {
        std::function<std::vector<VelmorUser>()> randomUsers;
        std::function<bool()> useFlags;
        std::function<engine::Task<engine::SpritePtr>(std::string userId, std::string photoUrl)> photo;
        std::function<engine::SpritePtr(const std::string& name)> image;
    };
    static void SetHooks(Hooks hooks);
    static void ResetHooks();

    SearchingReel* scrollingMaterial = nullptr;
    engine::Label* p2Name = nullptr;
    engine::Label* p2Points = nullptr;
    engine::Image* p2Flag = nullptr;
    float speed = 5;

    std::array<std::optional<VelmorUser>, 3> users;
    int count = 0;
    bool move = false;
    float timer = 0;
    ImagePosition lastImageChanged = ImagePosition::NONE;
    ImagePosition lastNameChanged = ImagePosition::NONE;
    std::vector<VelmorUser> bots;

    void Initialize();
    void OpponentFound(VelmorUser opponent);
    bool ChangeImage(ImagePosition slot, const VelmorUser* user);
    void ChangeName(ImagePosition slot, const VelmorUser* user);
    void SetOpponentData(const VelmorUser* user);
    void ResetData();

    // The windows of a scroll position: the slot whose picture changes and the
    // slot whose card text is shown (NONE at a phase of 0.5 or less).
    static ImagePosition PictureWindow(float scrollPosition);
    static ImagePosition TextWindow(float scrollPosition);
    static const std::string& TextureOf(ImagePosition slot);

    // Spinning: searching, then resting; stopped: neither.
    bool Spinning() const { return spin_ != Spin::None; }
    bool Resting() const { return spin_ == Spin::None && opponent_.has_value(); }
    const std::optional<VelmorUser>& Opponent() const { return opponent_; }
    // How many times each slot's picture was changed (tests and the dump).
    const std::array<int, 3>& PictureChanges() const { return pictureChanges_; }

    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    enum class Spin { None, Searching, RestingPlace, RestingStop };
    const VelmorUser& NextUser();
    void SetScroll(float position);
    void Advance();
    engine::Routine FindOpponent(VelmorUser opponent);

    Spin spin_ = Spin::None;
    std::optional<VelmorUser> opponent_;
    float stopPosition_ = 0;
    std::array<int, 3> pictureChanges_{};
    std::string shownName_;
};
