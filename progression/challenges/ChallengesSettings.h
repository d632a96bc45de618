#pragma once

// The challenges' settings asset (resource "ChallengesSettings", resources/Challenges/): per
// challenge id a title image, a point-token ("bone") image, a trophy image (sprite names of the
// sprite library) and a tint, each with a default for an empty id or an id not listed. The
// trophy list's keys, in the file's order, are every challenge id the game knows.
//
//   {
//     "defaultTitleImage": "Challenge_Title_Default",
//     "TitleImagesDictionary": {"_keys": ["CHEESE_RUN"], "_values": ["Challenge_Title_CHEESE_RUN"]},
//     "defaultLightbackColor": "#FFE9A8FF",
//     "LigbackColorsDictionary": {"_keys": ["CHEESE_RUN"], "_values": ["#FFD35C"]},
//     ...
//   }
//
//   ChallengesSettings s;
//   std::string error;
//   if (!ChallengesSettings::Read(json, s, &error)) { /* not a settings asset */ }

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/config/RemoteConfigModels.h"

class ChallengesSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/MatchGame/Resources";
    static constexpr const char* fileName = "ChallengesSettings";
    static constexpr const char* AssetLocation =
        "Assets/VelmorPlugins/MatchGame/Resources/ChallengesSettings.asset";

    // The images used when there is no settings asset at all.
    static constexpr const char* BUILTIN_TITLE = "Challenge_Title_Default";
    static constexpr const char* BUILTIN_BONE = "Challenge_Bone_Default";
    static constexpr const char* BUILTIN_TROPHY = "Challenge_Trophy_Default";

    template <class V>
    using SerDic = std::vector<std::pair<std::string, V>>;

    std::string defaultTitleImage = BUILTIN_TITLE;
    SerDic<std::string> TitleImagesDictionary;
    std::string defaultBoneImage = BUILTIN_BONE;
    SerDic<std::string> BoneImagesDictionary;
    std::string defaultTrophyImage = BUILTIN_TROPHY;
    SerDic<std::string> TrophyImagesDictionary;
    ChallengeColor defaultLightbackColor;
    SerDic<ChallengeColor> LigbackColorsDictionary;

    std::string GetTitleImage(const std::string& id) const;
    std::string GetBoneImage(const std::string& id) const;
    std::string GetTrophyImage(const std::string& id) const;
    ChallengeColor GetLightbackColor(const std::string& id) const;
    // The trophy list's keys, in order, each once.
    std::vector<std::string> GetAllChallengesIDs() const;

    // Reads the asset. Not an object: false (and `error`). A field that is missing keeps its
    // default; a malformed dictionary or colour is left out with a line in `warnings`.
    static bool Read(const nlohmann::ordered_json& json, ChallengesSettings& out,
                     std::string* error = nullptr, std::vector<std::string>* warnings = nullptr);
};

// "#RRGGBB" or "#RRGGBBAA" (the leading '#' optional).
std::optional<ChallengeColor> ParseChallengeColor(const std::string& text);
