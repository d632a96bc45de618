#!/usr/bin/env python3
"""Writes the reward chest's sprites (the chest closed and open, its pedestal, the title ribbon
and the rays behind it) into resources/Sprites/ with the project's sprite tool, and adds them to
Sprites.json.

Run from the repository root: python3 progression/chest/tools/make_chest_sprites.py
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

WOOD, WOOD_DARK, WOOD_LIGHT = "#B8642A", "#6E3410", "#E59A5A"
GOLD, GOLD_DARK, GOLD_LIGHT = "#FFC83D", "#B07A00", "#FFF0B0"
PURPLE, PURPLE_DARK = "#6C4CE0", "#3A2496"


def bands(y_top, y_bottom):
    """The chest's gold fittings: two straps and the rims of a box from y_top to y_bottom."""
    return (f'<rect x="60" y="{y_top}" width="28" height="{y_bottom - y_top}" fill="url(#gd)" stroke="{GOLD_DARK}" stroke-width="3"/>'
            f'<rect x="152" y="{y_top}" width="28" height="{y_bottom - y_top}" fill="url(#gd)" stroke="{GOLD_DARK}" stroke-width="3"/>')


CHEST_DEFS = (linear("wd", WOOD_LIGHT, WOOD_DARK) + linear("gd", GOLD_LIGHT, GOLD_DARK, 1, 0)
              + linear("lid", "#F0A868", WOOD) + radial("in", "#FFFBE0", "#FFD84A", "#FF9A1A", 0.5, 0.6))

# The closed chest: a rounded lid over the box, gold straps and a lock.
write("Chest_Closed", svg(
    '<ellipse cx="120" cy="208" rx="104" ry="12" fill="#000" opacity="0.25"/>'
    f'<rect x="20" y="100" width="200" height="104" rx="10" fill="url(#wd)" stroke="{WOOD_DARK}" stroke-width="5"/>'
    f'<path d="M20 104 L20 76 Q20 26 120 24 Q220 26 220 76 L220 104 Z" fill="url(#lid)" stroke="{WOOD_DARK}" stroke-width="5"/>'
    + bands(26, 204) +
    f'<rect x="16" y="96" width="208" height="16" rx="6" fill="url(#gd)" stroke="{GOLD_DARK}" stroke-width="3"/>'
    f'<rect x="100" y="90" width="40" height="48" rx="8" fill="url(#gd)" stroke="{GOLD_DARK}" stroke-width="4"/>'
    '<circle cx="120" cy="108" r="6" fill="#5A3000"/><rect x="117" y="108" width="6" height="14" fill="#5A3000"/>'
    '<path d="M36 60 Q60 36 100 32" stroke="#fff" stroke-width="6" fill="none" opacity="0.35" stroke-linecap="round"/>',
    240, 220, CHEST_DEFS), [480, 440])

# The open chest: the lid thrown back, light pouring out of a box of coins.
write("Chest_Open", svg(
    '<ellipse cx="120" cy="228" rx="104" ry="12" fill="#000" opacity="0.25"/>'
    f'<path d="M28 110 L40 30 Q120 0 200 30 L212 110 Z" fill="url(#lid)" stroke="{WOOD_DARK}" stroke-width="5"/>'
    f'<path d="M48 104 L56 44 Q120 22 184 44 L192 104 Z" fill="{WOOD_DARK}"/>'
    '<path d="M40 124 L0 10 L90 100 Z M200 124 L240 10 L150 100 Z M120 110 L120 0 L104 110 Z" fill="#FFF6C0" opacity="0.55"/>'
    '<ellipse cx="120" cy="122" rx="96" ry="24" fill="url(#in)"/>'
    + "".join(f'<circle cx="{x}" cy="{y}" r="13" fill="{GOLD}" stroke="{GOLD_DARK}" stroke-width="3"/>'
              for x, y in [(70, 118), (98, 110), (126, 114), (154, 108), (178, 120), (112, 124), (142, 126)]) +
    f'<rect x="20" y="120" width="200" height="104" rx="10" fill="url(#wd)" stroke="{WOOD_DARK}" stroke-width="5"/>'
    + bands(120, 224) +
    f'<rect x="16" y="116" width="208" height="16" rx="6" fill="url(#gd)" stroke="{GOLD_DARK}" stroke-width="3"/>'
    f'<rect x="100" y="126" width="40" height="36" rx="8" fill="url(#gd)" stroke="{GOLD_DARK}" stroke-width="4"/>',
    240, 240, CHEST_DEFS), [500, 500])

# The chest's pedestal: a purple stone disc with a gold rim.
write("Chest_Pedestal", svg(
    f'<ellipse cx="140" cy="46" rx="132" ry="34" fill="{PURPLE_DARK}"/>'
    f'<ellipse cx="140" cy="36" rx="132" ry="30" fill="url(#pd)" stroke="{GOLD}" stroke-width="5"/>'
    '<ellipse cx="140" cy="32" rx="96" ry="16" fill="#fff" opacity="0.15"/>',
    280, 80, linear("pd", "#8E72FF", PURPLE)), [560, 160])

# The title ribbon: a red band with folded tails.
write("Chest_Ribbon", svg(
    '<path d="M6 40 L60 40 L60 100 L6 100 L26 70 Z" fill="#9E1427"/>'
    '<path d="M454 40 L400 40 L400 100 L454 100 L434 70 Z" fill="#9E1427"/>'
    '<path d="M60 88 L78 104 L78 88 Z M400 88 L382 104 L382 88 Z" fill="#5E0A16"/>'
    '<path d="M40 14 Q230 -6 420 14 L420 88 Q230 68 40 88 Z" fill="url(#rb)" stroke="#9E1427" stroke-width="5"/>'
    '<path d="M56 24 Q230 8 404 24" stroke="#fff" stroke-width="7" fill="none" opacity="0.35" stroke-linecap="round"/>',
    460, 110, linear("rb", "#FF6B7D", "#E8394D")), [920, 220])

# The rays behind the chest: gold spokes fading out from the middle.
spokes = "".join(
    f'<path d="M200 200 L{200 + 200 * math.cos(math.radians(a - 6)):.1f} {200 + 200 * math.sin(math.radians(a - 6)):.1f} '
    f'L{200 + 200 * math.cos(math.radians(a + 6)):.1f} {200 + 200 * math.sin(math.radians(a + 6)):.1f} Z" fill="url(#ry)"/>'
    for a in range(0, 360, 24))
write("Chest_Rays", svg(
    '<circle cx="200" cy="200" r="150" fill="url(#gl)"/>' + spokes, 400, 400,
    '<radialGradient id="ry" cx="50%" cy="50%" r="50%" gradientUnits="userSpaceOnUse" fx="200" fy="200">'
    '<stop offset="0" stop-color="#FFF3A8" stop-opacity="0.95"/><stop offset="1" stop-color="#FFC83D" stop-opacity="0"/></radialGradient>'
    '<radialGradient id="gl" cx="50%" cy="50%" r="50%">'
    '<stop offset="0" stop-color="#FFF8D0" stop-opacity="0.9"/><stop offset="1" stop-color="#FFC83D" stop-opacity="0"/></radialGradient>'),
    [1000, 1000])

if __name__ == "__main__":
    print(sprites.save_meta(sprites.meta), "sprites")
