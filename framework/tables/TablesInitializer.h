#pragma once

// Registers module "ScriptableBBDD" (symbol "VM_SBD", required): it loads the
// tables asset "BBDD/BBDD" and hands it to BBDDManager.
void RegisterTablesModules();
