#include "app/ExperienceWiring.h"

#include "gameflow/currency/CurrencyUI.h"
#include "menus/VelmorCommands.h"
#include "progression/experience/ExperienceSystem.h"

void WireExperience() {
    // A fresh run (RunGame may run more than once in one process): no listener or flag of the
    // last one.
    ExperienceSystem::Shutdown();
    ExperienceServices::UpdateAllCurrencies = [] { CurrencyUI::UpdateAllCurrencies(); };
    MenuServices::Get().NewLevel = [] { return ExperienceSystem::NewLevel(); };
    RegisterExperienceModules();
}
