/*
 * Turns UTF-8 text with optional inline tags into positioned characters and draws them into an SDL
 * surface. ParseRichText cuts the text into styled runs, LayoutAtSize measures, wraps and aligns
 * them, and LayoutText repeats that at several sizes when best fit is on. RenderText needs just
 * the finished layout and looks its fonts up again at the scaled pixel size. Both stages share one
 * FontLibrary, which owns the opened fonts and glyph surfaces and guards those caches with a
 * mutex. Its pointers last until Clear.
 */
#include "engine/gfx/Text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/gfx/Texture.h"
#include "engine/gfx/Utf8.h"

namespace engine {

namespace {
const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu";
}

// One shared instance, built on the first call, so the font settings are read at that moment.
FontLibrary& FontLibrary::Get() {
    static FontLibrary lib;
    return lib;
}

FontLibrary::FontLibrary() {
    if (!TTF_WasInit()) TTF_Init();
    dir_ = kSystemFontDir;
    // Registered before LoadSettings, so an entry of the same name in the settings file replaces
    // it.
    files_["DejaVuSans"] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                            "DejaVuSans-BoldOblique.ttf"};
    LoadSettings();
}

FontLibrary::~FontLibrary() {
    // Fonts must be closed while SDL_ttf is still running, hence before TTF_Quit.
    Clear();
    TTF_Quit();
}

void FontLibrary::LoadSettings() {
    std::ifstream in(std::filesystem::path(GAME_RESOURCES_DIR) / "Fonts" / "Fonts.json");
    if (!in) return;
    // With exceptions off, malformed JSON gives a discarded value, which the is_object test below
    // turns away; the built-in defaults then stay in force.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) return;
    // There is one folder for all relative file names, so changing it moves the built-in entry
    // too.
    if (j.contains("directory") && j["directory"].is_string())
        dir_ = j["directory"].get<std::string>();
    if (j.contains("default") && j["default"].is_string())
        default_ = j["default"].get<std::string>();
    if (j.contains("fonts") && j["fonts"].is_object()) {
        for (auto& [name, f] : j["fonts"].items()) {
            Files files;
            files.regular = f.value("regular", "");
            // A missing style falls back to a file already chosen: with just regular and bold
            // given, italic becomes regular and boldItalic becomes bold.
            files.bold = f.value("bold", files.regular);
            files.italic = f.value("italic", files.regular);
            files.boldItalic = f.value("boldItalic", files.bold);
            files_[name] = files;
        }
    }
}

// Picks a file in two steps: the name, or the default when the name is empty or unknown, then the
// style. The path is empty when the default has no entry either. Takes no lock, as Font calls it
// while holding the mutex.
std::filesystem::path FontLibrary::Resolve(const std::string& name, int style) const {
    auto it = files_.find(name.empty() ? default_ : name);
    if (it == files_.end()) it = files_.find(default_);
    if (it == files_.end()) return {};
    const Files& f = it->second;
    const std::string& file = style == FontBoldItalic ? f.boldItalic
                              : style == FontBold     ? f.bold
                              : style == FontItalic   ? f.italic
                                                      : f.regular;
    std::filesystem::path p(file);
    return p.is_absolute() ? p : dir_ / p;
}

TTF_Font* FontLibrary::Font(const std::string& name, int size, int style, int outline) {
    size = std::clamp(size, 1, 1000);
    // Keeps the two style bits, so the cache key and Resolve see just the four FontStyle values.
    style &= 3;
    outline = std::clamp(outline, 0, 64);
    std::lock_guard lock(mutex_);
    // The key holds the name as requested, so a fallback font is stored under the name that asked
    // for it.
    auto key = std::make_tuple(name, size, style, outline);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(Resolve(name, style).string().c_str(), size);
    // Resolve already replaces unknown names; this second try covers a known name whose own file
    // does not open.
    if (!font && name != default_) {
        font = TTF_OpenFont(Resolve(default_, style).string().c_str(), size);
    }
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    if (font && outline > 0) TTF_SetFontOutline(font, outline);
    // A failure is cached as null as well, so a missing font is not looked for on disk again until
    // Clear.
    open_[key] = font;
    return font;
}

// Renders a glyph once and keeps it. The cache owns the surface and hands the same one to each
// caller, so colour and alpha modulation left by one draw are still there at the next and must be
// set before blitting.
SDL_Surface* FontLibrary::Glyph(TTF_Font* font, char32_t cp) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(font, cp);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second.get();
    SurfacePtr s;
    // Control characters, spaces and glyphs the font lacks skip rendering and are cached as null.
    // A null font ends the same way.
    if (font && cp > 32 && cp != 0xA0 && TTF_GlyphIsProvided32(font, cp)) {
        // White, because SDL's colour modulation multiplies: white times the text colour gives
        // exactly that colour, so one surface serves all colours.
        s.reset(TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(cp),
                                          SDL_Color{255, 255, 255, 255}));
        if (s) s = ConvertToRGBA(s.get());
        if (s) SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    }
    // Taken before the move below, which leaves s empty.
    SDL_Surface* raw = s.get();
    glyphs_[key] = std::move(s);
    return raw;
}

void FontLibrary::Clear() {
    std::lock_guard lock(mutex_);
    // Glyphs go first because their keys are font pointers: a font opened later could get the
    // address of a closed one and would then match stale glyphs. Pointers obtained earlier from
    // Font or Glyph are dead after this call.
    glyphs_.clear();
    for (auto& [k, f] : open_)
        if (f) TTF_CloseFont(f);
    open_.clear();
}

// The bare advance without kerning; 0 when no font opens or the metrics call fails.
float GlyphAdvance(char32_t cp, const std::string& font, int size, int style) {
    TTF_Font* f = FontLibrary::Get().Font(font, size, style);
    if (!f) return 0;
    int adv = 0;
    if (TTF_GlyphMetrics32(f, static_cast<Uint32>(cp), nullptr, nullptr, nullptr, nullptr, &adv) !=
        0)
        return 0;
    return static_cast<float>(adv);
}

namespace {

// The name of <sprite name="coins"> (also name=coins or name='coins'), from what follows
// "sprite "; empty when the attribute is malformed or the name is not a plain sprite name.
std::string InlineSpriteName(std::string_view attr) {
    while (!attr.empty() && attr.front() == ' ') attr.remove_prefix(1);
    while (!attr.empty() && attr.back() == ' ') attr.remove_suffix(1);
    if (attr.rfind("name=", 0) != 0) return {};
    attr.remove_prefix(5);
    if (!attr.empty() && (attr.front() == '"' || attr.front() == '\'')) {
        // The size test matters for a lone quote, which is its own first and last character and
        // would pass the comparison.
        if (attr.size() < 2 || attr.back() != attr.front()) return {};
        attr = attr.substr(1, attr.size() - 2);
    }
    if (attr.empty() || attr.size() > 64) return {};
    for (char c : attr) {
        // Only ASCII letters, digits, underscore and hyphen pass, so a name cannot hold slashes,
        // dots or spaces.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-';
        if (!plain) return {};
    }
    return std::string(attr);
}

}  // namespace

// Scans for tags while keeping a stack of sizes and one of colours; the tops style the text being
// emitted. "Hi <color=#FF0000>there</color>" gives "Hi " in the base colour and "there" in red.
// Closing tags pop their own stack only, so size and colour tags may overlap without nesting
// properly.
std::vector<TextRun> ParseRichText(std::string_view utf8, int baseSize, const Color& baseColor,
                                   bool richText) {
    std::vector<TextRun> runs;
    std::vector<int> sizes{baseSize};
    std::vector<Color> colors{baseColor};
    auto emit = [&](std::u32string_view s) {
        if (s.empty()) return;
        // Text of the same style joins the previous run, but never a sprite run, whose text must
        // stay a single character.
        if (!runs.empty() && runs.back().sprite.empty() && runs.back().size == sizes.back() &&
            runs.back().color == colors.back()) {
            runs.back().text += s;
        } else {
            runs.push_back({std::u32string(s), sizes.back(), colors.back(), {}});
        }
    };
    std::u32string text = DecodeUtf8(utf8);
    if (!richText) {
        emit(text);
        return runs;
    }
    // i is the scan position and plain the start of text not yet emitted; between them lies
    // ordinary text, including tags that were not recognised.
    std::size_t i = 0, plain = 0;
    while (i < text.size()) {
        if (text[i] != U'<') {
            ++i;
            continue;
        }
        std::size_t close = text.find(U'>', i);
        // Without a closing bracket no further tag is possible, so the rest goes out as plain text
        // after the loop.
        if (close == std::u32string::npos) break;
        std::string tag = EncodeUtf8(std::u32string_view(text).substr(i + 1, close - i - 1));
        bool known = true;
        if (tag.rfind("size=", 0) == 0) {
            std::string v = tag.substr(5);
            bool percent = !v.empty() && v.back() == '%';
            if (percent) v.pop_back();
            char* end = nullptr;
            double n = std::strtod(v.c_str(), &end);
            // Rejects trailing characters as in "12px", and zero, negative and infinite sizes.
            // Writing !(n > 0) also catches NaN.
            if (v.empty() || end != v.c_str() + v.size() || !(n > 0) || !std::isfinite(n)) {
                known = false;
            } else {
                // The text before the tag is emitted before the push, so it keeps the old size.
                emit(std::u32string_view(text).substr(plain, i - plain));
                // Clamped before the conversion: tags can come from player-entered text.
                constexpr double kMaxTagSize = 1024;
                // Percentages apply to the innermost open size: with base 40, a 50% tag gives 20
                // and another inside it gives 10.
                double want = percent ? sizes.back() * n / 100.0 : n;
                sizes.push_back(static_cast<int>(std::lround(std::clamp(want, 1.0, kMaxTagSize))));
            }
        } else if (tag.rfind("color=", 0) == 0) {
            auto c = ColorFromHex(tag.substr(6));
            if (!c) {
                known = false;
            } else {
                emit(std::u32string_view(text).substr(plain, i - plain));
                colors.push_back(*c);
            }
        } else if (tag.rfind("sprite ", 0) == 0) {
            std::string name = InlineSpriteName(tag.substr(7));
            if (name.empty()) {
                known = false;
            } else {
                emit(std::u32string_view(text).substr(plain, i - plain));
                runs.push_back({std::u32string(1, kInlineSpriteChar), sizes.back(), colors.back(),
                                std::move(name)});
            }
        } else if (tag == "/size") {
            emit(std::u32string_view(text).substr(plain, i - plain));
            // The base size stays at the bottom, so a stray closing tag is swallowed without
            // effect and sizes.back() is valid at all times.
            if (sizes.size() > 1) sizes.pop_back();
        } else if (tag == "/color") {
            emit(std::u32string_view(text).substr(plain, i - plain));
            if (colors.size() > 1) colors.pop_back();
        } else {
            known = false;
        }
        if (known) {
            i = close + 1;
            plain = i;
        } else {
            // Steps over the bracket only, not the whole unknown tag, so a real tag inside is
            // still found: in "a<b<size=20>" the first bracket stays as text and the size tag
            // works.
            ++i;
        }
    }
    emit(std::u32string_view(text).substr(plain));
    return runs;
}

namespace {

// Font handle and vertical metrics for one pixel size. The font may be null; both metrics then
// equal the size, so lines still get a height.
struct Metrics {
    TTF_Font* font;
    float lineSkip;
    float ascent;
};

// An inline sprite stands one text size high, its width from the sprite's own proportions, with
// a small gap on either side; it sits centred on the middle of the digits.
constexpr float kSpriteGap = 0.08f;
constexpr float kSpriteMiddle = 0.36f;  // above the baseline, in text sizes

// The sprite's width at a height; 0 when the library has no such sprite.
float InlineSpriteWidth(const std::string& name, float height) {
    if (!SpriteLibrary::Get().Exists(name)) return 0;
    Vector2 size = SpriteLibrary::Get().DefaultSize(name);
    if (!(size.x > 0) || !(size.y > 0)) return 0;
    // Keeps the proportions: a 30 by 20 sprite at height 40 becomes 60 wide.
    return height * size.x / size.y;
}

// Lays the runs out as if the font size were baseSize: measures characters, breaks lines, stacks
// them, then shifts them for alignment. Run sizes were parsed against ts.fontSize, so they shrink
// or grow in proportion: with fontSize 40 and baseSize 20, a run of size 30 is set at 15.
TextLayout LayoutAtSize(const std::vector<TextRun>& runs, const TextSettings& ts, int baseSize,
                        float width, float height) {
    TextLayout out;
    out.fontSizeUsed = baseSize;
    out.font = ts.font;
    out.fontStyle = ts.fontStyle;
    out.outlineWidth =
        ts.fontSize > 0 ? ts.outlineWidth * static_cast<float>(baseSize) / ts.fontSize : 0;
    out.outlineColor = ts.outlineColor;
    FontLibrary& lib = FontLibrary::Get();
    const bool wrap = ts.horizontalOverflow == HorizontalWrapMode::Wrap && width > 0;
    const float scale = ts.fontSize > 0 ? static_cast<float>(baseSize) / ts.fontSize : 1.0f;
    std::map<int, Metrics> metrics;
    // Looks each size up once per layout. The returned references stay valid as sizes are added,
    // because std::map does not move its elements.
    auto metricsFor = [&](int size) -> const Metrics& {
        auto it = metrics.find(size);
        if (it != metrics.end()) return it->second;
        TTF_Font* f = lib.Font(ts.font, size, ts.fontStyle);
        Metrics m{f, f ? static_cast<float>(TTF_FontLineSkip(f)) : static_cast<float>(size),
                  f ? static_cast<float>(TTF_FontAscent(f)) : static_cast<float>(size)};
        return metrics.emplace(size, m).first->second;
    };

    // Characters with their advances, before line breaking.
    std::vector<CharInfo>& chars = out.characters;
    for (const TextRun& run : runs) {
        int size = std::max(1, static_cast<int>(std::lround(run.size * scale)));
        const Metrics& m = metricsFor(size);
        char32_t prev = 0;
        for (char32_t cp : run.text) {
            CharInfo ci;
            ci.character = cp;
            ci.size = size;
            ci.color = run.color;
            if (!run.sprite.empty()) {
                ci.sprite = run.sprite;
                const float w = InlineSpriteWidth(run.sprite, static_cast<float>(size));
                // Includes a gap on both sides: at size 50 a sprite 25 wide advances 25 + 2 * 4 =
                // 33. An unknown sprite keeps its character, so indexes hold, but takes no room.
                ci.advance = w > 0 ? w + 2 * kSpriteGap * size : 0;
                ci.visible = w > 0;
                chars.push_back(ci);
                prev = 0;
                continue;
            }
            int adv = 0;
            if (cp != U'\n' && m.font &&
                TTF_GlyphMetrics32(m.font, static_cast<Uint32>(cp), nullptr, nullptr, nullptr,
                                   nullptr, &adv) == 0) {
                ci.advance = static_cast<float>(adv);
                if (prev)
                    ci.advance += static_cast<float>(TTF_GetFontKerningSizeGlyphs32(
                        m.font, static_cast<Uint32>(prev), static_cast<Uint32>(cp)));
            }
            // Blanks are not drawn but keep their advance. The no-break space counts as blank
            // here, yet not as a break point below.
            ci.visible = cp != U'\n' && cp != U' ' && cp != U'\t' && cp != 0xA0;
            chars.push_back(ci);
            prev = cp == U'\n' ? 0 : cp;
        }
    }

    // Line breaking.
    std::vector<int> lineStarts{0};
    {
        float x = 0;
        int lastSpace = -1;
        int start = 0;
        for (int i = 0; i < static_cast<int>(chars.size()); ++i) {
            CharInfo& c = chars[i];
            if (c.character == U'\n') {
                // The line break belongs to the line it ends, so a trailing one opens an extra
                // empty line.
                lineStarts.push_back(i + 1);
                start = i + 1;
                x = 0;
                lastSpace = -1;
                continue;
            }
            bool space = c.character == U' ' || c.character == U'\t';
            // Spaces never cause a break and may hang past the edge. The i > start test leaves at
            // least one character on a line, even when that character alone is wider than the box.
            if (wrap && !space && x + c.advance > width && i > start) {
                // Breaks after the last space, or in the middle of the word when the line has
                // none. At width 100 with 20 per character, "ab cde" overflows at e (120) and
                // breaks before c; x restarts at 40 for the c and d carried over.
                int breakAt = lastSpace >= start ? lastSpace + 1 : i;
                lineStarts.push_back(breakAt);
                start = breakAt;
                lastSpace = -1;
                x = 0;
                for (int k = breakAt; k < i; ++k) x += chars[k].advance;
            }
            if (space) lastSpace = i;
            x += c.advance;
        }
    }

    // Line geometry.
    const int baseLineSize = std::max(1, baseSize);
    float y = 0;
    for (std::size_t l = 0; l < lineStarts.size(); ++l) {
        LineInfo line;
        line.startCharIdx = lineStarts[l];
        int end = l + 1 < lineStarts.size() ? lineStarts[l + 1] : static_cast<int>(chars.size());
        line.charCount = end - line.startCharIdx;
        float skip = 0, ascent = 0, x = 0, visibleWidth = 0;
        for (int i = line.startCharIdx; i < end; ++i) {
            const Metrics& m = metricsFor(chars[i].size);
            skip = std::max(skip, m.lineSkip);
            ascent = std::max(ascent, m.ascent);
            chars[i].x = x;
            chars[i].line = static_cast<int>(l);
            x += chars[i].advance;
            bool blank = chars[i].character == U' ' || chars[i].character == U'\t' ||
                         chars[i].character == U'\n';
            // Trailing blanks stay out of the width, so they do not push centred or right-aligned
            // text aside; blanks between words count.
            if (!blank) visibleWidth = x;
        }
        // A line without characters, from empty text or after a final line break, takes the height
        // of the base size.
        if (skip == 0) {
            const Metrics& m = metricsFor(baseLineSize);
            skip = m.lineSkip;
            ascent = m.ascent;
        }
        line.top = y;
        line.height = skip * ts.lineSpacing;
        line.ascent = ascent;
        line.width = visibleWidth;
        y += line.height;
        out.preferredWidth = std::max(out.preferredWidth, visibleWidth);
        out.lines.push_back(line);
    }
    // The last line needs only its own glyph height, not the gap after it.
    out.preferredHeight = y;

    // Alignment.
    int h = static_cast<int>(ts.alignment) % 3;
    // TextAnchor runs row by row, three to a row: MiddleRight is 5, so h = 5 % 3 = 2 (right) and v
    // = 5 / 3 = 1 (middle).
    int v = static_cast<int>(ts.alignment) / 3;
    float offY = v == 0   ? 0
                 : v == 1 ? (height - out.preferredHeight) / 2
                          : height - out.preferredHeight;
    for (LineInfo& line : out.lines) {
        float offX = h == 0 ? 0 : h == 1 ? (width - line.width) / 2 : width - line.width;
        line.top += offY;
        // Measured from the top of the text block, so lines are dropped from the end whatever the
        // alignment. In a box 100 high with lines of 40, the third ends at 120 and is hidden. The
        // first line always stays, and hidden characters keep their positions.
        bool cut = ts.verticalOverflow == VerticalWrapMode::Truncate &&
                   line.top - offY + line.height > height + 0.5f && &line != &out.lines.front();
        for (int i = line.startCharIdx; i < line.startCharIdx + line.charCount; ++i) {
            chars[i].x += offX;
            chars[i].baseline = line.top + line.ascent;
            if (cut) chars[i].visible = false;
        }
    }
    return out;
}

// Half a pixel of tolerance absorbs rounding: in a box 100 high, 100.4 fits and 100.6 does not.
bool Fits(const TextLayout& l, const TextSettings& ts, float width, float height) {
    if (l.preferredHeight > height + 0.5f) return false;
    if (ts.horizontalOverflow == HorizontalWrapMode::Overflow && l.preferredWidth > width + 0.5f)
        return false;
    // A single word wider than the box also overflows when wrapping.
    return l.preferredWidth <= width + 0.5f;
}

}  // namespace

// Without best fit this is one layout at fontSize. With it, a binary search tries sizes, on the
// premise that if one size fails, larger ones fail too.
TextLayout LayoutText(std::string_view utf8, const TextSettings& ts, float width, float height) {
    // Tags first: upper-casing must not touch them.
    std::vector<TextRun> runs = ParseRichText(utf8, ts.fontSize, ts.color, ts.supportRichText);
    if (ts.upperCase)
        for (TextRun& run : runs)
            for (char32_t& c : run.text) c = ToUpper(c);
    if (!ts.resizeTextForBestFit) return LayoutAtSize(runs, ts, ts.fontSize, width, height);
    // The smaller of the two limits is the floor, so swapped limits such as 50 and 40 give the
    // single size 40 rather than an empty range.
    int lo = std::max(1, std::min(ts.resizeTextMinSize, ts.resizeTextMaxSize));
    int hi = std::max(lo, ts.resizeTextMaxSize);
    // Largest size in [lo, hi] that fits; lo when none does.
    TextLayout best = LayoutAtSize(runs, ts, lo, width, height);
    while (lo < hi) {
        // Rounds up so that the range always shrinks: for 39 and 40 it tries 40, while rounding
        // down would give 39 and could repeat forever. From 10 to 40 the first try is 25, and 33
        // follows if that fits.
        int mid = (lo + hi + 1) / 2;
        TextLayout l = LayoutAtSize(runs, ts, mid, width, height);
        if (Fits(l, ts, width, height)) {
            lo = mid;
            best = std::move(l);
        } else {
            hi = mid - 1;
        }
    }
    if (best.fontSizeUsed != lo) best = LayoutAtSize(runs, ts, lo, width, height);
    return best;
}

namespace {

// Draws an inline sprite in its own colours (only the text's alpha applies).
void DrawInlineSprite(SDL_Surface* out, const CharInfo& c, float scale) {
    const float size = c.size * scale;
    const float gap = kSpriteGap * size;
    // Recovers the sprite's width by taking off the gaps LayoutAtSize added: at size 50, an
    // advance of 33 gives 25 again.
    const int w = static_cast<int>(std::lround(c.advance * scale - 2 * gap));
    const int h = static_cast<int>(std::lround(size));
    if (w <= 0 || h <= 0) return;
    SpritePtr sprite = SpriteLibrary::Get().Load(c.sprite, w, h);
    if (!sprite || !sprite->texture || !sprite->texture->surface()) return;
    SDL_Surface* src = sprite->texture->surface();
    SDL_Rect from = sprite->rect;
    SDL_Rect dst{static_cast<int>(std::lround(c.x * scale + gap)),
                 static_cast<int>(std::lround(c.baseline * scale - kSpriteMiddle * size - h / 2.0f)),
                 w, h};
    // The surface belongs to the sprite's texture, so its alpha and blend mode are saved here and
    // put back after the blit, keeping this text's alpha out of later uses.
    Uint8 alpha = 255;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceAlphaMod(src, &alpha);
    SDL_GetSurfaceBlendMode(src, &mode);
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(src, ToByte(c.color.a));
    // SDL_BlitSurface does not resize, so it serves only when the loaded region already has the
    // wanted size.
    if (from.w == w && from.h == h)
        SDL_BlitSurface(src, &from, out, &dst);
    else
        SDL_BlitScaled(src, &from, out, &dst);
    SDL_SetSurfaceAlphaMod(src, alpha);
    SDL_SetSurfaceBlendMode(src, mode);
}

}  // namespace

// Draws in two passes, all outlines and then all glyphs, so that no outline covers a neighbouring
// letter. Returns null when the surface cannot be created.
SurfacePtr RenderText(const TextLayout& layout, int width, int height, float scale) {
    SurfacePtr out = CreateSurface(width, height);
    if (!out) return out;
    SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
    FontLibrary& lib = FontLibrary::Get();
    const int outline = static_cast<int>(std::lround(layout.outlineWidth * scale));
    if (outline > 0) {
        // The outline pass first, under the glyphs.
        for (const CharInfo& c : layout.characters) {
            if (!c.visible || !c.sprite.empty()) continue;
            // Fonts are opened at the final pixel size instead of stretching glyphs: size 20 at
            // scale 2 uses a 40-pixel font.
            int px = std::max(1, static_cast<int>(std::lround(c.size * scale)));
            TTF_Font* f = lib.Font(layout.font, px, layout.fontStyle);
            TTF_Font* fo = lib.Font(layout.font, px, layout.fontStyle, outline);
            SDL_Surface* g = lib.Glyph(fo, c.character);
            if (!g || !f) continue;
            SDL_SetSurfaceColorMod(g, ToByte(layout.outlineColor.r), ToByte(layout.outlineColor.g),
                                   ToByte(layout.outlineColor.b));
            // The outline fades with its text: 0.5 for both alphas gives 0.25.
            SDL_SetSurfaceAlphaMod(g, ToByte(layout.outlineColor.a * c.color.a));
            // The outlined glyph extends past the plain one by the outline width, so it starts
            // that much further left and up. The ascent comes from the plain font, as in the
            // second pass, to keep both aligned.
            SDL_Rect dst{
                static_cast<int>(std::lround(c.x * scale)) - outline,
                static_cast<int>(std::lround(c.baseline * scale)) - TTF_FontAscent(f) - outline,
                g->w, g->h};
            SDL_BlitSurface(g, nullptr, out.get(), &dst);
        }
    }
    for (const CharInfo& c : layout.characters) {
        if (!c.visible) continue;
        if (!c.sprite.empty()) {
            DrawInlineSprite(out.get(), c, scale);
            continue;
        }
        int px = std::max(1, static_cast<int>(std::lround(c.size * scale)));
        TTF_Font* f = lib.Font(layout.font, px, layout.fontStyle);
        SDL_Surface* g = lib.Glyph(f, c.character);
        if (!g) continue;
        // Set for each character, since the cached surface may still carry the outline colour or
        // that of another run.
        SDL_SetSurfaceColorMod(g, ToByte(c.color.r), ToByte(c.color.g), ToByte(c.color.b));
        SDL_SetSurfaceAlphaMod(g, ToByte(c.color.a));
        // The glyph surface's top edge is the font's ascent above the baseline, so that is
        // subtracted to place it.
        SDL_Rect dst{static_cast<int>(std::lround(c.x * scale)),
                     static_cast<int>(std::lround(c.baseline * scale)) - TTF_FontAscent(f), g->w,
                     g->h};
        SDL_BlitSurface(g, nullptr, out.get(), &dst);
    }
    return out;
}

}  // namespace engine
