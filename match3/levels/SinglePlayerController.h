#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "match3/levels/SingleLevel.h"

// The single-player level list, sorted by page then position.
class SinglePlayerController {
  public:
    // Rebuilds AllLevels from the "LEVELS" text (levels separated by "|").
    // Every piece, an empty one included, is one level (an empty piece, and so
    // an empty text, gives the default level). A malformed level stops the
    // load: AllLevels keeps what it held and the error, naming the level and
    // the component, is logged and returned.
    static std::vector<std::string> InitializeAllLevels(std::string_view levelsText);

    // The first level at (page, position); Default() when there is none. The
    // goals are the caller's own copy, so counting them down never changes the list.
    static SingleLevel GetLevel(int page, int position);

    // The level after the last completed one (page, position); once every level
    // is completed a random one (drawn with `randomIndex(count)`, by default from
    // the general-purpose generator); Default() for an empty list.
    static SingleLevel GetNext(int lastPage, int lastPosition,
                               const std::function<int(int)>& randomIndex);
    static SingleLevel GetNext(int lastPage, int lastPosition);

    static std::vector<SingleLevel> AllLevels;
};
