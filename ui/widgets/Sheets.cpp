/*
 * Builds a titled sheet from the widget builders: a veil over the screen, a centred panel, and a
 * header with logo and title. The parts are returned for the caller to fill.
 */
#include "ui/widgets/Sheets.h"

#include "engine/gfx/RectTransform.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Builders.h"

namespace widgets {

Sheet OpenSheet(const std::string& name, int sortingOrder, const SheetLook& look, const std::string& title) {
    Sheet s;
    s.root = engine::GameObject::Create(name);
    // The sheet outlives scene changes, so it stays until it is explicitly destroyed.
    engine::DontDestroyOnLoad(s.root);
    AddScreenCanvas(s.root, sortingOrder);
    engine::GameObject* veil = Stretch("Veil", s.root);
    // Catches taps beside the panel, keeping them from what lies below.
    AddImage(veil, look.veilSprite, {.color = look.veilColor, .raycastTarget = true});
    s.panel = Node("Panel", s.root, {0.5f, 0.5f}, {0, 0}, look.size);
    AddImage(s.panel, look.panelSprite, {.sliced = true, .raycastTarget = true});
    // With a header of 120 the centre lies 64 below the panel's top, leaving a margin of 4.
    s.header = Node("Header", s.panel, {0, 1}, {1, 1}, {0, -look.header / 2 - 4}, {-8, look.header});
    AddImage(s.header, look.headerSprite, {.sliced = true});
    AddImage(Node("Logo", s.header, {0, 0.5f}, {100, 0}, {look.logo, look.logo}), look.logoSprite,
             {.preserveAspect = true});
    SheetLabel(Node("Title", s.header, {0, 0}, {1, 1}, {95, 0}, {-250, -40}), title, look.titleSize, {1, 1, 1, 1});
    return s;
}

std::string TextOrKey(const std::string& key) {
    std::string t = Localization::TranslateNoError(key);
    return t.empty() ? key : t;
}

engine::Label* SheetLabel(engine::GameObject* go, const std::string& text, int size, engine::Color color,
                          engine::TextAnchor align, int style) {
    // Integer arithmetic: size 44 may shrink to 29.
    return AddLabel(go, text, {.size = size, .align = align, .minSize = size * 2 / 3, .style = style}, color);
}

}  // namespace widgets
