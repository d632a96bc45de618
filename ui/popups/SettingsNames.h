#pragma once
// Name rules the editing tools keep the pop-up and toast settings by.

#include <string>
#include <utility>
#include <vector>

namespace SettingsNames {

// s without its trailing run of decimal digits.
inline std::string RemoveNumbers(const std::string& s) {
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] >= '0' && s[end - 1] <= '9') --end;
    return s.substr(0, end);
}

// Entries named "Default" that are not flagged default become "CannotBeDefault"; then every
// later duplicate of an alias gets 1, 2, ... appended, in order.
inline void CheckDoubleNames(std::vector<std::pair<std::string*, bool>> entries) {
    for (auto& [alias, isDefault] : entries)
        if (*alias == "Default" && !isDefault) *alias = "CannotBeDefault";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        int n = 0;
        const std::string base = *entries[i].first;
        for (std::size_t k = i + 1; k < entries.size(); ++k)
            if (*entries[k].first == base) *entries[k].first = base + std::to_string(++n);
    }
}

// newName + the count of other entries whose alias without trailing digits equals newName's,
// when there is any (the entry at index is not counted when index > 0).
inline std::string CheckPrefabName(const std::vector<std::string>& aliases, int index,
                                   const std::string& newName) {
    const std::string base = RemoveNumbers(newName);
    int count = 0;
    for (int i = 0; i < static_cast<int>(aliases.size()); ++i) {
        if (index > 0 && i == index) continue;
        if (RemoveNumbers(aliases[i]) == base) ++count;
    }
    return count > 0 ? newName + std::to_string(count) : newName;
}

}  // namespace SettingsNames
