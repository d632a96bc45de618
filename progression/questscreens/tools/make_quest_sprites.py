#!/usr/bin/env python3
"""Writes the quest list's sprites with the game's sprite tool: the row plates of the three row
states, the check of a collected quest, the group separator and the list's well.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 progression/questscreens/tools/make_quest_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, meta, save_meta = tool["svg"], tool["write"], tool["linear"], tool["meta"], tool["save_meta"]


def plate(name, top, bottom, stroke):
    """A row plate: a rounded card with a soft shadow and a shine along its top (nine slices)."""
    write(name, svg(
        '<rect x="3" y="8" width="114" height="108" rx="24" fill="#000" opacity="0.22"/>'
        f'<rect x="3" y="3" width="114" height="108" rx="24" fill="url(#pl)" stroke="{stroke}" stroke-width="5"/>'
        '<rect x="16" y="10" width="88" height="9" rx="4.5" fill="#fff" opacity="0.35"/>',
        120, 120, linear("pl", top, bottom)), [120, 120], [40, 40, 40, 40])


# An active quest: cream card with a violet edge; one whose reward waits: bright gold with an
# orange edge; a collected one: muted grey-lilac.
plate("Quest_Row_Active", "#FFFDF4", "#F1E6C8", "#6A4FD8")
plate("Quest_Row_Ready", "#FFE27A", "#FFB52E", "#B65B00")
plate("Quest_Row_Done", "#D9D3EC", "#B9B0D6", "#7A6EA8")

# The check of a collected quest: white mark on a green disc.
write("Quest_Check", svg(
    '<circle cx="50" cy="52" r="44" fill="#0B5A22" opacity="0.35"/>'
    '<circle cx="50" cy="48" r="44" fill="url(#ck)" stroke="#167A31" stroke-width="5"/>'
    '<path d="M28 50 L44 66 L74 34" fill="none" stroke="#fff" stroke-width="11" stroke-linecap="round" '
    'stroke-linejoin="round"/>', defs=linear("ck", "#6BE486", "#2FA84B")), [100, 100])

# The progress pill of an active quest: dark violet with a lighter edge (nine slices).
write("Quest_Progress", svg(
    '<rect x="2" y="2" width="96" height="56" rx="28" fill="#3A2496" stroke="#A996FF" stroke-width="4"/>',
    100, 60), [100, 60], [28, 28, 28, 28])

# The separator between groups: a thin golden band fading out at both ends (nine slices).
write("Quest_Separator", svg(
    '<defs><linearGradient id="sp" x1="0%" y1="0%" x2="100%" y2="0%">'
    '<stop offset="0%" stop-color="#FFD640" stop-opacity="0"/>'
    '<stop offset="20%" stop-color="#FFD640"/><stop offset="80%" stop-color="#FFD640"/>'
    '<stop offset="100%" stop-color="#FFD640" stop-opacity="0"/></linearGradient></defs>'
    '<rect x="0" y="8" width="200" height="8" rx="4" fill="url(#sp)"/>', 200, 24), [200, 24], [60, 0, 60, 0])

# The list's well inside the window: a darker violet inset (nine slices).
write("Quest_Well", svg(
    '<rect x="2" y="2" width="116" height="116" rx="26" fill="#2A1870" stroke="#1A0E4A" stroke-width="4"/>'
    '<rect x="8" y="8" width="104" height="12" rx="6" fill="#000" opacity="0.25"/>',
    120, 120), [120, 120], [40, 40, 40, 40])

print(save_meta(meta), "sprites with the quest list's")
