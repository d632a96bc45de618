/*
 * Reads the size an encoded image claims from its leading bytes, and decodes it only when that
 * size is within a limit. ReadImageHeader picks a parser by signature; each parser walks just far
 * enough to find the dimensions and passes them through Sized, which refuses empty or non-finite
 * ones. DecodeBoundedImage runs that check first, then hands the bytes to the matching decoder and
 * measures the result again. Failures come back as an empty result with a reason in the optional
 * `why` string.
 */
#include "engine/gfx/ImageHeader.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

void Say(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// These readers do no bounds checks; callers must have tested the length. The casts matter because
// char may be signed: bytes 01 2C must give 300, and a byte above 7F must not turn negative.
std::uint32_t Be16(const std::string& b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 8) | static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t Be32(const std::string& b, std::size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }
std::uint32_t Le16(const std::string& b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) | static_cast<unsigned char>(b[at]);
}
std::uint32_t Le24(const std::string& b, std::size_t at) {
    return Le16(b, at) | (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16);
}
std::uint32_t Le32(const std::string& b, std::size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

bool StartsWith(const std::string& b, std::size_t at, std::string_view magic) {
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

std::optional<ImageHeader> Sized(ImageFormat f, double w, double h, std::string* why) {
    // Written as a negated "greater than zero" so that NaN is refused too.
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        Say(why, std::string(ImageFormatName(f)) + " image states no usable size");
        return std::nullopt;
    }
    return ImageHeader{f, w, h};
}

std::optional<ImageHeader> Png(const std::string& b, std::string* why) {
    // Signature, then the first chunk, which must be IHDR: width and height big-endian.
    if (b.size() < 24 || !StartsWith(b, 12, "IHDR")) {
        Say(why, "PNG image without a header chunk");
        return std::nullopt;
    }
    // Eight signature bytes and a four-byte chunk length put the chunk type at 12 and the two
    // sizes at 16 and 20, hence the minimum of 24 bytes.
    return Sized(ImageFormat::Png, Be32(b, 16), Be32(b, 20), why);
}

std::optional<ImageHeader> Jpeg(const std::string& b, std::string* why) {
    // Markers up to the first start-of-frame, which holds the size.
    std::size_t at = 2;
    // Starts past the two-byte start marker. Each round needs four bytes, marker and length, and
    // moves at least one byte on, so the walk ends on any input.
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) break;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // the end or the scan before any frame
        const std::size_t length = Be16(b, at + 2);
        if (length < 2) break;
        // C0 to CF are frame headers except C4, C8 and CC, which carry tables or are reserved.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) break;
            // After marker, length and one precision byte comes the height at 5, then the width at
            // 7.
            return Sized(ImageFormat::Jpeg, Be16(b, at + 7), Be16(b, at + 5), why);
        }
        // The length counts its own two bytes but not the marker: a length of 16 moves on by 18.
        at += 2 + length;
    }
    Say(why, "JPEG image without a frame header");
    return std::nullopt;
}

std::optional<ImageHeader> Gif(const std::string& b, std::string* why) {
    // The logical screen, then blocks up to the first image descriptor; the larger extent counts.
    if (b.size() < 13) {
        Say(why, "GIF image cut short");
        return std::nullopt;
    }
    double w = Le16(b, 6), h = Le16(b, 8);
    const unsigned flags = static_cast<unsigned char>(b[10]);
    std::size_t at = 13;
    // The low three bits give the global colour table's size as 2^(n+1) entries of three bytes: n
    // = 7 means 256 entries, 768 bytes to skip.
    if (flags & 0x80) at += 3u * (2u << (flags & 7));
    while (at < b.size()) {
        const unsigned block = static_cast<unsigned char>(b[at]);
        if (block == 0x2C) {
            if (at + 9 > b.size()) break;
            // A frame may reach past the logical screen: left 50 plus width 80 on a screen 100
            // wide counts as 130.
            w = std::max(w, double(Le16(b, at + 1)) + Le16(b, at + 5));
            h = std::max(h, double(Le16(b, at + 3)) + Le16(b, at + 7));
            return Sized(ImageFormat::Gif, w, h, why);
        }
        if (block != 0x21 || at + 2 > b.size()) break;
        at += 2;  // extension introducer and label, then sub-blocks up to an empty one
        while (at < b.size() && b[at] != 0) at += 1 + static_cast<unsigned char>(b[at]);
        // Steps over the empty sub-block that ends the extension. Running past the end of the data
        // simply ends the outer loop.
        ++at;
    }
    Say(why, "GIF image without an image descriptor");
    return std::nullopt;
}

std::optional<ImageHeader> Bmp(const std::string& b, std::string* why) {
    if (b.size() < 26) {
        Say(why, "BMP image cut short");
        return std::nullopt;
    }
    const std::uint32_t info = Le32(b, 14);
    // The 12-byte info header stores 16-bit sizes; the longer ones store signed 32-bit sizes.
    if (info == 12) return Sized(ImageFormat::Bmp, Le16(b, 18), Le16(b, 20), why);
    const auto w = static_cast<std::int32_t>(Le32(b, 18));
    const auto h = static_cast<std::int32_t>(Le32(b, 22));  // negative: rows top-down
    // Converted to double before the sign is dropped, because the lowest 32-bit integer has no
    // positive counterpart. A negative width is left as it is and refused by Sized.
    return Sized(ImageFormat::Bmp, w, std::fabs(double(h)), why);
}

std::optional<ImageHeader> Webp(const std::string& b, std::string* why) {
    // The extended header stores each side minus one in 24 bits, so a stored 99 means 100.
    if (b.size() >= 30 && StartsWith(b, 12, "VP8X"))
        return Sized(ImageFormat::Webp, Le24(b, 24) + 1.0, Le24(b, 27) + 1.0, why);
    if (b.size() >= 25 && StartsWith(b, 12, "VP8L") && static_cast<unsigned char>(b[20]) == 0x2F) {
        // Lossless data packs both sides minus one into 14 bits each, the width lowest.
        const std::uint32_t bits = Le32(b, 21);
        return Sized(ImageFormat::Webp, (bits & 0x3FFF) + 1.0, ((bits >> 14) & 0x3FFF) + 1.0, why);
    }
    // Lossy data stores the sides as they are; the mask removes the two upper bits, which hold a
    // scaling hint.
    if (b.size() >= 30 && StartsWith(b, 12, "VP8 ") && StartsWith(b, 23, "\x9d\x01\x2a"))
        return Sized(ImageFormat::Webp, Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF, why);
    Say(why, "WEBP image without a known frame header");
    return std::nullopt;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A length as the rasteriser reads it: a number and an optional unit, at 96 dots per inch.
// Percentages and unreadable texts count as not stated (0).
double SvgLength(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed beforehand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc()) return 0;
    std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    while (!unit.empty() && IsSpace(unit.back())) unit.remove_suffix(1);
    // For example "72pt" and "1in" both give 96, "2em" gives 24, and "50%" falls through to 0. In
    // "2em" the number ends before the "e", as no exponent digits follow.
    if (unit.empty() || unit == "px") return v;
    if (unit == "pt") return v / 72 * 96;
    if (unit == "pc") return v / 6 * 96;
    if (unit == "mm") return v / 25.4 * 96;
    if (unit == "cm") return v / 2.54 * 96;
    if (unit == "in") return v * 96;
    if (unit == "em") return v * 12;
    if (unit == "ex") return v * 12 * 0.52;
    return 0;
}

std::optional<ImageHeader> Svg(const std::string& b, std::string* why) {
    // The root element's attributes: width, height, viewBox.
    std::size_t root = 0;
    while ((root = b.find("<svg", root)) != std::string::npos) {
        const char next = root + 4 < b.size() ? b[root + 4] : '\0';
        // The name must end here, so a longer element name that merely begins with "svg" is passed
        // over.
        if (IsSpace(next) || next == '>' || next == '/') break;
        root += 4;
    }
    if (root == std::string::npos) {
        Say(why, "markup that is not an SVG image");
        return std::nullopt;
    }
    double width = 0, height = 0, boxW = 0, boxH = 0;
    std::size_t at = root + 4;
    // Ends at the first '>' outside quotes, since quoted values are jumped over whole. Malformed
    // markup stops the scan, and whatever was read up to then still counts.
    while (at < b.size() && b[at] != '>') {
        if (IsSpace(b[at]) || b[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t nameStart = at;
        while (at < b.size() && b[at] != '=' && b[at] != '>' && !IsSpace(b[at])) ++at;
        const std::string name = b.substr(nameStart, at - nameStart);
        while (at < b.size() && IsSpace(b[at])) ++at;
        // An attribute without a value; its name has already been consumed, so the loop still
        // advances.
        if (at >= b.size() || b[at] != '=') continue;
        ++at;
        while (at < b.size() && IsSpace(b[at])) ++at;
        if (at >= b.size() || (b[at] != '"' && b[at] != '\'')) break;
        const char quote = b[at++];
        const std::size_t close = b.find(quote, at);
        if (close == std::string::npos) break;
        const std::string_view value(b.data() + at, close - at);
        at = close + 1;
        if (name == "width") width = SvgLength(value);
        if (name == "height") height = SvgLength(value);
        if (name == "viewBox") {
            double box[4] = {0, 0, 0, 0};
            std::string_view rest = value;
            for (double& n : box) {
                while (!rest.empty() && (IsSpace(rest.front()) || rest.front() == ',')) rest.remove_prefix(1);
                const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
                // Numbers not reached stay 0: "0 0 100" leaves the box height at 0, which counts
                // as not stated.
                if (ec != std::errc()) break;
                rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
            }
            boxW = box[2];
            boxH = box[3];
        }
    }
    // Each side falls back on its own: width 200 with a box of 100x50 and no height gives 200x50.
    // If neither source has a side, Sized refuses the image.
    return Sized(ImageFormat::Svg, width > 0 ? width : boxW, height > 0 ? height : boxH, why);
}

}  // namespace

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Svg: return "SVG";
        case ImageFormat::Png: return "PNG";
        case ImageFormat::Jpeg: return "JPEG";
        case ImageFormat::Gif: return "GIF";
        case ImageFormat::Bmp: return "BMP";
        case ImageFormat::Webp: return "WEBP";
    }
    return "?";
}

std::string DescribeOverLarge(const ImageHeader& h, int maxSide) {
    const auto number = [](double v) {
        char buf[32];
        // Shortest exact form, so a whole size prints without decimals and a huge one in exponent
        // form; 32 characters hold any double written this way.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    return std::string(ImageFormatName(h.format)) + " image declares " + number(h.width) + "x" +
           number(h.height) + ", over " + std::to_string(maxSide) + " pixels a side";
}

std::optional<ImageHeader> ReadImageHeader(const std::string& b, std::string* why) {
    if (StartsWith(b, 0, "\x89PNG\r\n\x1a\n")) return Png(b, why);
    if (StartsWith(b, 0, "\xFF\xD8")) return Jpeg(b, why);
    if (StartsWith(b, 0, "GIF87a") || StartsWith(b, 0, "GIF89a")) return Gif(b, why);
    if (StartsWith(b, 0, "BM")) return Bmp(b, why);
    if (StartsWith(b, 0, "RIFF") && StartsWith(b, 8, "WEBP")) return Webp(b, why);
    std::size_t first = 0;
    // Markup may be preceded by this mark and blanks, unlike the binary formats, whose signatures
    // must stand at the very start.
    if (StartsWith(b, 0, "\xEF\xBB\xBF")) first = 3;  // a UTF-8 byte order mark
    while (first < b.size() && IsSpace(b[first])) ++first;
    if (first < b.size() && b[first] == '<') return Svg(b, why);
    Say(why, b.empty() ? "no bytes" : "not an image of a known format");
    return std::nullopt;
}

std::pair<int, int> SvgDrawSize(const ImageHeader& declared, int width, int height) {
    // The same arithmetic as the rasteriser's own for one missing side.
    const auto up = [](double v) { return static_cast<int>(std::min(std::ceil(v), 2e9)); };
    // The clamp keeps the divisions below away from zero and infinity.
    const float dw = static_cast<float>(std::clamp(declared.width, 1e-30, 1e30));
    const float dh = static_cast<float>(std::clamp(declared.height, 1e-30, 1e30));
    if (width > 0 && height > 0) return {width, height};
    // A side of 0 or less is derived from the other: 200x100 declared with width 50 gives height
    // 100 * (50 / 200) = 25.
    if (width > 0) return {width, up(dh * (static_cast<float>(width) / dw))};
    if (height > 0) return {up(dw * (static_cast<float>(height) / dh)), height};
    return {up(declared.width), up(declared.height)};
}

SurfacePtr DecodeBoundedImage(const std::string& bytes, int maxSide, std::string* why) {
    const std::optional<ImageHeader> h = ReadImageHeader(bytes, why);
    if (!h) return nullptr;
    const char* name = ImageFormatName(h->format);
    // Comes before any decoding, so an over-large picture is turned down without its pixels being
    // allocated. A side equal to maxSide passes.
    if (std::max(h->width, h->height) > maxSide) {
        Say(why, DescribeOverLarge(*h, maxSide));
        return nullptr;
    }
    if (h->format == ImageFormat::Svg) {
        // Sizes round up, yet stay within maxSide: a value not above a whole limit cannot round
        // past it.
        const auto [w, hgt] = SvgDrawSize(*h, 0, 0);
        SurfacePtr s = LoadSvgFromMemory(bytes, w, hgt);
        if (!s) Say(why, std::string("SVG image unreadable: ") + SDL_GetError());
        return s;
    }
    // Wraps the bytes without copying, so the string must stay alive until the stream is closed.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        Say(why, SDL_GetError());
        return nullptr;
    }
    SDL_Surface* raw = nullptr;
    // The loader follows from the header just checked, so the format measured is the one decoded.
    switch (h->format) {
        case ImageFormat::Png: raw = IMG_LoadPNG_RW(rw); break;
        case ImageFormat::Jpeg: raw = IMG_LoadJPG_RW(rw); break;
        case ImageFormat::Gif: raw = IMG_LoadGIF_RW(rw); break;
        case ImageFormat::Bmp: raw = IMG_LoadBMP_RW(rw); break;
        case ImageFormat::Webp: raw = IMG_LoadWEBP_RW(rw); break;
        case ImageFormat::Svg: break;
    }
    // These loaders leave the stream open, so it is closed once here, for success and failure
    // alike.
    SDL_RWclose(rw);
    if (!raw) {
        Say(why, std::string(name) + " image unreadable: " + SDL_GetError());
        return nullptr;
    }
    // Owned from here on, so the early return below frees the surface as well.
    SurfacePtr owned(raw);
    if (std::max(owned->w, owned->h) > maxSide) {  // a decoder that read another size than the header's
        Say(why, std::string(name) + " image decoded larger than its header");
        return nullptr;
    }
    return ConvertToRGBA(owned.get());
}

}  // namespace engine
