#pragma once

// The embedded databases the game's database managers share in this process: one per file
// ("": the one kept in memory only), as the services beside them (the account service, the
// matcher) use them, with no login checked. The managers themselves reach them only through
// their own login (AccessCheckedBackend over EmbeddedAccessControl::ForDatabase(file)).
//
//   auto db = SharedEmbeddedDatabase(manager->set.embeddedFile);   // the same object the
//                                                                  // managers of that file hold

#include <memory>
#include <string>

#include "platform/database/EmbeddedDatabase.h"

// The one database of `file` for the whole process (made on first use): a second writer of
// the file is never opened.
std::shared_ptr<platform::EmbeddedDatabase> SharedEmbeddedDatabase(const std::string& file);
