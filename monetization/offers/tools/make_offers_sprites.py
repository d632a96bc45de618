#!/usr/bin/env python3
"""Writes the own offers' sprites (the offer pop-ups' ribbon, sun-burst, struck-price line and
reward card, the two special offers' pictures and the home screen's offer badge) into
resources/Sprites/ with the project's sprite tool, and adds them to Sprites.json.

Run from the repository root: python3 monetization/offers/tools/make_offers_sprites.py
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

RED, RED_DARK, RED_LIGHT = "#E8394D", "#9E1427", "#FF9AA5"
GOLD, GOLD_DARK, GOLD_LIGHT = "#FFC83D", "#B07A00", "#FFF0B0"
PURPLE, PURPLE_DARK = "#6C4CE0", "#3A2496"
CREAM = "#FFF6E0"

# A ribbon for the offers' titles: a red band with folded tails, stretched in nine slices
# (the tails stay whole).
write("Offer_Ribbon", svg(
    '<path d="M4 34 L40 34 L40 104 L4 104 L20 69 Z" fill="#9E1427"/>'
    '<path d="M236 34 L200 34 L200 104 L236 104 L220 69 Z" fill="#9E1427"/>'
    '<path d="M40 92 L56 108 L56 92 Z M200 92 L184 108 L184 92 Z" fill="#5E0A16"/>'
    f'<rect x="26" y="12" width="188" height="84" rx="14" fill="url(#rb)" stroke="{RED_DARK}" stroke-width="5"/>'
    '<rect x="36" y="20" width="168" height="10" rx="5" fill="#fff" opacity="0.35"/>',
    240, 120, linear("rb", "#FF6B7D", RED)), [240, 120], [70, 40, 70, 40])

# Gold rays behind an offered booster.
rays = "".join(
    f'<path d="M120 120 L{120 + 130 * math.cos(math.radians(a - 7)):.1f} {120 + 130 * math.sin(math.radians(a - 7)):.1f} '
    f'L{120 + 130 * math.cos(math.radians(a + 7)):.1f} {120 + 130 * math.sin(math.radians(a + 7)):.1f} Z" '
    f'fill="{GOLD_LIGHT}" opacity="0.55"/>' for a in range(0, 360, 30))
write("Offer_Burst", svg(
    rays + '<circle cx="120" cy="120" r="70" fill="url(#bg)"/>', 240, 240,
    '<radialGradient id="bg"><stop offset="0" stop-color="#fff" stop-opacity="0.95"/>'
    f'<stop offset="0.6" stop-color="{GOLD_LIGHT}" stop-opacity="0.7"/>'
    f'<stop offset="1" stop-color="{GOLD}" stop-opacity="0"/></radialGradient>'), [480, 480])

# The red line over a struck "before" price.
write("Offer_Strike", svg(
    f'<path d="M6 30 L194 10" stroke="{RED}" stroke-width="10" stroke-linecap="round"/>', 200, 40), [200, 40])

# A cream card for one reward of an offer, in nine slices.
write("Offer_Card", svg(
    f'<rect x="4" y="6" width="112" height="112" rx="26" fill="#000" opacity="0.18"/>'
    f'<rect x="4" y="2" width="112" height="110" rx="26" fill="url(#cd)" stroke="{GOLD_DARK}" stroke-width="5"/>',
    120, 120, linear("cd", "#FFFFFF", CREAM)), [120, 120], [40, 40, 40, 40])


def coin(x, y, r):
    return (f'<circle cx="{x}" cy="{y}" r="{r}" fill="url(#co)" stroke="#A06A00" stroke-width="{max(3, r // 6)}"/>'
            f'<path d="M{x - r * 0.3:.1f} {y - r * 0.45:.1f} H{x + r * 0.3:.1f} M{x} {y - r * 0.45:.1f} V{y + r * 0.45:.1f} '
            f'M{x - r * 0.35:.1f} {y + r * 0.45:.1f} H{x + r * 0.35:.1f}" stroke="#A06A00" stroke-width="{max(3, r // 5)}" '
            'stroke-linecap="round"/>')


COIN = radial("co", GOLD_LIGHT, GOLD, GOLD_DARK)

# The starter pack: an open gift box spilling coins, a bone on top.
write("Offer_StarterPack", svg(
    '<ellipse cx="200" cy="262" rx="150" ry="18" fill="#000" opacity="0.2"/>'
    # the box
    f'<path d="M90 140 L310 140 L296 258 L104 258 Z" fill="url(#bx)" stroke="{PURPLE_DARK}" stroke-width="7" '
    'stroke-linejoin="round"/>'
    f'<rect x="182" y="140" width="36" height="118" fill="{GOLD}" stroke="{GOLD_DARK}" stroke-width="5"/>'
    # the open lid
    f'<path d="M70 112 L200 84 L330 112 L318 142 L82 142 Z" fill="url(#ld)" stroke="{PURPLE_DARK}" stroke-width="7" '
    'stroke-linejoin="round"/>'
    # coins rising out of it
    + coin(150, 100, 30) + coin(212, 66, 34) + coin(262, 104, 28) + coin(120, 200, 24) + coin(290, 214, 22)
    # sparkles
    + "".join(f'<path d="M{x} {y - 14} L{x + 4} {y - 4} L{x + 14} {y} L{x + 4} {y + 4} L{x} {y + 14} L{x - 4} {y + 4} '
              f'L{x - 14} {y} L{x - 4} {y - 4} Z" fill="#fff"/>' for x, y in ((64, 60), (340, 50), (330, 170)))
    + "", 400, 290,
    linear("bx", "#9C7BFF", PURPLE) + linear("ld", "#B69CFF", "#7D5CF0") + COIN), [400, 290])


def booster_ball(x, y, r, top, bottom, mark):
    return (f'<circle cx="{x}" cy="{y}" r="{r}" fill="{top}" stroke="{bottom}" stroke-width="7"/>'
            f'<circle cx="{x - r * 0.35:.1f}" cy="{y - r * 0.35:.1f}" r="{r * 0.25:.1f}" fill="#fff" opacity="0.6"/>'
            + mark)


# The booster pack: a wooden crate holding three premium booster orbs.
write("Offer_BoosterPack", svg(
    '<ellipse cx="200" cy="266" rx="150" ry="16" fill="#000" opacity="0.2"/>'
    + booster_ball(132, 118, 52, "#2F80ED", "#17479A",
                   '<path d="M110 118 Q132 92 154 118 Q132 140 110 118 Z" fill="#fff"/>')
    + booster_ball(268, 118, 52, "#37C257", "#167A31",
                   '<circle cx="268" cy="118" r="18" fill="#fff"/>')
    + booster_ball(200, 88, 60, "#111833", "#6C4CE0",
                   '<circle cx="200" cy="88" r="26" fill="none" stroke="#B69CFF" stroke-width="8"/>')
    + '<path d="M76 150 L324 150 L308 262 L92 262 Z" fill="url(#wd)" stroke="#7A4A12" stroke-width="7" '
      'stroke-linejoin="round"/>'
      '<path d="M84 190 L316 190 M88 228 L312 228" stroke="#7A4A12" stroke-width="5"/>'
      f'<rect x="170" y="168" width="60" height="44" rx="10" fill="{GOLD}" stroke="{GOLD_DARK}" stroke-width="5"/>',
    400, 290, linear("wd", "#E0A45C", "#B06F2A")), [400, 290])

# The home screen's badge: a purple tag with a gold rim and a ribbon knot at the top.
write("Offer_Badge", svg(
    '<rect x="8" y="16" width="224" height="236" rx="34" fill="#000" opacity="0.25"/>'
    f'<rect x="8" y="10" width="224" height="234" rx="34" fill="url(#bd)" stroke="{GOLD}" stroke-width="8"/>'
    '<rect x="22" y="22" width="196" height="18" rx="9" fill="#fff" opacity="0.25"/>'
    f'<circle cx="120" cy="12" r="12" fill="{RED}" stroke="{RED_DARK}" stroke-width="4"/>',
    240, 256, linear("bd", "#8E6CFF", PURPLE_DARK)), [240, 256])

print(sprites.save_meta(sprites.meta), "sprites with the own offers'")
