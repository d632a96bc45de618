#pragma once
// A text that is either a plain value or a localization key in angle brackets.
//
//   LocalizableString name("<ARENA_1>", true);
//   label->SetText(name.GetString());      // the key's translation, or the value itself
//   LocalizableString s = std::string("<LEVEL>");   // translatable: holds both < and >
//   std::string shown = s;                           // the translation, or the value

#include <string>
#include <utility>

#include "ui/localization/Localization.h"

struct LocalizableString {
    std::string value;
    bool translatable = false;

    LocalizableString() = default;
    LocalizableString(std::string text, bool translate) : value(std::move(text)), translatable(translate) {}
    // Translatable when the text holds both "<" and ">" (anywhere, in any order).
    LocalizableString(std::string text)  // NOLINT: converts like the text it stands for
        : value(std::move(text)),
          translatable(value.find('<') != std::string::npos && value.find('>') != std::string::npos) {}
    LocalizableString(const char* text) : LocalizableString(std::string(text ? text : "")) {}

    // The translation when translatable and the table has the key; otherwise the value. Without
    // a translation service the value is shown (a text never starts the service).
    std::string GetString() const {
        if (translatable && Localization::HasInstance() && Localization::KeyExists(value))
            return Localization::TranslateNoError(value);
        return value;
    }
    operator std::string() const { return GetString(); }
    bool operator==(const std::string& text) const { return value == text; }
    bool operator==(const LocalizableString& o) const {
        return value == o.value && translatable == o.translatable;
    }
};
