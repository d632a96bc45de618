#!/usr/bin/env python3
"""Writes the login pop-up's and the restore panel's sprites (the cloud emblem, the
connect button's friends icon and the restore arrow) into resources/Sprites/ with the
project's sprite tool, and adds them to Sprites.json.

Run from the repository root: python3 online/login/tools/make_login_sprites.py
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

SKY, SKY_DARK, SKY_LIGHT = "#7FC8FF", "#2F80ED", "#E4F4FF"
GREEN, GREEN_DARK = "#37C257", "#167A31"

# The emblem: a cloud holding the player's dog badge, a shield with a tick and three coins.
CLOUD = ("M92 214 C44 214 22 180 30 148 C36 120 62 104 90 108 C96 66 134 40 176 44 "
         "C212 48 236 72 244 100 C270 84 312 94 322 128 C356 130 380 158 374 188 "
         "C368 206 350 214 330 214 Z")
write("Login_Emblem", svg(
    f'<path d="{CLOUD}" transform="translate(4 10)" fill="#000" opacity="0.22"/>'
    f'<path d="{CLOUD}" fill="url(#cl)" stroke="{SKY_DARK}" stroke-width="8" stroke-linejoin="round"/>'
    '<path d="M70 122 C84 104 106 100 124 106" fill="none" stroke="#fff" stroke-width="10" '
    'stroke-linecap="round" opacity="0.8"/>'
    # the shield
    f'<path d="M204 96 L262 116 L262 170 C262 206 236 228 204 244 C172 228 146 206 146 170 L146 116 Z" '
    f'fill="url(#sh)" stroke="{GREEN_DARK}" stroke-width="8" stroke-linejoin="round"/>'
    '<path d="M176 168 L198 190 L236 144" fill="none" stroke="#fff" stroke-width="14" '
    'stroke-linecap="round" stroke-linejoin="round"/>'
    # coins at the foot
    + "".join(
        f'<circle cx="{x}" cy="{y}" r="26" fill="url(#co)" stroke="#A06A00" stroke-width="5"/>'
        f'<path d="M{x - 7} {y - 12} H{x + 7} M{x} {y - 12} V{y + 12} M{x - 9} {y + 12} H{x + 9}" '
        'stroke="#A06A00" stroke-width="6" stroke-linecap="round"/>'
        for x, y in ((84, 250), (306, 246), (330, 282)))
    + "",
    420, 320,
    linear("cl", "#FFFFFF", SKY_LIGHT) + linear("sh", "#7BE495", GREEN)
    + radial("co", "#FFF0B0", "#FFC83D", "#B07A00")), [420, 320])

# Two friends side by side, white on the connect button.
write("Icon_Social", svg(
    '<circle cx="66" cy="34" r="16" fill="#fff" opacity="0.75"/>'
    '<path d="M40 86 C40 64 52 54 66 54 C80 54 92 64 92 86 Z" fill="#fff" opacity="0.75"/>'
    '<circle cx="40" cy="38" r="19" fill="#fff"/>'
    '<path d="M8 92 C8 68 22 58 40 58 C58 58 72 68 72 92 Z" fill="#fff"/>',
    100, 100), [100, 100])

# A circular arrow: the data comes back.
write("Icon_Restore", svg(
    '<path d="M78 50 A28 28 0 1 1 66 27" fill="none" stroke="#fff" stroke-width="12" stroke-linecap="round"/>'
    '<path d="M56 10 L84 22 L62 42 Z" fill="#fff" stroke="#fff" stroke-width="4" stroke-linejoin="round"/>',
    100, 100), [100, 100])

print(sprites.save_meta(sprites.meta), "sprites with the login pop-up's")
