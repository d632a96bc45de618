#!/usr/bin/env python3
"""Writes the challenges' sprites into resources/Sprites/ with the project's sprite tool and adds
them to Sprites.json: per challenge id a title banner, a point token ("bone") and a trophy, each
in the challenge's tint with its emblem, the three defaults, and the trophies pop-up's parts.

Run from the repository root: python3 progression/challenges/tools/make_challenges_sprites.py
It runs engine/gfx/tools/make_sprites.py first (which rewrites every base sprite) and writes
Sprites.json with its `save_meta`, which keeps the entries other rooms' tools wrote.
"""
import importlib.util
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "engine", "gfx", "tools", "make_sprites.py")
found = importlib.util.spec_from_file_location("make_sprites", TOOL)
sprites = importlib.util.module_from_spec(found)
found.loader.exec_module(sprites)
svg, write, linear, radial = sprites.svg, sprites.write, sprites.linear, sprites.radial

sys.path.insert(0, HERE)
from make_challenges_data import PANEL_THEMES, THEMES  # noqa: E402

GOLD, GOLD_DARK, GOLD_LIGHT = "#FFC83D", "#A06A00", "#FFF0B0"
INK = "#3A2A10"


def shade(hex_colour, factor):
    """The colour scaled towards black (factor < 1) or white (factor > 1)."""
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    if factor < 1:
        r, g, b = (int(c * factor) for c in (r, g, b))
    else:
        r, g, b = (int(c + (255 - c) * (factor - 1)) for c in (r, g, b))
    return f"#{r:02X}{g:02X}{b:02X}"


def star(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180 / n)
        pts.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return " ".join(pts)


def emblem(theme, cx, cy, s, ink):
    """The theme's emblem, centred at (cx, cy), about 2*s across, drawn in `ink` and white."""
    def t(body):
        return f'<g transform="translate({cx} {cy}) scale({s / 40:.3f})">{body}</g>'
    w = "#FFFFFF"
    if theme == "SNOW_PAWS":  # a snowflake
        arms = "".join(f'<g transform="rotate({a})"><path d="M0 0 V-34 M0 -22 L-9 -31 M0 -22 L9 -31" '
                       f'stroke="{ink}" stroke-width="6" stroke-linecap="round" fill="none"/></g>' for a in range(0, 360, 60))
        return t(arms + f'<circle r="6" fill="{ink}"/>')
    if theme == "HEART_HUNT":
        return t(f'<path d="M0 30 C-30 10 -36 -6 -34 -16 C-31 -32 -10 -34 0 -18 C10 -34 31 -32 34 -16 C36 -6 30 10 0 30 Z" fill="{ink}"/>'
                 f'<ellipse cx="-16" cy="-14" rx="6" ry="4" fill="{w}" opacity="0.6"/>')
    if theme == "CHEESE_RUN":  # a cheese wedge
        return t(f'<path d="M-34 22 L-34 -4 L30 -24 L34 22 Z" fill="{ink}"/>'
                 f'<circle cx="-14" cy="8" r="6" fill="{w}" opacity="0.7"/><circle cx="12" cy="-2" r="5" fill="{w}" opacity="0.7"/>'
                 f'<circle cx="18" cy="14" r="4" fill="{w}" opacity="0.7"/>')
    if theme == "GARDEN_SNIFF":  # a flower
        petals = "".join(f'<ellipse cx="0" cy="-18" rx="10" ry="16" transform="rotate({a})" fill="{ink}"/>' for a in range(0, 360, 72))
        return t(petals + f'<circle r="10" fill="{w}"/>')
    if theme == "BALL_CHASE":  # a tennis ball
        return t(f'<circle r="32" fill="{ink}"/><path d="M-22 -24 C-6 -10 -6 10 -22 24 M22 -24 C6 -10 6 10 22 24" '
                 f'stroke="{w}" stroke-width="5" fill="none"/>')
    if theme == "BEACH_DIG":  # a bucket
        return t(f'<path d="M-26 -14 H26 L20 30 H-20 Z" fill="{ink}"/><path d="M-22 -14 C-22 -40 22 -40 22 -14" '
                 f'stroke="{ink}" stroke-width="5" fill="none"/><rect x="-26" y="-2" width="52" height="7" fill="{w}" opacity="0.7"/>')
    if theme == "SUN_FETCH":
        rays = "".join(f'<rect x="-4" y="-38" width="8" height="14" rx="4" transform="rotate({a})" fill="{ink}"/>' for a in range(0, 360, 45))
        return t(rays + f'<circle r="20" fill="{ink}"/><circle cx="-6" cy="-6" r="6" fill="{w}" opacity="0.6"/>')
    if theme == "MOON_HOWL":  # a crescent and a star
        return t(f'<path d="M6 -32 A32 32 0 1 0 30 14 A24 24 0 1 1 6 -32 Z" fill="{ink}"/>'
                 f'<polygon points="{star(16, -14, 10, 4)}" fill="{ink}"/>')
    if theme == "LEAF_LEAP":
        return t(f'<path d="M-28 28 C-34 -10 -6 -34 32 -32 C30 6 8 32 -28 28 Z" fill="{ink}"/>'
                 f'<path d="M-28 28 L20 -20" stroke="{w}" stroke-width="4" opacity="0.7"/>')
    if theme == "PUMPKIN_PROWL":
        return t(f'<ellipse cx="-12" cy="6" rx="16" ry="24" fill="{ink}"/><ellipse cx="12" cy="6" rx="16" ry="24" fill="{ink}"/>'
                 f'<ellipse cx="0" cy="6" rx="12" ry="26" fill="{shade(ink, 1.25)}"/><rect x="-4" y="-30" width="8" height="12" rx="3" fill="{ink}"/>')
    if theme == "BONE_RUSH":
        return t(f'<path d="M-26 -8 A9 9 0 1 1 -18 -17 L18 -17 A9 9 0 1 1 26 -8 A9 9 0 1 1 18 17 L-18 17 A9 9 0 1 1 -26 8 Z" '
                 f'fill="{ink}" transform="rotate(-20)"/>')
    if theme == "FROST_FEAST":  # a wrapped gift
        return t(f'<rect x="-28" y="-14" width="56" height="44" rx="4" fill="{ink}"/><rect x="-32" y="-24" width="64" height="14" rx="4" fill="{ink}"/>'
                 f'<rect x="-5" y="-24" width="10" height="54" fill="{w}" opacity="0.8"/>'
                 f'<path d="M0 -24 C-20 -44 -28 -28 0 -24 C28 -28 20 -44 0 -24 Z" fill="{w}" opacity="0.8"/>')
    if theme == "GOLDEN_RUN":  # a gold coin with a star
        return t(f'<circle r="32" fill="{ink}"/><circle r="24" fill="none" stroke="{w}" stroke-width="4" opacity="0.7"/>'
                 f'<polygon points="{star(0, 0, 16, 7)}" fill="{w}" opacity="0.85"/>')
    if theme == "HALLOWEEN_RUN":  # a ghost
        return t(f'<path d="M-26 30 L-26 -6 C-26 -40 26 -40 26 -6 L26 30 L17 22 L9 30 L0 22 L-9 30 L-17 22 Z" fill="{ink}"/>'
                 f'<ellipse cx="-9" cy="-6" rx="5" ry="7" fill="{w}"/><ellipse cx="9" cy="-6" rx="5" ry="7" fill="{w}"/>'
                 f'<ellipse cx="0" cy="10" rx="5" ry="4" fill="{w}" opacity="0.8"/>')
    if theme == "JELLY_RUN":  # a wobbling jelly on a plate
        return t(f'<path d="M-26 20 C-30 -6 -22 -30 0 -30 C22 -30 30 -6 26 20 Z" fill="{ink}"/>'
                 f'<rect x="-34" y="20" width="68" height="8" rx="4" fill="{ink}"/>'
                 f'<path d="M-14 -16 C-18 -6 -18 4 -14 12" stroke="{w}" stroke-width="5" fill="none" opacity="0.7" stroke-linecap="round"/>')
    if theme == "TENTACLE_RUN":  # a curling tentacle with its suckers
        return t(f'<path d="M-20 32 C-34 0 -14 -34 14 -30 C34 -26 34 -2 16 0 C4 2 2 -12 12 -14" stroke="{ink}" stroke-width="14" '
                 f'fill="none" stroke-linecap="round"/><circle cx="-22" cy="12" r="3.5" fill="{w}"/><circle cx="-18" cy="-8" r="3.5" fill="{w}"/>'
                 f'<circle cx="-4" cy="-24" r="3.5" fill="{w}"/><circle cx="16" cy="-26" r="3.5" fill="{w}"/>')
    if theme == "WATERMELON_RUN":  # a slice of watermelon
        return t(f'<path d="M-34 -8 A34 34 0 0 0 34 -8 Z" fill="{ink}"/><path d="M-26 -8 A26 26 0 0 0 26 -8 Z" fill="{w}" opacity="0.55"/>'
                 f'<ellipse cx="-10" cy="4" rx="3" ry="5" fill="{ink}"/><ellipse cx="4" cy="10" rx="3" ry="5" fill="{ink}"/>'
                 f'<ellipse cx="14" cy="0" rx="3" ry="5" fill="{ink}"/>')
    # The default: a star.
    return t(f'<polygon points="{star(0, 0, 34, 15)}" fill="{ink}"/>')


def trophy(name, tint, theme):
    """A gold cup on a plinth with a disc of the challenge's tint holding its emblem."""
    dark = shade(tint, 0.45)
    defs = linear("cup", GOLD_LIGHT, GOLD) + linear("base", "#9A6A3A", "#5E3A18")
    body = (f'<path d="M48 50 H24 C20 84 40 104 60 104 M152 50 H176 C180 84 160 104 140 104" stroke="{GOLD_DARK}" stroke-width="12" fill="none" stroke-linecap="round"/>'
            f'<path d="M46 30 H154 V76 C154 118 124 138 100 138 C76 138 46 118 46 76 Z" fill="url(#cup)" stroke="{GOLD_DARK}" stroke-width="6"/>'
            f'<rect x="88" y="136" width="24" height="22" fill="#E0A000" stroke="{GOLD_DARK}" stroke-width="4"/>'
            f'<rect x="58" y="156" width="84" height="30" rx="8" fill="url(#base)" stroke="#3E250E" stroke-width="4"/>'
            f'<rect x="76" y="164" width="48" height="12" rx="4" fill="{tint}"/>'
            f'<circle cx="100" cy="78" r="38" fill="{tint}" stroke="{dark}" stroke-width="5"/>'
            + emblem(theme, 100, 78, 26, dark) +
            '<path d="M60 40 C58 64 64 86 76 100" stroke="#FFFFFF" stroke-width="6" fill="none" opacity="0.45" stroke-linecap="round"/>')
    write(name, svg(body, 200, 200, defs), [200, 200])


def bone(name, tint, theme):
    """The challenge's point token: a bone in the tint with a small emblem."""
    dark = shade(tint, 0.5)
    body = (f'<path d="M26 40 A12 12 0 1 1 36 28 L64 28 A12 12 0 1 1 74 40 A12 12 0 1 1 64 72 L36 72 A12 12 0 1 1 26 60 Z" '
            f'fill="{shade(tint, 1.35)}" stroke="{dark}" stroke-width="4"/>' + emblem(theme, 50, 50, 13, dark))
    write(name, svg(body), [96, 96])


def title(name, tint, theme):
    """The challenge's title banner: a ribbon in the tint with its emblem in a medallion."""
    dark, light = shade(tint, 0.45), shade(tint, 1.3)
    defs = linear("band", light, tint)
    body = (f'<path d="M8 46 L70 46 L70 126 L8 126 L30 86 Z" fill="{dark}"/>'
            f'<path d="M472 46 L410 46 L410 126 L472 126 L450 86 Z" fill="{dark}"/>'
            f'<rect x="46" y="28" width="388" height="84" rx="18" fill="url(#band)" stroke="{dark}" stroke-width="6"/>'
            f'<circle cx="240" cy="70" r="58" fill="{GOLD}" stroke="{GOLD_DARK}" stroke-width="6"/>'
            f'<circle cx="240" cy="70" r="46" fill="{light}"/>' + emblem(theme, 240, 70, 34, dark) +
            f'<polygon points="{star(120, 70, 16, 7)}" fill="#FFFFFF" opacity="0.8"/>'
            f'<polygon points="{star(360, 70, 16, 7)}" fill="#FFFFFF" opacity="0.8"/>')
    write(name, svg(body, 480, 140, defs), [480, 140])


for theme, tint in THEMES:
    trophy("Challenge_Trophy_" + theme, tint, theme)
    bone("Challenge_Bone_" + theme, tint, theme)
    title("Challenge_Title_" + theme, tint, theme)
for theme, tint in PANEL_THEMES:
    bone("Challenge_Bone_" + theme, tint, theme)
    title("Challenge_Title_" + theme, tint, theme)
trophy("Challenge_Trophy_Default", "#FFE9A8", "")
bone("Challenge_Bone_Default", "#FFE9A8", "")
title("Challenge_Title_Default", "#FFE9A8", "")

# The trophies pop-up: a shelf card for one trophy (nine-sliced), and the counter's pill.
write("Trophy_Shelf", svg('<rect x="4" y="4" width="112" height="112" rx="22" fill="#FFF6E0" stroke="#B08A4A" stroke-width="5"/>'
                          '<rect x="14" y="88" width="92" height="14" rx="6" fill="#E2C48E"/>', 120, 120), [120, 120], [36, 36, 36, 36])
write("Trophy_Pill", svg('<rect x="3" y="3" width="114" height="54" rx="27" fill="#3A2496" stroke="#FFC83D" stroke-width="5"/>', 120, 60),
      [120, 60], [28, 28, 28, 28])

if __name__ == "__main__":
    print(sprites.save_meta(sprites.meta), "sprites")
