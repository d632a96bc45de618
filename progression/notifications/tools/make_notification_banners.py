#!/usr/bin/env python3
"""Writes the notifications' large images with the game's sprite tool's helpers.

The SVGs go to resources/NotificationBanners/; the desktop's notification service wants a file it
can read as a picture, so each is also rendered to PNG by the `notification_banners` tool
(progression/notifications/tools/render_banners.cpp, built with the game):

    python3 progression/notifications/tools/make_notification_banners.py
    cmake --build build/dev --target notification_banners && build/dev/progression/notifications/notification_banners
"""
import math
import os
import runpy

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
tool = runpy.run_path(os.path.join(ROOT, "engine", "gfx", "tools", "make_sprites.py"), run_name="helpers")
svg, linear, radial, star_points = tool["svg"], tool["linear"], tool["radial"], tool["star_points"]

OUT = os.path.join(ROOT, "resources", "NotificationBanners")
W, H = 512, 256


def banner(name, sky, body):
    text = svg(f'<rect width="{W}" height="{H}" rx="28" fill="url(#sky)"/>'
               '<g opacity="0.18" fill="#fff">'
               + "".join(f'<circle cx="{40 + 61 * i}" cy="{30 + (i * 37) % 190}" r="{6 + (i * 5) % 11}"/>'
                         for i in range(8)) +
               '</g>' + body, W, H, linear("sky", *sky) + radial("glow", "#FFFFFF", "#FFF3A8", "#FFC83D"))
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(text)


def tile(x, y, s, base, dark):
    return (f'<rect x="{x}" y="{y}" width="{s}" height="{s}" rx="{s * 0.22:.1f}" fill="{base}" '
            f'stroke="{dark}" stroke-width="{s * 0.07:.1f}"/>'
            f'<rect x="{x + s * 0.18:.1f}" y="{y + s * 0.14:.1f}" width="{s * 0.5:.1f}" height="{s * 0.16:.1f}" '
            f'rx="{s * 0.08:.1f}" fill="#fff" opacity="0.45"/>')


# A booster come back: a glowing bolt over three tiles.
banner("Banner_Boosters", ("#5AA0F5", "#17479A"),
       tile(70, 140, 80, "#E8394D", "#9E1427") + tile(166, 140, 80, "#37C257", "#167A31")
       + tile(262, 140, 80, "#FFD21F", "#A88400")
       + '<circle cx="400" cy="120" r="78" fill="url(#glow)"/>'
       '<path d="M410 56 L362 132 H398 L384 190 L440 106 H404 Z" fill="#FF8C1A" stroke="#B35400" '
       'stroke-width="6" stroke-linejoin="round"/>')

# The x2 mode: a sweet "x2" badge among stars.
banner("Banner_SugarTime", ("#FF9AD0", "#A81E6E"),
       '<circle cx="256" cy="128" r="96" fill="url(#glow)" stroke="#B07A00" stroke-width="8"/>'
       '<path d="M196 92 L236 164 M236 92 L196 164" stroke="#A81E6E" stroke-width="20" stroke-linecap="round"/>'
       '<path d="M258 104 Q258 84 284 84 Q312 84 312 108 Q312 126 286 144 L258 166 H316" fill="none" '
       'stroke="#A81E6E" stroke-width="18" stroke-linecap="round" stroke-linejoin="round"/>'
       + "".join(f'<polygon points="{star_points(cx, cy, r, r * 0.45)}" fill="#FFF3A8"/>'
                 for cx, cy, r in ((84, 80, 30), (430, 70, 24), (100, 190, 20), (420, 186, 32))))

# A challenge: a trophy cup with a bone.
banner("Banner_Challenge", ("#FFCB8A", "#B35400"),
       '<path d="M196 52 H316 V96 Q316 168 256 176 Q196 168 196 96 Z" fill="url(#glow)" stroke="#B07A00" stroke-width="8"/>'
       '<path d="M196 70 H160 Q150 120 200 130 M316 70 H352 Q362 120 312 130" fill="none" stroke="#B07A00" stroke-width="8"/>'
       '<rect x="236" y="176" width="40" height="26" fill="#FFC83D" stroke="#B07A00" stroke-width="6"/>'
       '<rect x="206" y="202" width="100" height="24" rx="8" fill="#FFC83D" stroke="#B07A00" stroke-width="6"/>'
       '<g transform="rotate(-20 410 150)"><rect x="370" y="140" width="80" height="22" rx="11" fill="#fff"/>'
       '<circle cx="370" cy="140" r="14" fill="#fff"/><circle cx="370" cy="162" r="14" fill="#fff"/>'
       '<circle cx="450" cy="140" r="14" fill="#fff"/><circle cx="450" cy="162" r="14" fill="#fff"/></g>')

# The wheel: six coloured slices and a pointer.
slices = ""
colours = ("#E8394D", "#2F80ED", "#37C257", "#FF8C1A", "#FF5FB4", "#FFD21F")
for i, c in enumerate(colours):
    a0, a1 = math.radians(i * 60 - 90), math.radians(i * 60 - 30)
    slices += (f'<path d="M256 132 L{256 + 100 * math.cos(a0):.1f} {132 + 100 * math.sin(a0):.1f} '
               f'A100 100 0 0 1 {256 + 100 * math.cos(a1):.1f} {132 + 100 * math.sin(a1):.1f} Z" fill="{c}"/>')
banner("Banner_Spin", ("#9CCBFF", "#2F80ED"),
       '<circle cx="256" cy="132" r="108" fill="#FFC83D" stroke="#B07A00" stroke-width="8"/>' + slices
       + '<circle cx="256" cy="132" r="20" fill="#fff" stroke="#B07A00" stroke-width="6"/>'
       '<path d="M256 16 L276 48 H236 Z" fill="#fff" stroke="#17479A" stroke-width="6" stroke-linejoin="round"/>')
