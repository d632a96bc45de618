#pragma once
// Text layout and rendering on SDL_ttf.
//
//   engine::TextSettings ts;  ts.fontSize = 40;  ts.alignment = engine::TextAnchor::MiddleCenter;
//   engine::TextLayout lay = engine::LayoutText("Hi <color=#FF0000>there</color>", ts, 300, 100);
//   engine::SurfacePtr img = engine::RenderText(lay, 300, 100);
// Tags: <size=N> or <size=N%> ... </size>, <color=#RRGGBB[AA]> ... </color>, and
// <sprite name="coins">: the sprite of that name from the sprite library, inline, one
// character (U+FFFC) of the text's size high and as wide as the sprite's proportions ask.
// Coordinates are in the layout rectangle, origin top-left, y down. Character
// indexes count the characters of the text without its rich-text tags; line
// breaks are characters too.

#include <SDL2/SDL_ttf.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/gfx/Color.h"
#include "engine/gfx/Surface.h"

namespace engine {

enum FontStyle : int { FontNormal = 0, FontBold = 1, FontItalic = 2, FontBoldItalic = 3 };

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Fonts by name. The names, files and folder come from "Fonts/Fonts.json" under
// the resources folder; DejaVu Sans from the system folder is the fallback.
class FontLibrary {
  public:
    static FontLibrary& Get();
    // The font at a pixel size (clamped to [1, 1000]), with an outline of that many
    // pixels when asked; null when no file loads.
    TTF_Font* Font(const std::string& name, int size, int style, int outline = 0);
    std::filesystem::path Resolve(const std::string& name, int style) const;
    const std::string& DefaultFont() const { return default_; }
    // Glyph surface in white, cached per font and code point (null for blanks).
    SDL_Surface* Glyph(TTF_Font* font, char32_t cp);
    void Clear();

  private:
    FontLibrary();
    ~FontLibrary();
    void LoadSettings();

    struct Files {
        std::string regular, bold, italic, boldItalic;
    };
    std::filesystem::path dir_;
    std::map<std::string, Files> files_;
    std::string default_ = "DejaVuSans";
    std::map<std::tuple<std::string, int, int, int>, TTF_Font*> open_;
    std::map<std::pair<TTF_Font*, char32_t>, SurfacePtr> glyphs_;
    std::mutex mutex_;
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextSettings {
    std::string font;  // empty: the library's default
    int fontSize = 32;
    int fontStyle = FontNormal;
    Color color = kWhite;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    float lineSpacing = 1.0f;
    bool supportRichText = true;
    bool upperCase = false;
    int outlineWidth = 0;  // pixels at fontSize; 0 for none
    Color outlineColor{0, 0, 0, 1};
    bool operator==(const TextSettings&) const = default;
};

struct CharInfo {
    char32_t character = 0;
    float x = 0;         // pen position of the glyph's left edge
    float baseline = 0;  // y of the line's baseline
    float advance = 0;
    int line = 0;
    int size = 0;
    Color color;
    bool visible = true;  // false for line breaks, blanks and truncated lines
    std::string sprite;   // an inline sprite's name (the character is U+FFFC); empty for glyphs
};

struct LineInfo {
    int startCharIdx = 0;
    int charCount = 0;
    float top = 0;
    float height = 0;
    float ascent = 0;
    float width = 0;
};

struct TextLayout {
    std::vector<CharInfo> characters;
    std::vector<LineInfo> lines;
    float preferredWidth = 0;   // widest line
    float preferredHeight = 0;  // all lines
    int fontSizeUsed = 0;
    std::string font;
    int fontStyle = 0;
    float outlineWidth = 0;  // pixels at the layout's sizes
    Color outlineColor{0, 0, 0, 1};
};

// One run of styled text after tag parsing.
struct TextRun {
    std::u32string text;
    int size = 0;
    Color color;
    std::string sprite;  // an inline sprite: text is the one character U+FFFC
};
inline constexpr char32_t kInlineSpriteChar = 0xFFFC;
// Splits rich text into runs; tags it does not know stay as text.
std::vector<TextRun> ParseRichText(std::string_view utf8, int baseSize, const Color& baseColor,
                                   bool richText);

TextLayout LayoutText(std::string_view utf8, const TextSettings& settings, float width,
                      float height);
// Draws the layout into a new transparent surface of the given size; scale maps
// layout units to pixels.
SurfacePtr RenderText(const TextLayout& layout, int width, int height, float scale = 1.0f);
// Advance of one character at a size and style.
float GlyphAdvance(char32_t cp, const std::string& font, int size, int style);

}  // namespace engine
