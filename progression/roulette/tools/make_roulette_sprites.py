#!/usr/bin/env python3
"""Writes the roulette's sprites (the wheel's disc, rim, hub and pointer, its lights, the slice
dividers and the two booster prizes) into resources/Sprites/ with the project's sprite tool, and
adds them to Sprites.json.

Run from the repository root: python3 progression/roulette/tools/make_roulette_sprites.py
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

GOLD, GOLD_DARK, GOLD_LIGHT = "#FFC83D", "#B07A00", "#FFF0B0"
RED, RED_DARK = "#E8394D", "#9E1427"

# The slices' disc: white (each slice tints it), a little darker towards the rim.
write("Roulette_Disc", svg(
    '<circle cx="200" cy="200" r="200" fill="url(#dc)"/>', 400, 400,
    '<radialGradient id="dc"><stop offset="0" stop-color="#FFFFFF"/><stop offset="0.75" stop-color="#F4F4F4"/>'
    '<stop offset="1" stop-color="#D8D8D8"/></radialGradient>'), [820, 820])

# The gold rim around the slices, with its studs.
studs = "".join(
    f'<circle cx="{220 + 204 * math.cos(math.radians(a)):.1f}" cy="{220 + 204 * math.sin(math.radians(a)):.1f}" '
    f'r="4" fill="{GOLD_DARK}"/>' for a in range(11, 360, 22))
write("Roulette_Rim", svg(
    '<circle cx="220" cy="224" r="214" fill="#000" opacity="0.25"/>'
    f'<circle cx="220" cy="220" r="204" fill="none" stroke="url(#rm)" stroke-width="28"/>'
    f'<circle cx="220" cy="220" r="190" fill="none" stroke="{GOLD_DARK}" stroke-width="4"/>'
    f'<circle cx="220" cy="220" r="218" fill="none" stroke="{GOLD_DARK}" stroke-width="4"/>' + studs,
    440, 440, linear("rm", GOLD_LIGHT, GOLD_DARK)), [900, 900])

# The hub in the middle of the wheel.
write("Roulette_Hub", svg(
    f'<circle cx="60" cy="62" r="54" fill="#000" opacity="0.3"/>'
    f'<circle cx="60" cy="58" r="54" fill="url(#hb)" stroke="{GOLD_DARK}" stroke-width="6"/>'
    f'<polygon points="{sprites.star_points(60, 58, 30, 13)}" fill="#fff" opacity="0.9"/>',
    120, 120, radial("hb", GOLD_LIGHT, GOLD, GOLD_DARK)), [150, 150])

# The pointer above the wheel, its tip down.
write("Roulette_Pointer", svg(
    '<path d="M60 150 L14 44 A50 50 0 1 1 106 44 Z" fill="#000" opacity="0.25" transform="translate(0 6)"/>'
    f'<path d="M60 150 L14 44 A50 50 0 1 1 106 44 Z" fill="url(#pt)" stroke="{RED_DARK}" stroke-width="6" '
    'stroke-linejoin="round"/>'
    '<circle cx="60" cy="40" r="16" fill="#fff" opacity="0.85"/>',
    120, 160, linear("pt", "#FF7B8A", RED)), [120, 160])

# A light of the ring: the bulb (tinted on or off) and its glow.
write("Roulette_Light", svg(
    '<circle cx="30" cy="30" r="26" fill="url(#lb)" stroke="#7A4A12" stroke-width="4"/>'
    '<circle cx="22" cy="21" r="8" fill="#fff" opacity="0.7"/>', 60, 60,
    '<radialGradient id="lb" cx="40%" cy="35%" r="70%"><stop offset="0" stop-color="#FFFFFF"/>'
    '<stop offset="1" stop-color="#BDBDBD"/></radialGradient>'), [44, 44])
write("Roulette_LightGlow", svg(
    '<circle cx="50" cy="50" r="50" fill="url(#lg)"/>', 100, 100,
    '<radialGradient id="lg"><stop offset="0" stop-color="#FFF8C0" stop-opacity="0.95"/>'
    '<stop offset="0.45" stop-color="#FFE060" stop-opacity="0.6"/>'
    '<stop offset="1" stop-color="#FFC83D" stop-opacity="0"/></radialGradient>'), [90, 90])

# A divider between slices: a thin gold line from the centre down to the rim (the sprite is the
# whole wheel's square; the line runs along its lower half).
write("Roulette_Divider", svg(
    f'<rect x="197" y="200" width="6" height="200" fill="{GOLD_DARK}"/>'
    f'<rect x="198.5" y="200" width="3" height="200" fill="{GOLD_LIGHT}"/>', 400, 400), [820, 820])

# The prizes: a blue box with a question mark (a normal booster, drawn at random) and a gold box
# with a star (a gold booster).
def box(fill, dark, light, mark):
    return svg(
        '<ellipse cx="80" cy="146" rx="62" ry="10" fill="#000" opacity="0.2"/>'
        f'<rect x="22" y="62" width="116" height="80" rx="10" fill="url(#bx)" stroke="{dark}" stroke-width="6"/>'
        f'<rect x="14" y="44" width="132" height="30" rx="8" fill="{light}" stroke="{dark}" stroke-width="6"/>'
        f'<rect x="70" y="44" width="20" height="98" fill="{RED}" stroke="{RED_DARK}" stroke-width="4"/>'
        f'<path d="M80 44 C60 14 36 24 50 42 Z M80 44 C100 14 124 24 110 42 Z" fill="{RED}" stroke="{RED_DARK}" '
        'stroke-width="4"/>' + mark,
        160, 160, linear("bx", light, fill))


write("Roulette_NormalBooster", box("#2F80ED", "#17479A", "#9CCBFF",
                                    '<text x="80" y="124" font-family="DejaVu Sans" font-weight="bold" '
                                    'font-size="54" text-anchor="middle" fill="#fff" stroke="#17479A" '
                                    'stroke-width="3">?</text>'), [150, 150])
write("Roulette_GoldBooster", box(GOLD, GOLD_DARK, GOLD_LIGHT,
                                  f'<polygon points="{sprites.star_points(80, 104, 28, 12)}" fill="#fff" '
                                  f'stroke="{GOLD_DARK}" stroke-width="3"/>'), [150, 150])



# The slices of a wheel of n equal slices: a wedge of 360/n degrees (a little more, so
# neighbours meet without a seam) from the bottom, counter-clockwise on the screen, in the
# whole wheel's square. White: each slice tints it.
def wedge(n):
    a = math.radians(360.0 / n + 0.3)
    x, y = 200 + 200 * math.sin(a), 200 + 200 * math.cos(a)
    large = 1 if 360.0 / n > 180 else 0
    return svg(f'<path d="M200 200 L200 400 A200 200 0 {large} 0 {x:.2f} {y:.2f} Z" fill="url(#wg)"/>', 400, 400,
               '<radialGradient id="wg" cx="50%" cy="50%" r="50%"><stop offset="0" stop-color="#FFFFFF"/>'
               '<stop offset="0.75" stop-color="#F4F4F4"/><stop offset="1" stop-color="#D8D8D8"/></radialGradient>')


for n in range(2, 13):
    write(f"Roulette_Wedge_{n}", wedge(n), [820, 820])

print(sprites.save_meta(sprites.meta), "sprites with the roulette's")
