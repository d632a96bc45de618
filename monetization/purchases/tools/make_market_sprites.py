#!/usr/bin/env python3
"""Writes the store pop-up's sprites into resources/Sprites/ with the project's sprite tool and
adds them to Sprites.json: the slates' cards, the pack pictures the catalogue's image keys name,
the no-ads marker, the stroke over a struck price, the sale ribbon, the spins badge, and "coins",
the small coin texts show inline ("300<sprite name=\"coins\">").

Run from the repository root: python3 monetization/purchases/tools/make_market_sprites.py
It runs engine/gfx/tools/make_sprites.py first (which rewrites every base sprite) and writes
Sprites.json with its `save_meta`, which keeps the entries other rooms' tools wrote.
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "engine", "gfx", "tools", "make_sprites.py")

found = importlib.util.spec_from_file_location("make_sprites", TOOL)
sprites = importlib.util.module_from_spec(found)
found.loader.exec_module(sprites)
svg, write, linear, radial = sprites.svg, sprites.write, sprites.linear, sprites.radial

COIN_LIGHT, COIN, COIN_DARK, COIN_EDGE = "#FFF0B0", "#FFC83D", "#B07A00", "#A06A00"
RED, RED_DARK = "#E8394D", "#9E1427"
VIOLET, VIOLET_DARK = "#6C4CE0", "#2A1A70"


def coin(cx, cy, r, grad="co", mark=True):
    """A coin seen from the front: rim, inner ring and the mark."""
    w = max(2.0, r * 0.11)
    out = (f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="url(#{grad})" stroke="{COIN_EDGE}" '
           f'stroke-width="{w:.1f}"/>'
           f'<circle cx="{cx:g}" cy="{cy:g}" r="{r * 0.72:.1f}" fill="none" stroke="#FFF3B0" '
           f'stroke-width="{w * 0.8:.1f}" opacity="0.8"/>')
    if mark:
        h = r * 0.42
        out += (f'<path d="M{cx - h * 0.42:.1f} {cy - h:.1f} H{cx + h * 0.42:.1f} M{cx:g} {cy - h:.1f} '
                f'V{cy + h:.1f} M{cx - h * 0.5:.1f} {cy + h:.1f} H{cx + h * 0.5:.1f}" '
                f'stroke="{COIN_EDGE}" stroke-width="{w * 1.5:.1f}" stroke-linecap="round"/>')
    return out


def coin_edge(cx, cy, rx, ry):
    """A coin lying flat in a stack: an ellipse with its thickness."""
    return (f'<path d="M{cx - rx:g} {cy:g} V{cy + ry * 0.55:.1f} A{rx:g} {ry:g} 0 0 0 {cx + rx:g} '
            f'{cy + ry * 0.55:.1f} V{cy:g} Z" fill="{COIN_DARK}" stroke="{COIN_EDGE}" stroke-width="3"/>'
            f'<ellipse cx="{cx:g}" cy="{cy:g}" rx="{rx:g}" ry="{ry:g}" fill="url(#co)" stroke="{COIN_EDGE}" '
            'stroke-width="3"/>'
            f'<ellipse cx="{cx:g}" cy="{cy:g}" rx="{rx * 0.68:.1f}" ry="{ry * 0.62:.1f}" fill="none" '
            'stroke="#FFF3B0" stroke-width="3" opacity="0.8"/>')


def stack(cx, base, n, rx=46, ry=16, step=13):
    return "".join(coin_edge(cx, base - i * step, rx, ry) for i in range(n))


def sparkle(x, y, s):
    return (f'<path d="M{x:g} {y - s:g} L{x + s * 0.25:g} {y - s * 0.25:g} L{x + s:g} {y:g} '
            f'L{x + s * 0.25:g} {y + s * 0.25:g} L{x:g} {y + s:g} L{x - s * 0.25:g} {y + s * 0.25:g} '
            f'L{x - s:g} {y:g} L{x - s * 0.25:g} {y - s * 0.25:g} Z" fill="#fff" opacity="0.9"/>')


COIN_DEFS = radial("co", COIN_LIGHT, COIN, COIN_DARK)
SHADOW = '<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="#000" opacity="0.2"/>'

# The coin texts show inline: bold strokes that stay clear at a text's size.
write("coins", svg(coin(50, 50, 44), 100, 100, COIN_DEFS), [100, 100])

# Slate cards, drawn in nine slices: a warm one for bundles, a light one for coin packs.
def card(name, top, bottom, edge, shine="#fff"):
    write(name, svg(
        '<rect x="4" y="10" width="112" height="108" rx="26" fill="#000" opacity="0.25"/>'
        f'<rect x="4.5" y="4.5" width="111" height="105" rx="26" fill="url(#cf)" stroke="{edge}" stroke-width="5"/>'
        f'<rect x="14" y="11" width="92" height="9" rx="4.5" fill="{shine}" opacity="0.4"/>',
        120, 120, linear("cf", top, bottom)), [120, 120], [40, 40, 40, 40])


card("Market_SlateBundle", "#FFE9B8", "#FFC870", "#C47A12")
card("Market_SlateCoins", "#F4FAFF", "#CFE6FF", "#4F86C6")

# Pack pictures (240x200), one per image key of the catalogue.
write("Market_CoinsSmall", svg(
    SHADOW.format(cx=120, cy=178, rx=80, ry=14)
    + stack(98, 160, 3) + coin(150, 118, 46) + sparkle(186, 64, 12),
    240, 200, COIN_DEFS), [240, 200])
write("Market_CoinsMedium", svg(
    SHADOW.format(cx=120, cy=180, rx=100, ry=16)
    + stack(72, 164, 4) + stack(160, 164, 6) + coin(118, 100, 44) + sparkle(40, 60, 12) + sparkle(206, 44, 14),
    240, 200, COIN_DEFS), [240, 200])
# The large pack: an open chest brimming with coins.
write("Market_CoinsLarge", svg(
    SHADOW.format(cx=120, cy=184, rx=106, ry=14)
    + '<path d="M26 96 H214 V176 A8 8 0 0 1 206 184 H34 A8 8 0 0 1 26 176 Z" fill="url(#wd)" stroke="#5A2E0C" stroke-width="6"/>'
    + '<rect x="26" y="120" width="188" height="14" fill="#F0B232" stroke="#7A4A00" stroke-width="4"/>'
    + "".join(coin(x, y, r) for x, y, r in ((62, 84, 30), (104, 70, 34), (148, 76, 32), (186, 88, 28), (124, 44, 28)))
    + '<rect x="106" y="114" width="28" height="34" rx="6" fill="#FFD84A" stroke="#7A4A00" stroke-width="4"/>'
    + '<circle cx="120" cy="130" r="5" fill="#7A4A00"/>'
    + sparkle(42, 40, 14) + sparkle(206, 36, 12),
    240, 200, COIN_DEFS + linear("wd", "#B8692A", "#7E3F14")), [240, 200])

# Boosters in a gift box.
def gift(body_top, body_bottom, ribbon, extra=""):
    return (SHADOW.format(cx=120, cy=186, rx=96, ry=12)
            + f'<rect x="40" y="84" width="160" height="98" rx="12" fill="url(#gb)" stroke="#3A1C70" stroke-width="6"/>'
            + '<rect x="30" y="62" width="180" height="38" rx="10" fill="url(#gl)" stroke="#3A1C70" stroke-width="6"/>'
            + f'<rect x="108" y="62" width="24" height="120" fill="{ribbon}" stroke="#7A4A00" stroke-width="4"/>'
            + f'<path d="M120 62 C92 22 58 34 72 58 Z M120 62 C148 22 182 34 168 58 Z" fill="{ribbon}" '
            'stroke="#7A4A00" stroke-width="5" stroke-linejoin="round"/>'
            + extra)


write("Market_GoldBoosters", svg(
    gift("#8A6CF0", "#5A3CC8", "#FFD84A",
         '<circle cx="70" cy="136" r="20" fill="#37C257" stroke="#167A31" stroke-width="5"/>'
         '<circle cx="170" cy="136" r="20" fill="#2F80ED" stroke="#17479A" stroke-width="5"/>'
         + sparkle(38, 40, 12) + sparkle(204, 30, 14)),
    240, 200, linear("gb", "#8A6CF0", "#5A3CC8") + linear("gl", "#A58CFF", "#7458E0")), [240, 200])
write("Market_SpecialOffer", svg(
    gift("#FF6F86", "#C8233E", "#FFD84A", coin(70, 150, 22, mark=False) + coin(170, 150, 22, mark=False)
         + sparkle(36, 44, 14) + sparkle(206, 40, 12)),
    240, 200, linear("gb", "#FF6F86", "#C8233E") + linear("gl", "#FF9AAB", "#E8394D") + COIN_DEFS), [240, 200])
# Free spins: the wheel with a pointer.
wheel = "".join(
    f'<path d="M120 104 L{120 + 70 * math.cos(math.radians(a)):.1f} {104 + 70 * math.sin(math.radians(a)):.1f} '
    f'A70 70 0 0 1 {120 + 70 * math.cos(math.radians(a + 60)):.1f} {104 + 70 * math.sin(math.radians(a + 60)):.1f} Z" '
    f'fill="{c}"/>'
    for a, c in zip(range(-90, 270, 60), ("#E8394D", "#FFD21F", "#2F80ED", "#37C257", "#FF5FB4", "#FF8C1A")))
write("Market_Spins", svg(
    SHADOW.format(cx=120, cy=188, rx=70, ry=10)
    + '<circle cx="120" cy="104" r="78" fill="#FFC83D" stroke="#A06A00" stroke-width="7"/>' + wheel
    + '<circle cx="120" cy="104" r="16" fill="#fff" stroke="#A06A00" stroke-width="5"/>'
    + '<path d="M106 14 H134 L120 42 Z" fill="#fff" stroke="#3A1C70" stroke-width="5" stroke-linejoin="round"/>',
    240, 200), [240, 200])

# The no-ads marker: a screen with "AD" under a red no-entry ring.
write("Market_NoAds", svg(
    '<circle cx="60" cy="62" r="54" fill="#000" opacity="0.2"/>'
    '<circle cx="60" cy="58" r="54" fill="#fff"/>'
    '<rect x="26" y="36" width="68" height="46" rx="8" fill="#2F80ED" stroke="#17479A" stroke-width="5"/>'
    '<text x="60" y="70" font-family="DejaVu Sans" font-weight="bold" font-size="28" fill="#fff" '
    'text-anchor="middle">AD</text>'
    f'<circle cx="60" cy="58" r="46" fill="none" stroke="{RED}" stroke-width="11"/>'
    f'<path d="M28 26 L92 90" stroke="{RED}" stroke-width="11" stroke-linecap="round"/>',
    120, 120), [120, 120])

# The stroke drawn over a "before" price: a red line rising left to right, stretched to the price.
write("Market_Strike", svg(
    f'<path d="M6 34 L194 8" stroke="{RED_DARK}" stroke-width="9" stroke-linecap="round" opacity="0.6"/>'
    f'<path d="M6 32 L194 6" stroke="{RED}" stroke-width="6" stroke-linecap="round"/>',
    200, 40), [200, 40])

# The sale's ribbon behind the countdown, drawn in nine slices (the notched ends stay whole).
write("Market_SaleRibbon", svg(
    '<path d="M0 8 H40 V64 H0 L14 36 Z" fill="#9E1427"/>'
    '<path d="M200 8 H160 V64 H200 L186 36 Z" fill="#9E1427"/>'
    '<rect x="20" y="2" width="160" height="62" rx="10" fill="url(#rb)" stroke="#7A0E1E" stroke-width="4"/>'
    '<rect x="30" y="8" width="140" height="8" rx="4" fill="#fff" opacity="0.3"/>',
    200, 72, linear("rb", "#FF6F86", RED)), [200, 72], [50, 20, 50, 20])

# The badge counting the free spins: a red disc with a white rim and a gloss.
write("Market_SpinsBadge", svg(
    '<circle cx="50" cy="53" r="44" fill="#000" opacity="0.25"/>'
    f'<circle cx="50" cy="50" r="42" fill="url(#sb)" stroke="#fff" stroke-width="7"/>'
    '<ellipse cx="50" cy="30" rx="24" ry="9" fill="#fff" opacity="0.35"/>',
    100, 100, linear("sb", "#FF6F86", RED_DARK)), [64, 64])

print(sprites.save_meta(sprites.meta), "sprites with the store's")
