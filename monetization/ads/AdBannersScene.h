#pragma once

// The developer scene "AdBanners": every banner unit of the settings variant "AdBannersSettings"
// (every size at every position) made, loaded and shown on the house-ad canvas, over a plain
// backdrop. Its dump lists each unit with its size, position and state.
//
//   game --headless --scene AdBanners --dpi 320 --frames 120 --screenshot banners.png

void RegisterAdBannersScene();
