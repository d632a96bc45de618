#pragma once
// The hack panel of a development build, in the match scene: its "Hacks" button shows and hides
// it. A booster button puts that booster, fully charged, in the local player's slot; a colour
// button picks the colour of the next tile hack and a special-tile button (it closes the panel)
// arms the tile pick: the next tapped cell becomes a tile of that colour and special tile (an
// obstacle is refused and the pick stays armed). Every open or close gives the local player the
// largest stock of both helpers. Hacks change this device's board and controller only; nothing is
// sent to the other device, and each hack goes to the match log.
//
//   HacksPannel* p = AddHacksPannel(*InGameUIController::i());   // the button and the panel
//   p->Toggle();
//   p->SelectColor(Board::Colores::Azul);
//   p->SelectTranform(Board::Transforms::L212);   // then a tap on a cell
//   HacksPannel::Execute({HacksPannel::Action::Types::Booster, "Ovni", {-1, -1}, {}, {}});
//
// While the panel shows it holds the keyboard: Escape closes it and does not reach the match.

#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "match3/board/Board.h"
#include "match3/duel/Match3Log.h"

class BoosterBase;
class InGameUIController;

class HacksPannel : public engine::ComponentT<HacksPannel> {
  public:
    // One hack: a booster (its name) or a tile (cell, special tile, colour).
    using Action = Match3Log::HackAction;

    engine::Weak<engine::GameObject> pannel;
    engine::Weak<engine::GameObject> boosterPrefab, boostersGrid;
    engine::Weak<engine::GameObject> colorPrefab, colorsGrid;
    Board::Colores color = Board::Colores::Rojo;
    engine::Weak<engine::GameObject> transformPrefab, transformsGrid;
    std::vector<engine::Weak<engine::Image>> transformImages;   // in button order
    std::vector<Board::Transforms> transformTransforms;         // parallel to transformImages

    // The special tiles offered, in button order.
    static constexpr Board::Transforms kOffered[6] = {
        Board::Transforms::None,        Board::Transforms::Horizontal4, Board::Transforms::Vertical4,
        Board::Transforms::Horizontal5, Board::Transforms::L212,        Board::Transforms::T32};
    static constexpr int kMaxHelpers = 2147483647;

    void Toggle();
    bool IsOpen() const;
    void MaxOutHelpers();
    void SelectColor(Board::Colores selected);
    void SelectTranform(Board::Transforms transform);
    static engine::SpritePtr GetTileSprite(Board::Colores tileColor, Board::Transforms transform);
    static void Execute(const Action& action);
    static void SetTile(int x, int y, Board::Colores tileColor, Board::Transforms transform);
    static void SetBooster(BoosterBase* booster);

    // The special tile the next tapped cell takes, while that pick is armed.
    bool PickArmed() const;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void InstantiateBoosters();
    void InstantiateBooster(BoosterBase* booster);
    void InstantiateColors();
    void InstantiateTransform(Board::Transforms transform);
    void HoldKeyboard(bool held);

    std::shared_ptr<bool> armed_ = std::make_shared<bool>(false);
    Board::Transforms armedTransform_ = Board::Transforms::None;
    bool holdsKeyboard_ = false;
};

// Builds the "Hacks" button and the hidden panel on the match screen; the panel's component.
HacksPannel* AddHacksPannel(InGameUIController& screen);
