#!/usr/bin/env python3
"""Writes the share sheet's sprites with the game's sprite tool.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 progression/share/tools/make_share_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, meta, save_meta = tool["svg"], tool["write"], tool["linear"], tool["meta"], tool["save_meta"]

BLUE, BLUE_DARK = "#2F80ED", "#17479A"

# The header band: blue, rounded above (nine slices).
write("Share_SheetHeader", svg(
    '<path d="M26 2 H94 A24 24 0 0 1 118 26 V118 H2 V26 A24 24 0 0 1 26 2 Z" fill="url(#hd)"/>'
    '<rect x="16" y="10" width="88" height="8" rx="4" fill="#fff" opacity="0.25"/>',
    120, 120, linear("hd", "#5AA0F5", BLUE)), [120, 120], [44, 44, 44, 10])

# The share badge: three linked dots on a white disc.
write("Share_Icon", svg(
    f'<circle cx="50" cy="50" r="46" fill="#fff" stroke="{BLUE_DARK}" stroke-width="5"/>'
    f'<path d="M34 50 L64 32 M34 50 L64 68" stroke="{BLUE}" stroke-width="7" stroke-linecap="round"/>'
    f'<circle cx="34" cy="50" r="11" fill="{BLUE}"/><circle cx="64" cy="32" r="11" fill="{BLUE}"/>'
    f'<circle cx="64" cy="68" r="11" fill="{BLUE}"/>'), [140, 140])

# The box around the text: pale blue with a soft edge (nine slices).
write("Share_TextBox", svg(
    '<rect x="2" y="2" width="96" height="96" rx="20" fill="#F1F6FD" stroke="#C8D8EE" stroke-width="3"/>',
    100, 100), [100, 100], [32, 32, 32, 32])

# The attached file: a page with a folded corner and a small picture.
write("Share_File", svg(
    '<path d="M22 6 H62 L80 24 V94 H22 Z" fill="#fff" stroke="#8FA6C4" stroke-width="4" stroke-linejoin="round"/>'
    '<path d="M62 6 V24 H80" fill="#DCE6F4" stroke="#8FA6C4" stroke-width="4" stroke-linejoin="round"/>'
    f'<rect x="32" y="40" width="38" height="30" rx="4" fill="#9CCBFF"/>'
    f'<path d="M32 70 L46 54 L56 64 L62 58 L70 70 Z" fill="{BLUE}"/><circle cx="60" cy="48" r="4" fill="#FFD21F"/>'),
    [100, 100])

# The sheet's main button: blue (nine slices).
write("Share_Button", svg('<rect x="3" y="7" width="114" height="70" rx="22" fill="#000" opacity="0.2"/>'
                          f'<rect x="3" y="3" width="114" height="70" rx="22" fill="url(#bt)" stroke="{BLUE_DARK}" '
                          'stroke-width="4"/>', 120, 80, linear("bt", "#5AA0F5", BLUE)), [120, 80], [32, 32, 32, 32])

print(save_meta(meta), "sprites with the share sheet's")
