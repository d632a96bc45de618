#pragma once

// Makes the shared localization a table parsed from CSV text with `selected` chosen, as if
// the module had loaded it; `announce` also raises AfterInitialize, as the module does then.
#include <memory>
#include <string>

#include "ui/localization/Localization.h"
#include "ui/localization/LocalizationTables.h"

inline void InstallTable(const std::string& csv, Language selected, bool announce) {
    auto l = std::make_unique<Localization>();
    ParsedTable t = LoadCSVLoader::Parse(csv);
    l->dict = t.dict;
    l->AvalaibleLanguages = t.languages;
    l->_myPrefs.emplace();
    l->_myPrefs->selectedLanguage = selected;
    Localization::local(std::move(l));
    Localization::Initilized = true;
    if (announce) Localization::AfterInitialize.Invoke();
}
