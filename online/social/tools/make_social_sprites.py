#!/usr/bin/env python3
"""Writes the social login dialog's sprites with the game's sprite tool.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 online/social/tools/make_social_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, meta, save_meta = tool["svg"], tool["write"], tool["linear"], tool["meta"], tool["save_meta"]

BLUE, BLUE_DARK = "#3B6FE0", "#1F3F8F"

# The dialog's sheet: white, rounded, a thin blue-grey edge (nine slices).
write("Social_Panel", svg(
    '<rect x="4" y="10" width="112" height="106" rx="26" fill="#000" opacity="0.25"/>'
    '<rect x="3" y="3" width="114" height="108" rx="24" fill="#FFFFFF" stroke="#B9C6E4" stroke-width="4"/>',
    120, 120), [120, 120], [40, 40, 40, 40])

# The header band across the top of the sheet: blue, rounded above, square below.
write("Social_Header", svg(
    '<path d="M24 2 H96 A22 22 0 0 1 118 24 V118 H2 V24 A22 22 0 0 1 24 2 Z" fill="url(#hd)"/>'
    '<rect x="14" y="10" width="92" height="8" rx="4" fill="#fff" opacity="0.25"/>',
    120, 120, linear("hd", "#4F86F2", BLUE)), [120, 120], [40, 40, 40, 10])

# The network's badge: two people in a white ring on blue.
write("Social_Logo", svg(
    f'<circle cx="50" cy="50" r="46" fill="{BLUE_DARK}" stroke="#fff" stroke-width="6"/>'
    '<circle cx="38" cy="40" r="12" fill="#fff"/><path d="M16 78 C18 58 58 58 60 78 Z" fill="#fff"/>'
    '<circle cx="64" cy="36" r="10" fill="#CFE0FF"/><path d="M50 70 C54 54 84 54 86 72 Z" fill="#CFE0FF"/>'), [140, 140])

# An account row, and the chosen one (blue edge, pale blue fill).
write("Social_Row", svg('<rect x="2" y="2" width="116" height="76" rx="18" fill="#F2F5FB" stroke="#D5DDEE" stroke-width="3"/>',
                        120, 80), [120, 80], [30, 30, 30, 30])
write("Social_RowSelected", svg(f'<rect x="3" y="3" width="114" height="74" rx="18" fill="#E3ECFF" stroke="{BLUE}" stroke-width="6"/>',
                                120, 80), [120, 80], [30, 30, 30, 30])

# Choice marks beside each row.
write("Social_Radio", svg('<circle cx="30" cy="30" r="24" fill="#fff" stroke="#9AA8C6" stroke-width="5"/>', 60, 60), [60, 60])
write("Social_RadioOn", svg(f'<circle cx="30" cy="30" r="24" fill="#fff" stroke="{BLUE}" stroke-width="5"/>'
                            f'<circle cx="30" cy="30" r="13" fill="{BLUE}"/>', 60, 60), [60, 60])

# A granted item: a green tick.
write("Social_Tick", svg('<circle cx="30" cy="30" r="26" fill="#2FA83D"/>'
                         '<path d="M17 31 L26 40 L44 21" stroke="#fff" stroke-width="7" fill="none" stroke-linecap="round" '
                         'stroke-linejoin="round"/>', 60, 60), [60, 60])

# The "new test account" face: a plus in a dashed circle.
write("Social_NewAccount", svg(f'<circle cx="50" cy="50" r="44" fill="#fff" stroke="{BLUE}" stroke-width="5" stroke-dasharray="10 7"/>'
                               f'<path d="M50 28 V72 M28 50 H72" stroke="{BLUE}" stroke-width="9" stroke-linecap="round"/>'),
      [100, 100])

# Buttons: Allow (blue) and Cancel (white with a grey edge), nine slices.
write("Social_Allow", svg('<rect x="3" y="7" width="114" height="70" rx="20" fill="#000" opacity="0.2"/>'
                          f'<rect x="3" y="3" width="114" height="70" rx="20" fill="url(#al)" stroke="{BLUE_DARK}" stroke-width="4"/>',
                          120, 80, linear("al", "#5A92FF", BLUE)), [120, 80], [30, 30, 30, 30])
write("Social_Cancel", svg('<rect x="3" y="7" width="114" height="70" rx="20" fill="#000" opacity="0.12"/>'
                           '<rect x="3" y="3" width="114" height="70" rx="20" fill="#FFFFFF" stroke="#9AA8C6" stroke-width="4"/>',
                           120, 80), [120, 80], [30, 30, 30, 30])

# The veil behind the dialog (tinted dark by the view).
write("Social_Veil", svg('<rect width="16" height="16" fill="#fff"/>', 16, 16), [16, 16])

print(save_meta(meta), "sprites with the social dialog's")
