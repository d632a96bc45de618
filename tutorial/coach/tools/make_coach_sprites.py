#!/usr/bin/env python3
"""Writes the coach's sprites (the speech bubble and its tail) into resources/Sprites/
with the project's sprite tool, and adds them to Sprites.json.

Run from the repository root: python3 tutorial/coach/tools/make_coach_sprites.py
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

FILL_TOP, FILL_BOTTOM = "#FFFFFF", "#F3EEFF"
STROKE = "#4A2FB0"

# The bubble: a rounded card, drawn in nine slices (corners of 44 units stay round).
write("SpeechBubble", svg(
    '<rect x="4" y="10" width="152" height="146" rx="40" fill="#000" opacity="0.22"/>'
    f'<rect x="4" y="4" width="152" height="146" rx="40" fill="url(#sb)" stroke="{STROKE}" stroke-width="7"/>'
    '<rect x="22" y="14" width="116" height="12" rx="6" fill="#fff" opacity="0.8"/>',
    160, 160, linear("sb", FILL_TOP, FILL_BOTTOM)), [160, 160], [48, 48, 48, 48])

# The tail pointing left at the coach; its right edge has no stroke, so it opens into the bubble.
write("SpeechBubbleTail", svg(
    f'<path d="M52 6 L4 40 L52 58 Z" fill="{FILL_BOTTOM}"/>'
    f'<path d="M52 6 L4 40 L52 58" fill="none" stroke="{STROKE}" stroke-width="7" stroke-linejoin="round"/>'
    f'<rect x="46" y="9" width="10" height="46" fill="{FILL_BOTTOM}"/>',
    56, 64), [52, 64])

print(sprites.save_meta(sprites.meta), "sprites with the coach's")
