// The board view: one Tile per cell made from the model's board and dressed with
// its obstacles, the tiles' saturation, look-ups from cells to views and sprites,
// the cells still free for a removal, and the board's IBoardView callbacks.

#include "matchscreen/InGameUIController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/Trace.h"
#include "matchscreen/InGameUIControllerDetail.h"

using engine::GameObject;
using engine::Vector3;
using Cell = Board::Cell;
using ingame_ui_detail::Show;
using ingame_ui_detail::SpriteByName;

namespace {

// Tile pictures are drawn at 124 units (the icon inside a 136-unit cell).
constexpr int kIconSize = 124;

}  // namespace

// Builds the views in a fixed order: tiles, grid lines, the obstacles' look, and last SetView, so
// that the board's callbacks find their tiles already in place. The model must already hold its
// values and obstacles, because both are read from it here.
void InGameUIController::InstantiateBoard() {
    Board& b = gc_->GetBoard();
    // The tile template stays active while the tiles are cloned, since InstantiateTile does not
    // activate its clones. It is hidden again after the loops. The two animation templates stay
    // hidden, because SpawnTileAnimation activates each of its copies itself.
    Show(boardData.tilePrefab, true);
    Show(boardData.tileAnimationPrefab, false);
    Show(boardData.tileAnimationActionPrefab, false);
    Tile::Initialize(1.f / b.width, 1.f / b.width);
    boardData.tiles.clear();
    // InstantiateTile stores each tile at b.Index(x, y) instead of appending, so every slot has to
    // exist before the loops run.
    boardData.tiles.resize(static_cast<std::size_t>(b.width * b.height));
    for (int x = 0; x < b.width; ++x)
        for (int y = 0; y < b.height; ++y) InstantiateTile(x, y, b.values[b.Index(x, y)]);
    Show(boardData.tilePrefab, false);
    if (boardData.gridParent && boardData.gridVertical && boardData.gridHorizontal) {
        // Only inner lines are made: a width of 8 gives seven, at 1/8 to 7/8 of the parent. Equal
        // horizontal anchors keep a line on its cell border whatever size the parent has.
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

// Needs boardData.tiles already sized for the whole board, and hands ownership of the new tile to
// its slot there.
void InGameUIController::InstantiateTile(int x, int y, int value) {
    Board& b = gc_->GetBoard();
    auto tile = std::make_unique<Tile>();
    GameObject* view = engine::Instantiate(boardData.tilePrefab, boardData.boardParent);
    tile->Initialize(view, x, y, value);
    // The tile is placed seven rows off its cell first and given its real cell second, so a tile
    // of row 2 starts from row -5. In the reverse order it would end on the wrong row.
    tile->SetPosition(x, y - 7, true);
    tile->SetPosition(x, y, false);
    tile->Animate("FadeOut");
    boardData.tiles[static_cast<std::size_t>(b.Index(x, y))] = std::move(tile);
}

// Sets a tile's look from the obstacle the model holds at the tile's own cell. Cases guarded by
// initial are applied only when the board is first built; a later call leaves suns, keys and jails
// as they are.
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
            // A charge of 1 or less is not passed on, so the tile keeps what SetAcumulator gave
            // it.
            if (initial && Board::AcumulatorValue(c.x, c.y) > 1)
                tile.SetAcumulatorValue(Board::AcumulatorValue(c.x, c.y));
            break;
        case Board::Espciales::Pina:
        case Board::Espciales::Llave:
            if (initial) {
                const auto locked = Board::GetLockedCoordinates();
                std::string position;
                // The side is where the key lies relative to the first locked cell, and columns
                // are compared before rows. With the jail at (3,3), a key at (2,4) gives "Left"
                // and one at (3,4) gives "Bot". The jail itself gets an empty side.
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

// Collects the colour effects of the two animation templates, so that one saturation can be set on
// them together. The list is cleared first, so a repeated call does not hold an effect twice.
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
        // The saturation is a plain field, so the graphic has to be told to rebuild its vertices.
        if (auto* g = e->GetComponent<engine::Graphic>()) g->SetVerticesDirty();
    }
}

void InGameUIController::SetTilesSaturation(float s) {
    SetAnimationTilesSaturation(s);
    for (auto& t : boardData.tiles)
        if (t) t->SetSaturation(s);
}

// Changes saturation as a wave over the rows: each row starts 0.075 s after the one before, so row
// 4 starts at 0.3 s. A tile takes its new value from the callback, while the animation templates
// change at once.
void InGameUIController::AnimateTileSaturation(float s) {
    SetAnimationTilesSaturation(s);
    for (auto& t : boardData.tiles) {
        if (!t) continue;
        Tile* tile = t.get();
        tile->SetAnimatorCallback([tile, s] { tile->SetSaturation(s); });
        StartCoroutine(tile->AnimateAfterSeconds("SaturationChange", tile->y * 0.075f));
    }
}

// ---------------------------------------------------------------- lookups

namespace {
// The first tile the predicate picks; when several do, each one is logged under the title.
template <class Pick>
Tile* FindTile(const std::vector<std::unique_ptr<Tile>>& tiles, const char* title, Pick pick) {
    // All hits are collected rather than stopping at the first, because two tiles claiming one
    // cell is an error that the log should show in full. The caller still gets the first hit, or
    // null when there is none.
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

// Goes by the coordinates the tile itself carries, not by its slot in the array; GetTileAt is the
// look-up by slot.
Tile* InGameUIController::GetTile(int x, int y) {
    return FindTile(boardData.tiles, "Get Tile Error.",
                    [&](const Tile& t) { return t.x == x && t.y == y; });
}

Tile* InGameUIController::GetTileAt(int index) {
    if (index < 0 || index >= static_cast<int>(boardData.tiles.size())) return nullptr;
    return boardData.tiles[static_cast<std::size_t>(index)].get();
}

// Finds a tile by the cell stored in lastx and lasty, which can differ from the cell it has now.
Tile* InGameUIController::GetTileFromOld(int x, int y) {
    return FindTile(boardData.tiles, "Get Tile From Old Error.",
                    [&](const Tile& t) { return t.lastx == x && t.lasty == y; });
}

// The first entry with this value wins. A value without an entry gives null, as does an entry
// whose sprite name is empty.
engine::SpritePtr InGameUIController::GetSpriteFor(int value) const {
    for (const auto& d : boardData.tileSprites)
        if (d.value == value) return SpriteByName(d.sprite, kIconSize, kIconSize);
    return nullptr;
}

// Null means the value has no entry, the entry names no sprite for this shape, or the shape is not
// one of the six special ones.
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
    // Opaque white stands in for a value without an entry.
    return {1, 1, 1, 1};
}

float InGameUIController::CanvasScale() const {
    const float s = utilsData.canvas ? utilsData.canvas->scaleFactor() : 1.f;
    return s * 192.f;
}

// Delay grows with straight-line distance, so a removal spreads outwards as a ring: a tile 3
// columns and 4 rows away is 5 cells off and waits 0.425 s.
float InGameUIController::DelayForTile(int px, int py, int x, int y) {
    const float dx = static_cast<float>(x - px), dy = static_cast<float>(y - py);
    return 0.085f * std::sqrt(dx * dx + dy * dy);
}

std::string InGameUIController::HexColor(const engine::Color& c) {
    auto byte = [](float v) {
        // Clamping keeps each channel within two hex digits, so the six digits and the terminator
        // fit the buffer. A channel of 0.5 becomes 127.5, rounds to 128 and prints as 80.
        v = std::clamp(v, 0.f, 1.f);
        return static_cast<int>(std::lround(v * 255.f));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return buf;
}

// The local point is half a width right and half a height down from the rect's origin, so it is
// the centre only while the tile's pivot is its top left corner.
Vector3 InGameUIController::TileCentre(const Tile& tile) const {
    return tile.rectTransform->TransformPoint(
        {tile.rectTransform->GetWidth() / 2, -tile.rectTransform->GetHeight() / 2, 0});
}

// Must run before the step is resolved: cells the model has already emptied would be left out and
// no explosion could claim them.
void InGameUIController::FillAvailableTiles() {
    availableTiles.clear();
    Board& b = gc_->GetBoard();
    for (int x = 0; x < b.width; ++x)
        for (int y = 0; y < b.height; ++y)
            if (b.values[b.Index(x, y)] != Board::EMPTY) availableTiles.push_back({x, y});
}

// A pending tennis ball becomes a match of its single cell, which then replaces the board's own
// matches. Setting the cell back to (-1,-1) uses it up, so the next call asks the board again.
Board::MatchList InGameUIController::GetInitialMatches() {
    if (tennisBallCoordinates.x == -1 && tennisBallCoordinates.y == -1) return Board::Matches();
    Board::MatchList out;
    const Cell c = tennisBallCoordinates;
    out.emplace_back(gc_->GetBoard().CellValue(c.x, c.y), Board::CellList{c});
    tennisBallCoordinates = {-1, -1};
    return out;
}

// Checks against the specials recorded before the step, so a special that this same match creates
// does not count as exploding.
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

// Removing a cell that is not in the list does nothing, so callers need not check first.
void InGameUIController::RemoveAvailable(Cell c) {
    availableTiles.erase(std::remove(availableTiles.begin(), availableTiles.end(), c),
                         availableTiles.end());
}

bool InGameUIController::IsAvailable(Cell c) const {
    return std::find(availableTiles.begin(), availableTiles.end(), c) != availableTiles.end();
}

// Gives the swapped cell that lies in this match, the first input taking precedence. A match that
// holds neither gives no origin, and its tiles then go without a delay.
std::optional<Cell> InGameUIController::SwapOrigin(const Board::Match& match) const {
    const auto& input = Board::UserInput();
    if (match.Contains(input[0])) return input[0];
    if (match.Contains(input[1])) return input[1];
    return std::nullopt;
}

void InGameUIController::AcumulatorCharged(Board::Cell cell, int charge) {
    if (Tile* t = GetTile(cell)) t->SetAcumulatorValue(charge);
}

// The action stored here is what SpawnTileAnimation later reads to choose the obstacle's effect,
// so it has to arrive before the tile's removal is shown.
void InGameUIController::TileAction(Board::Cell cell, std::string_view action) {
    if (Tile* t = GetTile(cell)) t->action = std::string(action);
}
