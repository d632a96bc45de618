#pragma once
// A text that is either a plain value or a localization key in angle brackets.
//
//   LocalizableString name("<ARENA_1>", true);
//   label->SetText(name.GetString());      // the key's translation, or the value itself

#include <string>
#include <utility>

#include "ui/localization/Localization.h"

struct LocalizableString {
    std::string value;
    bool translatable = true;

    LocalizableString() = default;
    LocalizableString(std::string text, bool translate = true)
        : value(std::move(text)), translatable(translate) {}

    // The translation when translatable and the key exists; otherwise the value.
    std::string GetString() const {
        if (translatable && value.size() > 2 && value.front() == '<' && value.back() == '>' &&
            Localization::HasInstance() && Localization::KeyExists(value))
            return Localization::Translate(value);
        return value;
    }
    operator std::string() const { return GetString(); }
};
