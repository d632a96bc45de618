#!/usr/bin/env python3
"""Writes the store's purchase sheet sprites with the game's sprite tool.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 monetization/purchases/tools/make_sheet_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, radial, meta, save_meta = (tool["svg"], tool["write"], tool["linear"], tool["radial"],
                                               tool["meta"], tool["save_meta"])

TEAL, TEAL_DARK = "#139C8C", "#0B5E55"
GREEN, GREEN_DARK = "#2DBE5A", "#177A35"

# The sheet: white, rounded above and below, a soft shadow (nine slices).
write("Store_SheetPanel", svg(
    '<rect x="4" y="12" width="112" height="104" rx="30" fill="#000" opacity="0.28"/>'
    '<rect x="3" y="3" width="114" height="108" rx="28" fill="#FFFFFF" stroke="#C9D6D4" stroke-width="4"/>',
    120, 120), [120, 120], [44, 44, 44, 44])

# Its header band: teal, rounded above.
write("Store_SheetHeader", svg(
    '<path d="M26 2 H94 A24 24 0 0 1 118 26 V118 H2 V26 A24 24 0 0 1 26 2 Z" fill="url(#sh)"/>'
    '<rect x="16" y="10" width="88" height="8" rx="4" fill="#fff" opacity="0.25"/>',
    120, 120, linear("sh", "#23B9A6", TEAL)), [120, 120], [44, 44, 44, 10])

# The store's badge: a shopping bag with a tick, on a white disc.
write("Store_Logo", svg(
    f'<circle cx="50" cy="50" r="46" fill="#fff" stroke="{TEAL_DARK}" stroke-width="5"/>'
    f'<path d="M26 38 H74 L70 80 H30 Z" fill="{TEAL}"/>'
    f'<path d="M38 38 V32 A12 12 0 0 1 62 32 V38" stroke="{TEAL_DARK}" stroke-width="6" fill="none"/>'
    '<path d="M38 59 L47 68 L63 50" stroke="#fff" stroke-width="7" fill="none" stroke-linecap="round" '
    'stroke-linejoin="round"/>'), [140, 140])

# The product's picture: a gift box with a gold coin.
write("Store_Product", svg(
    '<rect x="4" y="4" width="92" height="92" rx="22" fill="url(#pb)" stroke="#D9E4E2" stroke-width="3"/>'
    '<rect x="22" y="44" width="48" height="38" rx="5" fill="#E8394D"/><rect x="18" y="34" width="56" height="14" rx="4" '
    'fill="#FF5A6C"/><rect x="41" y="34" width="10" height="48" fill="#FFD34D"/>'
    '<circle cx="70" cy="34" r="16" fill="url(#cn)" stroke="#A06A00" stroke-width="3"/>'
    '<text x="70" y="40" font-family="DejaVu Sans" font-weight="bold" font-size="16" text-anchor="middle" '
    'fill="#A06A00">$</text>',
    100, 100, linear("pb", "#F4FBFA", "#E2F1EE") + radial("cn", "#FFF3B0", "#FFC83D", "#D99A00")), [180, 180])

# A thin rule between the product and the buttons.
write("Store_Rule", svg('<rect x="0" y="1" width="40" height="2" fill="#D9E4E2"/>', 40, 4), [40, 4], [4, 0, 4, 0])

# Buttons: Buy (green) and Cancel (white with a grey edge), nine slices.
write("Store_Buy", svg('<rect x="3" y="7" width="114" height="70" rx="22" fill="#000" opacity="0.2"/>'
                       f'<rect x="3" y="3" width="114" height="70" rx="22" fill="url(#by)" stroke="{GREEN_DARK}" '
                       'stroke-width="4"/>', 120, 80, linear("by", "#4FD877", GREEN)), [120, 80], [32, 32, 32, 32])
write("Store_Cancel", svg('<rect x="3" y="7" width="114" height="70" rx="22" fill="#000" opacity="0.12"/>'
                          '<rect x="3" y="3" width="114" height="70" rx="22" fill="#FFFFFF" stroke="#9FB3B0" '
                          'stroke-width="4"/>', 120, 80), [120, 80], [32, 32, 32, 32])

# The veil behind the sheet (tinted dark by the view).
write("Store_Veil", svg('<rect width="16" height="16" fill="#fff"/>', 16, 16), [16, 16])

print(save_meta(meta), "sprites with the purchase sheet's")
