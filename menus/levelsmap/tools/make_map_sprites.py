#!/usr/bin/env python3
"""Writes the levels map's sprites with the game's sprite tool: the page backgrounds, the tile
looks (locked, open with 0 to 4 lit stars, beaten), the quest gate's three looks, the pop-up's
level stars and ribbon, the top bar, the page arrows and the home screen's map button.

Runs engine/gfx/tools/make_sprites.py (which writes the base sprites), adds these with its helpers
and writes Sprites.json with its `save_meta` (which keeps the entries other rooms' tools wrote).

Run from the repository root: python3 menus/levelsmap/tools/make_map_sprites.py
"""
import math
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"))
svg, write, linear, radial, meta, save_meta, star_points = (
    tool["svg"], tool["write"], tool["linear"], tool["radial"], tool["meta"], tool["save_meta"], tool["star_points"])


def wide(body, w, h, defs=""):
    """An SVG that covers whatever rect it is drawn in (cut at the sides, never squeezed)."""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}" '
            f'preserveAspectRatio="xMidYMid slice"><defs>{defs}</defs>{body}</svg>\n')


# ---- page backgrounds: meadow, beach, snow; a band of trees and bushes at both sides -------------
PAGES = [("#9BE07A", "#4FAF4A", "#2F8A3A", "#3E9A42"),   # sky-ish top, ground, dark, bushes
         ("#FFE6A8", "#F2C46B", "#C98F3A", "#5DBF8A"),
         ("#E6F4FF", "#B8DDF5", "#7FA8CC", "#FFFFFF")]
for n, (top, mid, dark, bush) in enumerate(PAGES, start=1):
    W, H = 1800, 1000
    blobs = ""
    for k in range(26):
        x = (k * 397 + n * 131) % W
        y = (k * 263 + n * 71) % H
        r = 30 + (k * 17) % 50
        blobs += f'<ellipse cx="{x}" cy="{y}" rx="{r * 1.6:.0f}" ry="{r}" fill="{dark}" opacity="0.16"/>'
    trees = ""
    for k in range(14):
        side = k % 2
        x = (120 + (k * 53) % 160) if side == 0 else (W - 120 - (k * 71) % 160)
        x = x if k < 7 else (x + (380 if side == 0 else -380))
        y = 60 + (k * 137) % 880
        trees += (f'<g transform="translate({x} {y})"><ellipse cx="0" cy="58" rx="46" ry="14" fill="#000" opacity="0.18"/>'
                  f'<rect x="-9" y="20" width="18" height="38" rx="6" fill="#7A4A22"/>'
                  f'<circle cx="0" cy="0" r="44" fill="{bush}"/><circle cx="-18" cy="-14" r="20" fill="#fff" opacity="0.22"/></g>')
    flowers = "".join(
        f'<circle cx="{(k * 211 + 40 * n) % W}" cy="{(k * 157 + 90) % H}" r="7" fill="{c}" opacity="0.85"/>'
        for k, c in enumerate(["#FF6B8A", "#FFFFFF", "#FFD84A", "#B58CFF"] * 9))
    write(f"Map_Page_{n}", wide(f'<rect width="{W}" height="{H}" fill="url(#bg)"/>' + blobs + flowers + trees,
                                W, H, linear("bg", top, mid)), [900, 500])

# ---- tiles -----------------------------------------------------------------------------------------


def tile_disc(fill_id, defs, stroke, lit, extra=""):
    stars = ""
    for k in range(5):
        cx = 30 + k * 22
        colour = "#FFD21F" if k < lit else "#5A4A7A"
        stars += f'<polygon points="{star_points(cx, 128, 10, 4.4)}" fill="{colour}" stroke="#3A2A10" stroke-width="1.5"/>'
    body = ('<ellipse cx="75" cy="124" rx="58" ry="14" fill="#000" opacity="0.22"/>'
            f'<circle cx="75" cy="66" r="58" fill="url(#{fill_id})" stroke="{stroke}" stroke-width="7"/>'
            '<ellipse cx="58" cy="40" rx="26" ry="14" fill="#fff" opacity="0.35"/>' + extra +
            '<rect x="14" y="114" width="122" height="28" rx="14" fill="#2A1E4A" opacity="0.85"/>' + stars)
    return svg(body, 150, 150, defs)


write("Map_Tile_Locked", tile_disc("tl", radial("tl", "#D9DEE6", "#9AA3B2", "#5E6675"), "#4A5160", 0,
                                   '<g transform="translate(117 100) scale(0.85)"><rect x="-15" y="-6" width="30" height="24" rx="5" fill="#FFC83D" stroke="#7A5200" stroke-width="3"/>'
                                   '<path d="M-9 -6 V-13 A9 9 0 0 1 9 -13 V-6" fill="none" stroke="#7A5200" stroke-width="4"/></g>'),
      [150, 150])
for lit in range(5):
    write(f"Map_Tile_Open_{lit}", tile_disc("to", radial("to", "#9CCBFF", "#2F80ED", "#17479A"), "#0E2F6E", lit), [150, 150])
write("Map_Tile_Beated", tile_disc("tb", radial("tb", "#FFF0B0", "#FFC83D", "#B07A00"), "#7A5200", 5,
                                   '<circle cx="75" cy="66" r="46" fill="none" stroke="#fff" stroke-width="3" opacity="0.6"/>'),
      [150, 150])

# ---- quest gates -------------------------------------------------------------------------------------


def gate(posts, bars, extra="", opacity=1.0):
    return svg(f'<g opacity="{opacity}">'
               '<ellipse cx="85" cy="156" rx="70" ry="12" fill="#000" opacity="0.22"/>'
               f'<rect x="14" y="30" width="26" height="126" rx="8" fill="{posts}" stroke="#3A2410" stroke-width="4"/>'
               f'<rect x="130" y="30" width="26" height="126" rx="8" fill="{posts}" stroke="#3A2410" stroke-width="4"/>'
               f'<circle cx="27" cy="30" r="16" fill="{posts}" stroke="#3A2410" stroke-width="4"/>'
               f'<circle cx="143" cy="30" r="16" fill="{posts}" stroke="#3A2410" stroke-width="4"/>'
               + bars + extra + '</g>', 170, 170)


CLOSED = "".join(f'<rect x="{44 + 17 * k}" y="56" width="12" height="96" rx="5" fill="#C98F3A" stroke="#5A3A14" stroke-width="3"/>'
                 for k in range(5)) + '<rect x="40" y="76" width="90" height="14" rx="5" fill="#A8702A"/><rect x="40" y="120" width="90" height="14" rx="5" fill="#A8702A"/>'
LOCK = ('<g transform="translate(85 102)"><rect x="-22" y="-10" width="44" height="36" rx="8" fill="#FFC83D" stroke="#7A5200" stroke-width="4"/>'
        '<path d="M-13 -10 V-20 A13 13 0 0 1 13 -20 V-10" fill="none" stroke="#7A5200" stroke-width="6"/>'
        '<circle cx="0" cy="6" r="5" fill="#7A5200"/></g>')
OPEN = ('<path d="M40 56 L58 66 L58 150 L40 152 Z" fill="#C98F3A" stroke="#5A3A14" stroke-width="3"/>'
        '<path d="M130 56 L112 66 L112 150 L130 152 Z" fill="#C98F3A" stroke="#5A3A14" stroke-width="3"/>'
        '<circle cx="85" cy="104" r="30" fill="#37C257" stroke="#167A31" stroke-width="5"/>'
        '<path d="M70 104 L81 115 L101 93" fill="none" stroke="#fff" stroke-width="8" stroke-linecap="round" stroke-linejoin="round"/>')
write("Map_Gate_Uncompleted", gate("#8A5A2A", CLOSED, LOCK), [170, 170])
write("Map_Gate_Completed", gate("#8A5A2A", OPEN), [170, 170])
write("Map_Gate_Hidden", gate("#8C93A0", CLOSED.replace("#C98F3A", "#B5BBC6").replace("#A8702A", "#9AA1AD"),
                              '<text x="85" y="116" font-family="DejaVu Sans" font-weight="bold" font-size="44" fill="#fff" text-anchor="middle">?</text>',
                              0.8), [170, 170])

# ---- pop-up stars, ribbon, top bar, arrows, map button ----------------------------------------------
write("Map_Star_Locked", svg(f'<polygon points="{star_points(50, 54, 44, 19)}" fill="#8C93A0" stroke="#4A5160" stroke-width="4"/>'
                             '<g transform="translate(50 60)"><rect x="-11" y="-4" width="22" height="17" rx="4" fill="#4A5160"/>'
                             '<path d="M-6 -4 V-9 A6 6 0 0 1 6 -9 V-4" fill="none" stroke="#4A5160" stroke-width="3.5"/></g>'), [150, 150])
write("Map_Star_Open", svg(f'<polygon points="{star_points(50, 54, 44, 19)}" fill="#FFF7E0" stroke="#B07A00" stroke-width="5"/>'
                           f'<polygon points="{star_points(50, 56, 22, 10)}" fill="#FFE27A" opacity="0.8"/>'), [150, 150])
write("Map_Star_Beated", svg(f'<polygon points="{star_points(50, 54, 44, 19)}" fill="url(#sb)" stroke="#7A5200" stroke-width="5"/>'
                             '<ellipse cx="40" cy="38" rx="10" ry="6" fill="#fff" opacity="0.5"/>',
                             defs=radial("sb", "#FFF0B0", "#FFC83D", "#B07A00")), [150, 150])
write("Map_Ribbon", svg('<path d="M10 30 H60 L48 55 L60 80 H10 Z" fill="#B0356A"/><path d="M390 30 H340 L352 55 L340 80 H390 Z" fill="#B0356A"/>'
                        '<rect x="40" y="12" width="320" height="76" rx="16" fill="url(#rb)" stroke="#7A1E48" stroke-width="5"/>',
                        400, 100, linear("rb", "#FF7FB0", "#E0407E")), [700, 150])
write("Map_TopBar", svg('<rect x="0" y="0" width="120" height="120" rx="0" fill="url(#tb)"/>'
                        '<rect x="0" y="108" width="120" height="12" fill="#1A1240" opacity="0.5"/>',
                        120, 120, linear("tb", "#6C4CE0", "#3A2496")), [120, 120], [20, 20, 20, 20])
for name, d in [("Map_Arrow_Up", "M50 26 L78 62 H60 V76 H40 V62 H22 Z"), ("Map_Arrow_Down", "M50 74 L78 38 H60 V24 H40 V38 H22 Z")]:
    write(name, svg('<circle cx="50" cy="50" r="44" fill="url(#ar)" stroke="#0E2F6E" stroke-width="5"/>'
                    f'<path d="{d}" fill="#fff"/>', defs=radial("ar", "#9CCBFF", "#2F80ED", "#17479A")), [140, 140])
write("Icon_Map", svg('<rect x="4" y="4" width="92" height="92" rx="24" fill="url(#mp)" stroke="#167A31" stroke-width="5"/>'
                      '<path d="M20 28 L38 22 L62 30 L80 24 V72 L62 78 L38 70 L20 76 Z" fill="#FFF7E0" stroke="#7A5200" stroke-width="3"/>'
                      '<path d="M38 22 V70 M62 30 V78" stroke="#C9A060" stroke-width="3"/>'
                      '<path d="M28 60 Q40 40 52 52 T74 36" fill="none" stroke="#E8394D" stroke-width="4" stroke-dasharray="5 4"/>'
                      f'<polygon points="{star_points(74, 36, 8, 3.5)}" fill="#FFC83D" stroke="#7A5200" stroke-width="1.5"/>',
                      defs=linear("mp", "#7CF08A", "#2FA83D")), [140, 140])

if __name__ == "__main__":
    print(save_meta(meta), "sprites")
