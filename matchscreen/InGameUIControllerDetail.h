#pragma once

// Small view helpers shared by the match screen's translation units
// (InGameUIController*.cpp); private to matchscreen/.

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Texture.h"

namespace ingame_ui_detail {

inline void Show(engine::GameObject* go, bool on) {
    if (go && go->ActiveSelf() != on) go->SetActive(on);
}

inline void SetText(engine::Label* l, const std::string& t) {
    if (l) l->SetText(t);
}

inline engine::SpritePtr SpriteByName(const std::string& name, int w = 0, int h = 0) {
    if (name.empty()) return nullptr;
    return engine::SpriteLibrary::Get().Load(name, w, h);
}

}  // namespace ingame_ui_detail
