#!/usr/bin/env python3
"""Writes the challenge screens' sprites into resources/Sprites/ with the project's sprite tool and
adds them to Sprites.json: the home button's frame, the points bar, the points pill, the track's
steps in their three states, the check marks, the player's tag, the two arrows, the trophy's light,
the track's well and the claim caption.

Run from the repository root: python3 progression/challengescreens/tools/make_challenge_screens_sprites.py
It runs engine/gfx/tools/make_sprites.py first (which rewrites every base sprite) and writes
Sprites.json with its `save_meta`, which keeps the entries other rooms' tools wrote.
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "engine", "gfx", "tools", "make_sprites.py")
found = importlib.util.spec_from_file_location("make_sprites", TOOL)
sprites = importlib.util.module_from_spec(found)
found.loader.exec_module(sprites)
svg, write, linear, radial = sprites.svg, sprites.write, sprites.linear, sprites.radial

GOLD, GOLD_DARK, GOLD_LIGHT = "#FFC83D", "#A06A00", "#FFF0B0"
VIOLET, VIOLET_DARK, VIOLET_LIGHT = "#6A4FD8", "#2E1F7A", "#A996FF"
GREEN, GREEN_DARK, GREEN_LIGHT = "#37C257", "#167A31", "#A4F0B2"


def panel(name, w, h, r, top, bottom, stroke, border, sw=6, shine=True):
    defs = linear("g", top, bottom)
    body = (f'<rect x="{sw / 2}" y="{sw / 2}" width="{w - sw}" height="{h - sw}" rx="{r}" fill="url(#g)" '
            f'stroke="{stroke}" stroke-width="{sw}"/>')
    if shine:
        body += (f'<rect x="{sw + 6}" y="{sw + 4}" width="{w - 2 * sw - 12}" height="{h * 0.22:.1f}" rx="{r * 0.6:.1f}" '
                 'fill="#FFFFFF" opacity="0.25"/>')
    write(name, svg(body, w, h, defs), [w, h], [border] * 4)


# The home button: a deep violet card with a gold rim.
panel("ChallengeButton_Frame", 200, 140, 34, "#4B33B8", "#24166E", GOLD, 44, sw=7)
# The points bar's well and its fill.
panel("ChallengeBar_Back", 120, 52, 24, "#1B1248", "#2E2172", "#0E0830", 25, sw=4, shine=False)
panel("ChallengeBar_Fill", 100, 40, 18, "#9CF07A", "#2FAE4A", "#1E7A34", 19, sw=3)
# A pill for the points (the step's badge, the side indicators).
panel("ChallengePill", 120, 56, 27, "#3A2496", "#24166E", GOLD, 27, sw=5, shine=False)
# The steps: locked (muted violet), claimed (green), ready to claim (gold).
panel("ChallengeStep_Locked", 140, 160, 30, "#6E5FA8", "#463A7E", "#2E2560", 44)
panel("ChallengeStep_Claimed", 140, 160, 30, GREEN_LIGHT, GREEN, GREEN_DARK, 44)
panel("ChallengeStep_Ready", 140, 160, 30, GOLD_LIGHT, "#FFB01F", GOLD_DARK, 44, sw=8)
# The claim caption's plate.
panel("ChallengeClaim", 120, 54, 26, "#5BE07A", GREEN_DARK, "#0F5A22", 26, sw=4)
# The track's well.
panel("ChallengeTrack", 120, 120, 36, "#20134F", "#2C1D6A", "#140A3A", 40, sw=5, shine=False)
# The player's tag on the bar.
panel("ChallengeTag", 120, 64, 22, "#FF9A3D", "#E0551A", "#FFFFFF", 30, sw=5)

# Check marks on the bar: an empty ring, a green disc with a tick.
write("ChallengeCheck_Off", svg('<circle cx="35" cy="35" r="29" fill="#2E2172" stroke="#8C7BD8" stroke-width="6"/>'
                                '<circle cx="35" cy="35" r="9" fill="#8C7BD8"/>', 70, 70), [70, 70])
write("ChallengeCheck_On", svg('<circle cx="35" cy="35" r="30" fill="#37C257" stroke="#FFFFFF" stroke-width="6"/>'
                               '<path d="M20 36 L31 47 L51 24" fill="none" stroke="#FFFFFF" stroke-width="9" '
                               'stroke-linecap="round" stroke-linejoin="round"/>', 70, 70), [70, 70])
# The arrows: a chevron pointing left, and its mirror.
for name, d in (("ChallengeArrow_Left", "M66 10 L18 65 L66 120"), ("ChallengeArrow_Right", "M18 10 L66 65 L18 120")):
    write(name, svg(f'<path d="{d}" fill="none" stroke="{GOLD_DARK}" stroke-width="26" '
                    'stroke-linecap="round" stroke-linejoin="round"/>'
                    f'<path d="{d}" fill="none" stroke="{GOLD}" stroke-width="16" '
                    'stroke-linecap="round" stroke-linejoin="round"/>', 84, 130), [84, 130])
# The trophy's light: a soft white glow with rays, tinted by the challenge's colour.
rays = "".join(f'<path d="M230 230 L{230 + 230 * math.cos(a / 12 * 6.2832):.1f} '
               f'{230 + 230 * math.sin(a / 12 * 6.2832):.1f} '
               f'L{230 + 230 * math.cos((a + 0.5) / 12 * 6.2832):.1f} '
               f'{230 + 230 * math.sin((a + 0.5) / 12 * 6.2832):.1f} Z" fill="#FFFFFF" opacity="0.18"/>'
               for a in range(12))
write("ChallengeLight", svg(rays + '<circle cx="230" cy="230" r="150" fill="url(#glow)"/>', 460, 460,
                            '<radialGradient id="glow" cx="50%" cy="50%" r="50%"><stop offset="0" stop-color="#FFFFFF" '
                            'stop-opacity="0.9"/><stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/></radialGradient>'),
      [460, 460])

if __name__ == "__main__":
    print(sprites.save_meta(sprites.meta), "sprites")
