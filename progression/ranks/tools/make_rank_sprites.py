#!/usr/bin/env python3
"""Writes the rank screens' and the x2-mode bar's sprites (the experience bar's track and fill,
the rank rows and their point tags, the unlock tag, the rank-up ribbon, the x2 bar's frame,
fill and candy badge) into resources/Sprites/ with the project's sprite tool, and adds them to
Sprites.json.

Run from the repository root: python3 progression/ranks/tools/make_rank_sprites.py
It runs engine/gfx/tools/make_sprites.py first (which rewrites every base sprite) and writes
Sprites.json with its `save_meta`, which keeps the entries other rooms' tools wrote.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "engine", "gfx", "tools", "make_sprites.py")

found = importlib.util.spec_from_file_location("make_sprites", TOOL)
sprites = importlib.util.module_from_spec(found)
found.loader.exec_module(sprites)
svg, write, linear, radial = sprites.svg, sprites.write, sprites.linear, sprites.radial

GOLD, GOLD_DARK, GOLD_LIGHT = "#FFC83D", "#B07A00", "#FFF0B0"
NAVY, NAVY_DARK = "#22346E", "#111A3D"
PINK, PINK_DARK, PINK_LIGHT = "#FF5FB4", "#A81E6E", "#FFC0E2"
GREEN, GREEN_LIGHT = "#37C257", "#A4F0B2"

# The experience bar: a dark track and a green fill, both stretched in nine slices.
write("Rank_ExpTrack", svg(
    f'<rect x="2" y="2" width="56" height="20" rx="10" fill="{NAVY_DARK}" stroke="#000" stroke-opacity="0.4" stroke-width="2"/>',
    60, 24), [60, 24], [12, 10, 12, 10])
write("Rank_ExpFill", svg(
    '<rect x="1" y="1" width="58" height="18" rx="9" fill="url(#ef)"/>'
    '<rect x="6" y="3" width="48" height="5" rx="2.5" fill="#fff" opacity="0.45"/>',
    60, 20, linear("ef", GREEN_LIGHT, GREEN)), [60, 20], [10, 8, 10, 8])

# A rank row: a blue card with a light rim.
write("Rank_Row", svg(
    '<rect x="4" y="8" width="152" height="148" rx="30" fill="#000" opacity="0.22"/>'
    '<rect x="4" y="4" width="152" height="148" rx="30" fill="url(#rr)" stroke="#8FB8FF" stroke-width="5"/>',
    160, 160, linear("rr", "#3C5CB8", NAVY)), [160, 160], [48, 48, 48, 48])
# The experience tags of a row: gold when reached, dark when not.
write("Rank_PointsOn", svg(
    f'<rect x="3" y="3" width="114" height="54" rx="27" fill="url(#po)" stroke="{GOLD_DARK}" stroke-width="5"/>',
    120, 60, linear("po", GOLD_LIGHT, GOLD)), [120, 60], [30, 28, 30, 28])
write("Rank_PointsOff", svg(
    '<rect x="3" y="3" width="114" height="54" rx="27" fill="#151C33" stroke="#5B6890" stroke-width="5"/>',
    120, 60), [120, 60], [30, 28, 30, 28])

# The unlock strip of a row and of the rank-up pop-up: a cream band with a gold rim.
write("Rank_Unlock", svg(
    f'<rect x="3" y="3" width="154" height="94" rx="24" fill="url(#ul)" stroke="{GOLD}" stroke-width="5"/>',
    160, 100, linear("ul", "#FFFDF4", "#FFE9B8")), [160, 100], [36, 36, 36, 36])

# The rank-up title: a blue ribbon with folded tails.
write("Rank_Ribbon", svg(
    '<path d="M4 34 L40 34 L40 104 L4 104 L20 69 Z" fill="#17479A"/>'
    '<path d="M236 34 L200 34 L200 104 L236 104 L220 69 Z" fill="#17479A"/>'
    '<path d="M40 92 L56 108 L56 92 Z M200 92 L184 108 L184 92 Z" fill="#0B2354"/>'
    f'<rect x="26" y="12" width="188" height="84" rx="14" fill="url(#rb)" stroke="{NAVY_DARK}" stroke-width="5"/>'
    '<rect x="36" y="20" width="168" height="10" rx="5" fill="#fff" opacity="0.35"/>',
    240, 120, linear("rb", "#5AA2FF", "#2F6FD6")), [240, 120], [70, 40, 70, 40])

# The x2 bar: a candy frame, a striped pink fill and a round candy badge.
write("SugarTime_Frame", svg(
    f'<rect x="3" y="3" width="114" height="58" rx="29" fill="#2A1240" stroke="{PINK_LIGHT}" stroke-width="5"/>',
    120, 64), [120, 64], [32, 30, 32, 30])
stripes = "".join(f'<path d="M{x} 2 L{x + 14} 2 L{x + 4} 38 L{x - 10} 38 Z" fill="#fff" opacity="0.22"/>'
                  for x in range(4, 120, 22))
write("SugarTime_Fill", svg(
    f'<clipPath id="c"><rect x="1" y="1" width="118" height="38" rx="19"/></clipPath>'
    f'<rect x="1" y="1" width="118" height="38" rx="19" fill="url(#sf)"/>'
    f'<g clip-path="url(#c)">{stripes}</g>'
    '<rect x="10" y="5" width="100" height="7" rx="3.5" fill="#fff" opacity="0.45"/>',
    120, 40, linear("sf", PINK_LIGHT, PINK)), [120, 40], [20, 18, 20, 18])
write("SugarTime_Badge", svg(
    f'<circle cx="50" cy="52" r="44" fill="#000" opacity="0.2"/>'
    f'<circle cx="50" cy="48" r="44" fill="url(#sb)" stroke="{PINK_DARK}" stroke-width="5"/>'
    '<path d="M50 48 m-30 0 a30 30 0 1 1 60 0" fill="none" stroke="#fff" stroke-width="7" opacity="0.35"/>'
    '<circle cx="34" cy="30" r="9" fill="#fff" opacity="0.55"/>',
    100, 100, radial("sb", PINK_LIGHT, PINK, PINK_DARK)), [100, 100])

print(sprites.save_meta(sprites.meta), "sprites with the rank screens'")
