#pragma once

// The scaffolding of a modal sheet above every other canvas (the store's purchase sheet, the
// social network's login dialog, the share sheet): a root object of its own that survives scene
// loads, a veil that takes every press outside the sheet, the sheet's panel and its header band
// with a logo and a title.
//
//   widgets::Sheet s = widgets::OpenSheet("PurchaseSheet", 2100, {.veilSprite = "Store_Veil", ...},
//                                         widgets::TextOrKey("<STORE_SHEET_TITLE>"));
//   widgets::SheetLabel(widgets::Node("Note", s.panel, ...), "...", 38, ink);

#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Graphic.h"

namespace widgets {

struct SheetLook {
    std::string veilSprite;
    engine::Color veilColor{0, 0, 0, 0.74f};
    std::string panelSprite, headerSprite, logoSprite;
    engine::Vector2 size{980, 870};
    float header = 190;
    float logo = 124;  // the logo's side in the header band
    int titleSize = 52;
};

struct Sheet {
    engine::GameObject* root = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* header = nullptr;
};

// A new sheet named `name` drawn at `sortingOrder`, its header titled `title`.
Sheet OpenSheet(const std::string& name, int sortingOrder, const SheetLook& look, const std::string& title);

// The text of a key in the present language; the key itself when the tables lack it.
std::string TextOrKey(const std::string& key);

// A label of `size` (shrinking to two thirds of it to fit) for a sheet's texts.
engine::Label* SheetLabel(engine::GameObject* go, const std::string& text, int size, engine::Color color,
                          engine::TextAnchor align = engine::TextAnchor::MiddleLeft, int style = engine::FontBold);

}  // namespace widgets
