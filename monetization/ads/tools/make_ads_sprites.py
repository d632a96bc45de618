#!/usr/bin/env python3
"""Writes the house banners' sprites with the game's sprite tool.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 monetization/ads/tools/make_ads_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, radial, meta, save_meta = (tool["svg"], tool["write"], tool["linear"], tool["radial"],
                                               tool["meta"], tool["save_meta"])

GOLD, GOLD_DARK = "#FFC83D", "#B07A00"

# A banner's strip (nine slices): a thick gold frame round a deep teal field with a lighter
# band along its top, so that every size keeps the same edge.
write("HouseBanner_Strip", svg(
    f'<rect x="0" y="0" width="120" height="60" rx="12" fill="{GOLD_DARK}"/>'
    f'<rect x="2" y="2" width="116" height="56" rx="11" fill="{GOLD}"/>'
    '<rect x="8" y="8" width="104" height="44" rx="7" fill="url(#hb)"/>'
    '<rect x="12" y="11" width="96" height="9" rx="4" fill="#FFFFFF" opacity="0.16"/>',
    120, 60, linear("hb", "#1FA3B5", "#0E5A73")), [120, 60], [24, 24, 24, 24])

# The glow behind the banner's booster.
write("HouseBanner_Shine", svg(
    '<circle cx="50" cy="50" r="48" fill="url(#hs)"/>',
    100, 100, radial("hs", "#FFFBE0", "#FFE27A", "#1FA3B5", 0.5, 0.5).replace(
        '<stop offset="1" stop-color="#1FA3B5"/>', '<stop offset="1" stop-color="#1FA3B5" stop-opacity="0"/>')),
    [100, 100])

print(save_meta(meta), "sprites with the house banners'")
