#!/usr/bin/env python3
"""Writes the daily gift's sprites with the game's sprite tool.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 progression/dailygiftscreens/tools/make_dailygift_sprites.py
"""
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, radial, meta, save_meta = (tool["svg"], tool["write"], tool["linear"], tool["radial"],
                                               tool["meta"], tool["save_meta"])
star_points = tool["star_points"]

RED, RED_DARK, GOLD, GOLD_DARK = "#E8394D", "#8E1626", "#FFC83D", "#A06A00"


def box(x, y, w, h, lid=True):
    """A wrapped present: red box, gold ribbon and bow."""
    cx = x + w / 2
    body = (f'<rect x="{x}" y="{y + h * 0.28}" width="{w}" height="{h * 0.72}" rx="{w * 0.06}" fill="url(#gb)" '
            f'stroke="{RED_DARK}" stroke-width="4"/>'
            f'<rect x="{cx - w * 0.09}" y="{y + h * 0.28}" width="{w * 0.18}" height="{h * 0.72}" fill="{GOLD}" '
            f'stroke="{GOLD_DARK}" stroke-width="2"/>')
    if lid:
        body += (f'<rect x="{x - w * 0.06}" y="{y + h * 0.18}" width="{w * 1.12}" height="{h * 0.2}" rx="{w * 0.05}" '
                 f'fill="url(#gl)" stroke="{RED_DARK}" stroke-width="4"/>'
                 f'<rect x="{cx - w * 0.09}" y="{y + h * 0.18}" width="{w * 0.18}" height="{h * 0.2}" fill="{GOLD}" '
                 f'stroke="{GOLD_DARK}" stroke-width="2"/>'
                 f'<path d="M{cx} {y + h * 0.19} C{cx - w * 0.42} {y - h * 0.08} {cx - w * 0.38} {y + h * 0.26} {cx} {y + h * 0.19} Z" '
                 f'fill="{GOLD}" stroke="{GOLD_DARK}" stroke-width="3"/>'
                 f'<path d="M{cx} {y + h * 0.19} C{cx + w * 0.42} {y - h * 0.08} {cx + w * 0.38} {y + h * 0.26} {cx} {y + h * 0.19} Z" '
                 f'fill="{GOLD}" stroke="{GOLD_DARK}" stroke-width="3"/>'
                 f'<circle cx="{cx}" cy="{y + h * 0.19}" r="{w * 0.07}" fill="#FFE27A" stroke="{GOLD_DARK}" stroke-width="2"/>')
    body += f'<rect x="{x + w * 0.1}" y="{y + h * 0.34}" width="{w * 0.14}" height="{h * 0.5}" rx="4" fill="#fff" opacity="0.25"/>'
    return body


GIFT_DEFS = linear("gb", "#FF6B7A", "#C8202F") + linear("gl", "#FF8A96", "#D8283D")

# The present, alone (the home button's icon and the day to open).
write("DailyGift_Box", svg(box(14, 14, 72, 78), 100, 100, GIFT_DEFS), [200, 200])

# The home button: a gold pill (nine slices) and its glowing twin for the ready look.
write("DailyGift_Button", svg('<rect x="3" y="8" width="154" height="70" rx="35" fill="#000" opacity="0.22"/>'
                              '<rect x="3" y="3" width="154" height="70" rx="35" fill="url(#bt)" stroke="#1B3F8A" '
                              'stroke-width="4"/><rect x="20" y="10" width="120" height="9" rx="4.5" fill="#fff" '
                              'opacity="0.35"/>', 160, 80, linear("bt", "#5AA8FF", "#2F6FDB")),
      [160, 80], [38, 38, 38, 38])
write("DailyGift_ButtonReady", svg('<rect x="3" y="8" width="154" height="70" rx="35" fill="#000" opacity="0.22"/>'
                                   '<rect x="3" y="3" width="154" height="70" rx="35" fill="url(#bt)" stroke="#A06A00" '
                                   'stroke-width="4"/><rect x="20" y="10" width="120" height="9" rx="4.5" fill="#fff" '
                                   'opacity="0.45"/>', 160, 80, linear("bt", "#FFE27A", "#FFA114")),
      [160, 80], [38, 38, 38, 38])

# The cards: the day to open (gold), a day taken (green) and a day to come (slate blue).
def card(name, top, bottom, stroke):
    write(name, svg(f'<rect x="4" y="10" width="112" height="106" rx="26" fill="#000" opacity="0.25"/>'
                    f'<rect x="4" y="4" width="112" height="106" rx="26" fill="url(#cf)" stroke="{stroke}" '
                    'stroke-width="5"/><rect x="16" y="12" width="88" height="9" rx="4.5" fill="#fff" opacity="0.35"/>',
                    120, 120, linear("cf", top, bottom)), [120, 120], [40, 40, 40, 40])


card("DailyGift_CardOpen", "#FFE9A0", "#FFB820", "#A06A00")
card("DailyGift_CardPast", "#8EE29A", "#3DAA4F", "#1A6B25")
card("DailyGift_CardLocked", "#7C8BC4", "#4A5790", "#262E5A")

# The day's badge: a round seal for the day's number.
write("DailyGift_DayBadge", svg('<circle cx="50" cy="52" r="44" fill="#000" opacity="0.2"/>'
                                '<circle cx="50" cy="48" r="44" fill="url(#db)" stroke="#2A1A70" stroke-width="5"/>',
                                100, 100, linear("db", "#8A6CF0", "#4A2FB0")), [120, 120])

# A taken day's check and a coming day's lock.
write("DailyGift_Check", svg('<circle cx="50" cy="50" r="44" fill="#fff" stroke="#1A6B25" stroke-width="5"/>'
                             '<path d="M28 52 L44 68 L74 34" stroke="#2FA83D" stroke-width="11" fill="none" '
                             'stroke-linecap="round" stroke-linejoin="round"/>'), [100, 100])
write("DailyGift_Lock", svg('<path d="M32 46 V34 A18 18 0 0 1 68 34 V46" stroke="#D5DAE2" stroke-width="9" fill="none"/>'
                            '<rect x="22" y="44" width="56" height="46" rx="10" fill="#D5DAE2" stroke="#6B7382" '
                            'stroke-width="4"/><circle cx="50" cy="63" r="7" fill="#6B7382"/>'
                            '<rect x="47" y="64" width="6" height="14" rx="3" fill="#6B7382"/>'), [100, 100])

# The tile behind a reward.
write("DailyGift_Tile", svg('<rect x="3" y="3" width="94" height="94" rx="22" fill="#fff" opacity="0.5" '
                            'stroke="#fff" stroke-width="3"/>', 100, 100), [100, 100], [30, 30, 30, 30])

# The sparkles over the panel.
sparkles = "".join(f'<polygon points="{star_points(x, y, r, r * 0.35, 4)}" fill="#FFF6C8" opacity="{o}"/>'
                   for x, y, r, o in [(12, 20, 8, 0.9), (88, 14, 6, 0.8), (70, 40, 4, 0.7), (24, 70, 5, 0.8),
                                      (92, 78, 8, 0.9), (50, 90, 4, 0.6), (40, 10, 3, 0.7), (8, 46, 3, 0.6)])
write("DailyGift_Sparkles", svg(sparkles, 100, 100), [400, 400])

print(save_meta(meta), "sprites with the daily gift's")
