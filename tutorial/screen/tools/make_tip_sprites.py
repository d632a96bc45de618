#!/usr/bin/env python3
"""Writes the screen tips' sprites (the pointing arrow and the message card) into
resources/Sprites/ with the project's sprite tool, and adds them to Sprites.json.

Run from the repository root: python3 tutorial/screen/tools/make_tip_sprites.py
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
svg, write, linear = sprites.svg, sprites.write, sprites.linear

GOLD_TOP, GOLD_BOTTOM, GOLD_EDGE = "#FFE27A", "#F0A81C", "#7A4A00"

# The arrow points down; its tip is the bottom centre of the picture.
write("TipArrow", svg(
    '<path d="M40 10 H80 V64 H104 L60 114 L16 64 H40 Z" fill="#000" opacity="0.25" transform="translate(3 4)"/>'
    f'<path d="M40 6 H80 V60 H104 L60 112 L16 60 H40 Z" fill="url(#ta)" stroke="{GOLD_EDGE}" '
    'stroke-width="6" stroke-linejoin="round"/>'
    '<rect x="48" y="14" width="10" height="40" rx="5" fill="#fff" opacity="0.6"/>',
    120, 120, linear("ta", GOLD_TOP, GOLD_BOTTOM)), [120, 120])

# The message card: a deep violet rounded card with a gold rim, drawn in nine slices.
write("TipCard", svg(
    '<rect x="4" y="10" width="152" height="146" rx="36" fill="#000" opacity="0.3"/>'
    '<rect x="4" y="4" width="152" height="146" rx="36" fill="url(#tc)" stroke="#FFC83D" stroke-width="7"/>'
    '<rect x="22" y="14" width="116" height="10" rx="5" fill="#fff" opacity="0.35"/>',
    160, 160, linear("tc", "#5B3FD0", "#2E1C86")), [160, 160], [48, 48, 48, 48])

print(sprites.save_meta(sprites.meta), "sprites with the screen tips'")
