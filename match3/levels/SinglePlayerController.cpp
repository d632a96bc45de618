/*
 * Turns the level-list text into a sorted, shared list and answers lookups on it.
 * InitializeAllLevels cuts the text at "|", parses the pieces into a local list, sorts that and
 * replaces AllLevels in one move. GetLevel and GetNext then scan the static list and return
 * copies, so a load has to come before them for real levels to be found.
 */
#include "match3/levels/SinglePlayerController.h"

#include <algorithm>
#include <cctype>

#include "framework/FrameworkRandom.h"
#include "framework/Trace.h"

std::vector<SingleLevel> SinglePlayerController::AllLevels;

std::vector<std::string> SinglePlayerController::InitializeAllLevels(std::string_view text) {
    // Every piece, empty ones included, is one level; the first format error
    // stops the load and leaves the held list as it was.
    std::vector<SingleLevel> levels;
    std::size_t start = 0;
    int index = 0;
    while (true) {
        const std::size_t end = text.find('|', start);
        const std::string_view piece =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        ++index;
        std::string why;
        auto level = SingleLevel::Deserialize(piece, &why);
        if (!level) {
            std::string message = "SP: level " + std::to_string(index) + " (\"" +
                                  std::string(piece) + "\"): " + why +
                                  "; the level list was not loaded";
            Trace::LogError(message);
            return {std::move(message)};
        }
        // The piece is a view into the caller's text, so the level takes its own copy, which stays
        // valid after that text is gone.
        level->serialized = std::string(piece);
        levels.push_back(std::move(*level));
        if (end == std::string_view::npos) break;
        // With "1p;1g|" start becomes 6, the length of the text. substr accepts that position and
        // gives an empty view, so a trailing separator adds one more level.
        start = end + 1;
    }
    // Stability keeps levels with equal page and position in text order, and GetLevel then returns
    // the one written first.
    std::stable_sort(levels.begin(), levels.end(), [](const SingleLevel& a, const SingleLevel& b) {
        return a.page != b.page ? a.page < b.page : a.position < b.position;
    });
    AllLevels = std::move(levels);
    return {};
}

SingleLevel SinglePlayerController::GetLevel(int page, int position) {
    for (const SingleLevel& level : AllLevels)
        if (level.page == page && level.position == position) return level;
    return SingleLevel::Default();
}

SingleLevel SinglePlayerController::GetNext(int lastPage, int lastPosition,
                                            const std::function<int(int)>& randomIndex) {
    const SingleLevel last = GetLevel(lastPage, lastPosition);
    for (const SingleLevel& level : AllLevels)
        if (level.position > last.position && level.page >= last.page)
            return GetLevel(level.page, level.position);
    // An empty list has to leave here, before randomIndex could be asked to draw from a count of
    // 0.
    if (AllLevels.empty()) return SingleLevel::Default();
    const int count = static_cast<int>(AllLevels.size());
    int pick = randomIndex ? randomIndex(count) : 0;
    // A missing function or an index outside 0 to count - 1 falls back to the first level.
    if (pick < 0 || pick >= count) pick = 0;
    return AllLevels[static_cast<std::size_t>(pick)];
}

SingleLevel SinglePlayerController::GetNext(int lastPage, int lastPosition) {
    return GetNext(lastPage, lastPosition,
                   [](int count) { return FrameworkRandom::Range(0, count); });
}
