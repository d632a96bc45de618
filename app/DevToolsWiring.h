#pragma once

#include <string>
#include <vector>

// The developer tools as a development build reaches them: the developer menu (F10, the home's
// "Dev" button) with the developer scenes and the way home. Only in a development build
// (GameFlow_Template::DevelopmentBuild(), decided before this runs) are the developer scenes
// registered at all; a release build gets none of it, and `--scene` refuses them.
void WireDevTools();

// The names of the developer scenes, registered or not.
const std::vector<std::string>& DeveloperScenes();
bool IsDeveloperScene(const std::string& scene);
