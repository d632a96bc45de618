#!/usr/bin/env python3
"""Writes the hint's sprites (the pointing hand and the mask pieces) with the game's sprite tool.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 tutorial/hint/tools/make_hint_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, meta, save_meta = tool["svg"], tool["write"], tool["linear"], tool["meta"], tool["save_meta"]

# The hand: index finger up, its tip at (50, 6) of a 132 x 160 picture (the node's pivot there).
SKIN, SKIN_DARK, SHADE = "#FFD9B8", "#C98A5E", "#F2B993"
hand = (
    # cuff
    '<rect x="34" y="128" width="74" height="28" rx="9" fill="url(#cuff)" stroke="#173F8A" stroke-width="4"/>'
    # palm and folded fingers
    f'<path d="M36 70 C36 62 42 58 48 60 L48 96 L52 60 C52 56 58 54 62 56 L66 62 C70 56 78 56 82 62 '
    f'C86 58 94 58 96 66 C100 62 110 64 110 74 L110 104 C110 120 100 130 86 132 L54 132 '
    f'C44 130 34 120 32 106 L30 84 C30 76 32 72 36 70 Z" fill="{SKIN}" stroke="{SKIN_DARK}" stroke-width="4" '
    'stroke-linejoin="round"/>'
    # the pointing finger
    f'<path d="M40 18 C40 8 60 8 60 18 L60 92 L40 92 Z" fill="{SKIN}" stroke="{SKIN_DARK}" stroke-width="4" '
    'stroke-linejoin="round"/>'
    f'<path d="M44 22 C44 16 50 14 53 18" stroke="#FFF3E6" stroke-width="4" fill="none" stroke-linecap="round"/>'
    # knuckle creases and the thumb
    f'<path d="M66 62 L66 84 M82 62 L82 86 M96 66 L96 88" stroke="{SHADE}" stroke-width="4" stroke-linecap="round"/>'
    f'<path d="M34 96 C24 88 20 78 26 72 C30 68 36 70 40 76 L48 92" fill="{SKIN}" stroke="{SKIN_DARK}" '
    'stroke-width="4" stroke-linejoin="round"/>'
)
write("Hint_Hand", svg(hand, 132, 160, linear("cuff", "#4F8DF0", "#2456B8")), [132, 160])

# A plain piece of the dark mask (tinted by the hint's mask colour).
write("Hint_MaskPiece", svg('<rect width="16" height="16" fill="#fff"/>', 16, 16), [16, 16])

# The opening: a rounded hole in a white square, drawn in nine slices so any size keeps its corners.
write("Hint_MaskHole", svg(
    '<path fill="#fff" fill-rule="evenodd" d="M0 0 H96 V96 H0 Z '
    'M28 4 H68 A24 24 0 0 1 92 28 V68 A24 24 0 0 1 68 92 H28 A24 24 0 0 1 4 68 V28 A24 24 0 0 1 28 4 Z"/>'
    '<path fill="none" stroke="#fff" stroke-opacity="0.35" stroke-width="3" '
    'd="M28 7 H68 A21 21 0 0 1 89 28 V68 A21 21 0 0 1 68 89 H28 A21 21 0 0 1 7 68 V28 A21 21 0 0 1 28 7 Z"/>',
    96, 96), [96, 96], [32, 32, 32, 32])

print(save_meta(meta), "sprites with the hint's")
