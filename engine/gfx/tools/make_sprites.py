#!/usr/bin/env python3
"""Writes the game's SVG sprites and Sprites.json into resources/Sprites/.

Run from the repository root: python3 engine/gfx/tools/make_sprites.py
"""
import json
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "resources", "Sprites")

COLOURS = {  # name: (base, dark, light)
    "Rojo": ("#E8394D", "#9E1427", "#FF9AA5"),
    "Azul": ("#2F80ED", "#17479A", "#9CCBFF"),
    "Verde": ("#37C257", "#167A31", "#A4F0B2"),
    "Naranja": ("#FF8C1A", "#B35400", "#FFCB8A"),
    "Rosa": ("#FF5FB4", "#A81E6E", "#FFC0E2"),
    "Amarillo": ("#FFD21F", "#A88400", "#FFF3A8"),
}
GOLD = ("#FFC83D", "#B07A00", "#FFF0B0")
meta = {}


def svg(body, w=100, h=100, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f"<defs>{defs}</defs>{body}</svg>\n")


def radial(id_, light, base, dark, cx=0.38, cy=0.3):
    return (f'<radialGradient id="{id_}" cx="{cx * 100:g}%" cy="{cy * 100:g}%" r="80%">'
            f'<stop offset="0" stop-color="{light}"/><stop offset="0.55" stop-color="{base}"/>'
            f'<stop offset="1" stop-color="{dark}"/></radialGradient>')


def linear(id_, top, bottom, x2=0, y2=1):
    return (f'<linearGradient id="{id_}" x1="0%" y1="0%" x2="{x2 * 100:g}%" y2="{y2 * 100:g}%">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')


def write(name, text, size=None, border=None):
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(text)
    m = {}
    if size:
        m["size"] = size
    if border:
        m["border"] = border
    if m:
        meta[name] = m


def star_points(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180 / n)
        pts.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return " ".join(pts)


# Shapes per colour: each a path in a 100x100 box centred at (50, 52).
SHAPES = {
    "Rojo": '<circle cx="50" cy="52" r="38"/>',
    "Azul": '<path d="M50 10 C66 32 86 48 86 64 A36 34 0 0 1 14 64 C14 48 34 32 50 10 Z"/>',
    "Verde": '<path d="M50 12 L86 34 L86 72 L50 92 L14 72 L14 34 Z"/>',
    "Naranja": f'<polygon points="{star_points(50, 54, 42, 21)}" stroke-linejoin="round"/>',
    "Rosa": '<path d="M50 88 C20 66 10 52 12 36 C14 20 32 12 44 22 C47 25 49 28 50 31 C51 28 53 25 56 22 C68 12 86 20 88 36 C90 52 80 66 50 88 Z"/>',
    "Amarillo": '<path d="M50 8 L90 50 L50 94 L10 50 Z"/>',
}


def shape_fill(shape, fill, extra=""):
    return shape.replace("/>", f' fill="{fill}" {extra}/>', 1)


def tile(colour, overlay=""):
    base, dark, light = COLOURS[colour]
    shape = SHAPES[colour]
    defs = radial("g", light, base, dark) + (
        '<radialGradient id="hl" cx="50%" cy="50%" r="50%"><stop offset="0" stop-color="#fff" stop-opacity="0.85"/>'
        '<stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>')
    body = ('<g transform="translate(0 3)" opacity="0.28">' + shape_fill(shape, "#000") + "</g>"
            + shape_fill(shape, "url(#g)", f'stroke="{dark}" stroke-width="4"')
            + '<ellipse cx="38" cy="34" rx="14" ry="9" fill="url(#hl)" transform="rotate(-25 38 34)"/>'
            + overlay)
    return svg(body, defs=defs)


def stripes(horizontal, double):
    bands = []
    offsets = [-9, 9] if double else [0]
    for o in offsets:
        if horizontal:
            bands.append(f'<rect x="10" y="{47 + o}" width="80" height="10" rx="5" fill="#fff" opacity="0.92" stroke="#00000040" stroke-width="1.5"/>')
        else:
            bands.append(f'<rect x="{45 + o}" y="12" width="10" height="80" rx="5" fill="#fff" opacity="0.92" stroke="#00000040" stroke-width="1.5"/>')
    if horizontal:
        arrows = '<path d="M4 52 L14 44 L14 60 Z M96 52 L86 44 L86 60 Z" fill="#fff"/>'
    else:
        arrows = '<path d="M50 4 L42 14 L58 14 Z M50 98 L42 88 L58 88 Z" fill="#fff"/>'
    return "".join(bands) + arrows


OVERLAYS = {
    "Horizontal4": stripes(True, False),
    "Vertical4": stripes(False, False),
    "Horizontal5": stripes(True, True),
    "Vertical5": stripes(False, True),
    "L212": '<circle cx="50" cy="52" r="20" fill="none" stroke="#fff" stroke-width="6" opacity="0.95"/>'
            '<circle cx="50" cy="52" r="8" fill="#fff"/>',
    "T32": f'<polygon points="{star_points(50, 52, 26, 11, 6)}" fill="#fff" opacity="0.95" stroke="#00000040" stroke-width="1.5"/>',
}

for c in COLOURS:
    write(f"Tile_{c}", tile(c), [136, 136])
    for t, o in OVERLAYS.items():
        write(f"Tile_{c}_{t}", tile(c, o), [136, 136])

# ---- obstacles -------------------------------------------------------------
write("Obstacle_Basket", svg(
    '<circle cx="50" cy="52" r="40" fill="url(#b)" stroke="#7A2E00" stroke-width="4"/>'
    '<path d="M10 52 H90 M50 12 V92" stroke="#5A2000" stroke-width="3.5" fill="none"/>'
    '<path d="M24 20 C40 36 40 68 24 84 M76 20 C60 36 60 68 76 84" stroke="#5A2000" stroke-width="3.5" fill="none"/>'
    '<ellipse cx="36" cy="32" rx="10" ry="6" fill="#fff" opacity="0.45" transform="rotate(-30 36 32)"/>',
    defs=radial("b", "#FFB36B", "#F06A10", "#A83E00")), [136, 136])
write("Obstacle_Ice", svg(
    '<rect x="6" y="6" width="88" height="88" rx="16" fill="url(#i)" stroke="#E8FBFF" stroke-width="4" opacity="0.78"/>'
    '<path d="M20 24 L40 44 M60 18 L72 30 M24 70 L34 60 M62 64 L80 82" stroke="#fff" stroke-width="4" stroke-linecap="round" opacity="0.9"/>'
    '<path d="M14 14 H50" stroke="#fff" stroke-width="5" stroke-linecap="round" opacity="0.8"/>',
    defs=linear("i", "#DFF8FF", "#7CCBEA", 1, 1)), [136, 136])
bars = "".join(f'<rect x="{x}" y="8" width="8" height="84" rx="4" fill="url(#m)" stroke="#3B4552" stroke-width="2"/>' for x in (18, 38, 58, 78))
write("Obstacle_Jail", svg(
    '<rect x="8" y="8" width="84" height="84" rx="10" fill="none" stroke="#46505E" stroke-width="6"/>' + bars +
    '<rect x="8" y="44" width="84" height="10" rx="3" fill="url(#m)" stroke="#3B4552" stroke-width="2"/>'
    '<rect x="40" y="38" width="20" height="22" rx="4" fill="#FFC83D" stroke="#8A5A00" stroke-width="2.5"/>'
    '<circle cx="50" cy="47" r="3.5" fill="#5A3A00"/><rect x="48.5" y="48" width="3" height="7" fill="#5A3A00"/>',
    defs=linear("m", "#D9E1EA", "#7D8896", 1, 0)), [136, 136])
write("Obstacle_JailKey", svg(
    '<circle cx="34" cy="38" r="18" fill="none" stroke="url(#k)" stroke-width="10"/>'
    '<path d="M46 50 L82 86 M64 68 L72 60 M74 78 L82 70" stroke="url(#k)" stroke-width="10" stroke-linecap="round"/>'
    '<circle cx="34" cy="38" r="18" fill="none" stroke="#8A5A00" stroke-width="2" transform="translate(0 0)"/>',
    defs=linear("k", GOLD[2], GOLD[1], 1, 1)), [136, 136])
write("Obstacle_Pineapple", svg(
    '<path d="M50 32 L38 8 L48 18 L50 4 L54 18 L64 8 Z" fill="#3FAE3F" stroke="#1D6B1D" stroke-width="2.5" stroke-linejoin="round"/>'
    '<ellipse cx="50" cy="62" rx="26" ry="32" fill="url(#p)" stroke="#8A5A00" stroke-width="3"/>'
    '<path d="M30 50 L70 80 M30 74 L70 44 M36 38 L66 60 M34 86 L64 40" stroke="#B57800" stroke-width="2" opacity="0.7"/>',
    defs=radial("p", "#FFF1A0", "#FFC21F", "#C98A00")), [136, 136])
write("Obstacle_Box", svg(
    '<rect x="8" y="10" width="84" height="82" rx="8" fill="url(#w)" stroke="#6B3E17" stroke-width="4"/>'
    '<rect x="8" y="10" width="84" height="16" rx="6" fill="#C98A4E" stroke="#6B3E17" stroke-width="3"/>'
    '<path d="M18 30 L82 86 M82 30 L18 86" stroke="#8A5526" stroke-width="7" stroke-linecap="round"/>'
    '<path d="M14 40 H86 M14 62 H86" stroke="#8A5526" stroke-width="2" opacity="0.4"/>',
    defs=linear("w", "#E8B27A", "#B9793D")), [136, 136])
rays = "".join(f'<path d="M50 50 L{50 + 46 * math.cos(math.radians(a - 8)):.1f} {50 + 46 * math.sin(math.radians(a - 8)):.1f} '
               f'L{50 + 46 * math.cos(math.radians(a + 8)):.1f} {50 + 46 * math.sin(math.radians(a + 8)):.1f} Z" fill="#FFB020"/>'
               for a in range(0, 360, 30))
write("Obstacle_Sun", svg(
    rays + '<circle cx="50" cy="50" r="28" fill="url(#s)" stroke="#D97A00" stroke-width="3"/>'
    '<circle cx="41" cy="46" r="3.5" fill="#7A3A00"/><circle cx="59" cy="46" r="3.5" fill="#7A3A00"/>'
    '<path d="M40 58 Q50 67 60 58" stroke="#7A3A00" stroke-width="3" fill="none" stroke-linecap="round"/>',
    defs=radial("s", "#FFF6B0", "#FFD43B", "#FFA000")), [136, 136])
blades = "".join(f'<ellipse cx="50" cy="24" rx="9" ry="22" fill="#FFE680" stroke="#C98A00" stroke-width="2" transform="rotate({a} 50 50)"/>' for a in (0, 90, 180, 270))
write("Obstacle_SunBlades", svg(blades + '<circle cx="50" cy="50" r="7" fill="#C98A00"/>'), [136, 136])
write("Obstacle_Sausage", svg(
    '<path d="M16 66 C8 40 30 20 50 34 C70 20 92 40 84 66" fill="none" stroke="#7A2A14" stroke-width="26" stroke-linecap="round"/>'
    '<path d="M16 66 C8 40 30 20 50 34 C70 20 92 40 84 66" fill="none" stroke="url(#z)" stroke-width="20" stroke-linecap="round"/>'
    '<path d="M22 52 C24 40 34 34 44 38" fill="none" stroke="#fff" stroke-width="4" stroke-linecap="round" opacity="0.5"/>',
    defs=linear("z", "#F07A5A", "#B8391C")), [136, 136])
for k in range(1, 6):
    segs = "".join(f'<rect x="{12 + i * 16}" y="78" width="12" height="10" rx="3" fill="{"#FFC83D" if i < k else "#00000050"}" stroke="#5A2A00" stroke-width="1.5"/>' for i in range(5))
    write(f"Obstacle_SausageCharge{k}", svg(segs), [136, 136])

# ---- boosters and helpers --------------------------------------------------
def icon(body, defs, bg=("#6C4CE0", "#3A2496")):
    d = defs + radial("bg", "#B9A6FF", bg[0], bg[1])
    return svg('<circle cx="50" cy="50" r="46" fill="url(#bg)" stroke="#FFFFFF" stroke-width="4"/>' + body, defs=d)


write("Booster_KingDog", icon(
    '<ellipse cx="50" cy="58" rx="24" ry="22" fill="#D9A066" stroke="#6B3E17" stroke-width="3"/>'
    '<ellipse cx="28" cy="50" rx="9" ry="18" fill="#8A5526" transform="rotate(20 28 50)"/>'
    '<ellipse cx="72" cy="50" rx="9" ry="18" fill="#8A5526" transform="rotate(-20 72 50)"/>'
    '<circle cx="42" cy="54" r="4" fill="#222"/><circle cx="58" cy="54" r="4" fill="#222"/>'
    '<ellipse cx="50" cy="66" rx="7" ry="5" fill="#222"/>'
    '<path d="M30 34 L34 16 L44 28 L50 12 L56 28 L66 16 L70 34 Z" fill="url(#gd)" stroke="#8A5A00" stroke-width="2.5" stroke-linejoin="round"/>',
    linear("gd", GOLD[2], GOLD[0])), [160, 160])
write("Booster_LataDeComida", icon(
    '<rect x="26" y="30" width="48" height="46" rx="6" fill="url(#tin)" stroke="#3B4552" stroke-width="3"/>'
    '<ellipse cx="50" cy="30" rx="24" ry="7" fill="#E6ECF2" stroke="#3B4552" stroke-width="3"/>'
    '<rect x="26" y="44" width="48" height="18" fill="#E8394D"/>'
    '<path d="M40 53 a5 4 0 1 1 10 0 a5 4 0 1 1 10 0" fill="none" stroke="#fff" stroke-width="3"/>',
    linear("tin", "#D9E1EA", "#8C97A4", 1, 0)), [160, 160])
write("Booster_AgujeroNegro", icon(
    '<circle cx="50" cy="50" r="30" fill="url(#hole)"/>'
    '<path d="M20 50 C30 30 70 30 80 50" stroke="#C9A6FF" stroke-width="4" fill="none"/>'
    '<path d="M26 62 C40 72 64 70 76 58" stroke="#9C7BFF" stroke-width="3" fill="none"/>'
    '<circle cx="50" cy="50" r="10" fill="#000"/>',
    radial("hole", "#000000", "#1A0B3D", "#6B4CC4", 0.5, 0.5), bg=("#26185E", "#0E0830")), [160, 160])
write("Booster_Ovni", icon(
    '<ellipse cx="50" cy="44" rx="16" ry="14" fill="#9CEBFF" stroke="#1B4F6B" stroke-width="3"/>'
    '<ellipse cx="50" cy="54" rx="34" ry="12" fill="url(#ufo)" stroke="#3B4552" stroke-width="3"/>'
    '<circle cx="32" cy="55" r="3" fill="#FFD21F"/><circle cx="50" cy="58" r="3" fill="#FFD21F"/><circle cx="68" cy="55" r="3" fill="#FFD21F"/>'
    '<path d="M38 66 L30 86 H70 L62 66 Z" fill="#FFF3A8" opacity="0.6"/>',
    linear("ufo", "#E6ECF2", "#8C97A4")), [160, 160])
write("Booster_Frisbee", icon(
    '<ellipse cx="50" cy="52" rx="34" ry="16" fill="url(#fr)" stroke="#9E1427" stroke-width="3"/>'
    '<ellipse cx="50" cy="48" rx="22" ry="8" fill="none" stroke="#fff" stroke-width="3" opacity="0.8"/>'
    '<path d="M12 40 L24 44 M10 52 L22 52 M12 64 L24 60" stroke="#fff" stroke-width="3" stroke-linecap="round"/>',
    radial("fr", "#FF9AA5", "#E8394D", "#9E1427")), [160, 160])
write("Booster_Aspirador", icon(
    '<rect x="30" y="40" width="40" height="32" rx="12" fill="url(#vac)" stroke="#167A31" stroke-width="3"/>'
    '<circle cx="40" cy="74" r="6" fill="#333"/><circle cx="62" cy="74" r="6" fill="#333"/>'
    '<path d="M50 40 C50 24 66 18 76 24" stroke="#555" stroke-width="6" fill="none" stroke-linecap="round"/>'
    '<rect x="70" y="18" width="14" height="10" rx="3" fill="#444"/>',
    linear("vac", "#A4F0B2", "#37C257")), [160, 160])
# The booster slot of the first tutorial matches: a grey disc with a padlock in the booster's place.
write("Booster_Locked", icon(
    '<path d="M36 46 V36 A14 14 0 0 1 64 36 V46" stroke="#D5DAE2" stroke-width="8" fill="none"/>'
    '<rect x="28" y="44" width="44" height="34" rx="8" fill="url(#lk)" stroke="#A06A00" stroke-width="3.5"/>'
    '<circle cx="50" cy="58" r="5" fill="#A06A00"/><rect x="47.5" y="60" width="5" height="10" rx="1.5" fill="#A06A00"/>',
    linear("lk", GOLD[2], GOLD[0]), bg=("#7A8292", "#3E4450")), [160, 160])
write("Helper_Shuffle", icon(
    '<path d="M24 36 H44 C56 36 56 64 68 64 H76" stroke="#fff" stroke-width="7" fill="none" stroke-linecap="round"/>'
    '<path d="M24 64 H44 C56 64 56 36 68 36 H76" stroke="#fff" stroke-width="7" fill="none" stroke-linecap="round"/>'
    '<path d="M74 26 L86 36 L74 46 Z M74 54 L86 64 L74 74 Z" fill="#fff"/>', "",
    bg=("#FF8C1A", "#B35400")), [160, 160])
write("Helper_TennisBall", icon(
    '<circle cx="50" cy="50" r="30" fill="url(#tb)" stroke="#7A8A00" stroke-width="3"/>'
    '<path d="M26 32 C42 44 42 56 26 68 M74 32 C58 44 58 56 74 68" stroke="#fff" stroke-width="5" fill="none"/>',
    radial("tb", "#F6FFB0", "#D7EC2A", "#9AAE00"), bg=("#2F80ED", "#17479A")), [160, 160])

# ---- avatars ---------------------------------------------------------------
def dog(fur, ear, bg, spot=None):
    defs = radial("abg", "#FFFFFF", bg, bg)
    s = f'<ellipse cx="60" cy="44" rx="9" ry="7" fill="{spot}"/>' if spot else ""
    return svg(
        '<rect x="0" y="0" width="100" height="100" rx="18" fill="url(#abg)"/>'
        f'<ellipse cx="24" cy="46" rx="12" ry="24" fill="{ear}" transform="rotate(18 24 46)"/>'
        f'<ellipse cx="76" cy="46" rx="12" ry="24" fill="{ear}" transform="rotate(-18 76 46)"/>'
        f'<ellipse cx="50" cy="56" rx="28" ry="30" fill="{fur}"/>' + s +
        '<ellipse cx="50" cy="72" rx="16" ry="12" fill="#FFF4E6"/>'
        '<circle cx="39" cy="50" r="5" fill="#1E1E1E"/><circle cx="61" cy="50" r="5" fill="#1E1E1E"/>'
        '<circle cx="40.5" cy="48.5" r="1.6" fill="#fff"/><circle cx="62.5" cy="48.5" r="1.6" fill="#fff"/>'
        '<ellipse cx="50" cy="66" rx="7" ry="5" fill="#1E1E1E"/>'
        '<path d="M50 71 V76 M42 77 Q50 84 58 77" stroke="#1E1E1E" stroke-width="2.5" fill="none" stroke-linecap="round"/>',
        defs=defs)


DOGS = [("#D9A066", "#8A5526", "#BDE3FF", None), ("#F2F2F2", "#3A3A3A", "#FFD6E8", "#3A3A3A"),
        ("#C0703A", "#6B3E17", "#D5F5C8", None), ("#8C8C8C", "#4A4A4A", "#FFE9B0", "#F2F2F2"),
        ("#F5D29A", "#D9A066", "#D8CCFF", None), ("#3A3A3A", "#1E1E1E", "#FFC9B0", "#C0703A")]
for i, d in enumerate(DOGS, 1):
    write(f"Avatar_Dog{i:03d}", dog(*d), [128, 128])
write("Avatar_Anon", svg(
    '<rect x="0" y="0" width="100" height="100" rx="18" fill="#C9D3E0"/>'
    '<circle cx="50" cy="38" r="18" fill="#8796AA"/><path d="M16 92 C18 64 82 64 84 92 Z" fill="#8796AA"/>'), [128, 128])
write("Avatar_Trainer", svg(
    '<rect x="0" y="0" width="100" height="100" rx="18" fill="#FFE9B0"/>'
    '<circle cx="50" cy="44" r="22" fill="#F5C9A0"/>'
    '<path d="M26 40 C26 18 74 18 74 40 L74 32 C70 20 30 20 26 32 Z" fill="#E8394D"/>'
    '<rect x="22" y="34" width="56" height="8" rx="4" fill="#E8394D"/><rect x="50" y="34" width="30" height="6" rx="3" fill="#B8222F"/>'
    '<circle cx="42" cy="46" r="3" fill="#1E1E1E"/><circle cx="58" cy="46" r="3" fill="#1E1E1E"/>'
    '<path d="M42 55 Q50 61 58 55" stroke="#7A3A00" stroke-width="2.5" fill="none" stroke-linecap="round"/>'
    '<path d="M18 98 C20 70 80 70 82 98 Z" fill="#2F80ED"/><path d="M50 72 L44 98 M50 72 L56 98" stroke="#fff" stroke-width="3"/>'), [128, 128])

# ---- panels, buttons, frames (9-sliced) -------------------------------------
def panel(fill_top, fill_bottom, stroke, name, w=120, h=120, r=28, sw=5, shadow=True, border=40):
    defs = linear("pf", fill_top, fill_bottom)
    sh = f'<rect x="4" y="10" width="{w - 8}" height="{h - 12}" rx="{r}" fill="#000" opacity="0.25"/>' if shadow else ""
    body = (sh + f'<rect x="{sw / 2 + 2}" y="{sw / 2 + 2}" width="{w - sw - 4}" height="{h - sw - 10}" rx="{r}" '
            f'fill="url(#pf)" stroke="{stroke}" stroke-width="{sw}"/>'
            f'<rect x="{sw + 8}" y="{sw + 6}" width="{w - 2 * sw - 16}" height="10" rx="5" fill="#fff" opacity="0.35"/>')
    write(name, svg(body, w, h, defs), [w, h], [border, border, border, border])


panel("#FFF9EE", "#F4E4C8", "#C9A46E", "Panel")
panel("#3A4A86", "#24305E", "#141C3C", "PanelDark")
panel("#6C4CE0", "#4A2FB0", "#2A1A70", "PanelPurple")
panel("#67D86E", "#2FA83D", "#1A6B25", "Button_Green")
panel("#5AA8FF", "#2F6FDB", "#1B3F8A", "Button_Blue")
panel("#FFB347", "#F07A10", "#9A4700", "Button_Orange")
panel("#FF6B7A", "#D8283D", "#851222", "Button_Red")
panel("#D5DAE2", "#A7AFBC", "#6B7382", "Button_Grey")
panel("#FFE27A", "#FFB820", "#A06A00", "Button_Gold")
write("Frame", svg('<rect x="5" y="5" width="110" height="110" rx="24" fill="none" stroke="#FFC83D" stroke-width="8"/>'
                   '<rect x="11" y="11" width="98" height="98" rx="19" fill="none" stroke="#fff" stroke-width="2" opacity="0.6"/>', 120, 120),
      [120, 120], [36, 36, 36, 36])
write("BoardBackground", svg('<rect x="3" y="3" width="114" height="114" rx="22" fill="#1B2550" opacity="0.82" stroke="#8FA4FF" stroke-width="4"/>', 120, 120),
      [120, 120], [34, 34, 34, 34])
write("Cell", svg('<rect x="3" y="3" width="94" height="94" rx="14" fill="#FFFFFF" opacity="0.1"/>'), [136, 136])
write("CellAlt", svg('<rect x="3" y="3" width="94" height="94" rx="14" fill="#FFFFFF" opacity="0.18"/>'), [136, 136])
write("Bar_Back", svg('<rect x="2" y="2" width="96" height="36" rx="18" fill="#141C3C" stroke="#0A0F24" stroke-width="3"/>', 100, 40),
      [100, 40], [20, 18, 20, 18])
write("Bar_Fill", svg('<rect x="3" y="3" width="94" height="34" rx="17" fill="url(#bf)"/><rect x="12" y="8" width="76" height="7" rx="3.5" fill="#fff" opacity="0.45"/>', 100, 40,
                      linear("bf", "#7CF08A", "#2FA83D")), [100, 40], [20, 18, 20, 18])
write("Bar_FillGold", svg('<rect x="3" y="3" width="94" height="34" rx="17" fill="url(#bf)"/><rect x="12" y="8" width="76" height="7" rx="3.5" fill="#fff" opacity="0.45"/>', 100, 40,
                          linear("bf", GOLD[2], GOLD[0])), [100, 40], [20, 18, 20, 18])

# ---- icons -----------------------------------------------------------------
write("Coin", svg('<circle cx="50" cy="50" r="44" fill="url(#c)" stroke="#A06A00" stroke-width="5"/>'
                  '<circle cx="50" cy="50" r="32" fill="none" stroke="#FFF3B0" stroke-width="4" opacity="0.8"/>'
                  '<path d="M42 32 H58 M50 32 V70 M40 70 H60" stroke="#A06A00" stroke-width="8" stroke-linecap="round"/>',
                  defs=radial("c", GOLD[2], GOLD[0], GOLD[1])), [96, 96])
write("Trophy", svg('<path d="M30 14 H70 V40 C70 58 58 66 50 66 C42 66 30 58 30 40 Z" fill="url(#t)" stroke="#A06A00" stroke-width="4"/>'
                    '<path d="M30 22 H16 C16 40 26 46 32 46 M70 22 H84 C84 40 74 46 68 46" fill="none" stroke="#A06A00" stroke-width="5"/>'
                    '<rect x="44" y="64" width="12" height="14" fill="#E0A000"/><rect x="30" y="78" width="40" height="12" rx="3" fill="#8A5526"/>',
                    defs=linear("t", GOLD[2], GOLD[0])), [96, 96])
write("Star", svg(f'<polygon points="{star_points(50, 54, 46, 20)}" fill="url(#st)" stroke="#A06A00" stroke-width="4" stroke-linejoin="round"/>',
                  defs=radial("st", GOLD[2], GOLD[0], GOLD[1])), [96, 96])
write("Bone", svg('<path d="M26 40 A12 12 0 1 1 36 28 L64 28 A12 12 0 1 1 74 40 A12 12 0 1 1 64 72 L36 72 A12 12 0 1 1 26 60 Z" '
                  'fill="#FFF7E8" stroke="#B89B6E" stroke-width="4" transform="translate(0 0)"/>'), [96, 96])
write("Icon_Close", svg('<circle cx="50" cy="50" r="44" fill="#E8394D" stroke="#fff" stroke-width="6"/>'
                        '<path d="M34 34 L66 66 M66 34 L34 66" stroke="#fff" stroke-width="10" stroke-linecap="round"/>'), [80, 80])
write("Icon_Settings", svg('<circle cx="50" cy="50" r="30" fill="none" stroke="#fff" stroke-width="14" stroke-dasharray="11 8.6"/>'
                           '<circle cx="50" cy="50" r="22" fill="#fff"/><circle cx="50" cy="50" r="10" fill="#5B3CC4"/>'), [80, 80])
write("Icon_Back", svg('<path d="M62 16 L28 50 L62 84" stroke="#fff" stroke-width="14" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'), [80, 80])
write("Icon_Lock", svg('<path d="M32 46 V32 A18 18 0 0 1 68 32 V46" stroke="#A7AFBC" stroke-width="9" fill="none"/>'
                       '<rect x="22" y="44" width="56" height="44" rx="10" fill="#FFC83D" stroke="#A06A00" stroke-width="4"/>'
                       '<circle cx="50" cy="62" r="6" fill="#A06A00"/><rect x="47" y="64" width="6" height="12" fill="#A06A00"/>'), [80, 80])
write("Icon_Play", svg('<path d="M30 16 L84 50 L30 84 Z" fill="#fff" stroke-linejoin="round"/>'), [80, 80])
write("Icon_Clock", svg('<circle cx="50" cy="50" r="40" fill="#fff" stroke="#2A1A70" stroke-width="8"/>'
                        '<path d="M50 24 V50 L66 60" stroke="#2A1A70" stroke-width="7" fill="none" stroke-linecap="round"/>'), [80, 80])
write("Icon_Cookie", svg('<path d="M50 6 A44 44 0 1 0 94 52 A13 13 0 0 1 78 36 A13 13 0 0 1 62 18 A12 12 0 0 1 50 6 Z" '
                         'fill="url(#ck)" stroke="#8A5526" stroke-width="4" stroke-linejoin="round"/>'
                         + "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#5A3214"/>'
                                   for x, y, r in [(30, 34, 6), (52, 46, 5), (28, 62, 5), (50, 72, 7), (72, 64, 5), (40, 86, 4)]),
                         defs=radial("ck", "#F6D9A0", "#E0A85A", "#B9783A")), [96, 96])

# ---- backgrounds and effects -----------------------------------------------
dots = "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#fff" opacity="0.06"/>'
               for x, y, r in [(40, 120, 60), (300, 200, 90), (120, 480, 70), (320, 620, 110), (60, 760, 50), (220, 360, 40)])
paws = "".join(f'<g transform="translate({x} {y}) rotate({a})" fill="#fff" opacity="0.07"><ellipse cx="0" cy="8" rx="12" ry="10"/>'
               f'<circle cx="-11" cy="-6" r="5"/><circle cx="-4" cy="-12" r="5"/><circle cx="4" cy="-12" r="5"/><circle cx="11" cy="-6" r="5"/></g>'
               for x, y, a in [(80, 260, -20), (290, 90, 15), (250, 440, 30), (70, 600, -10), (330, 760, 20), (180, 700, -30)])
write("Background_Arena", svg('<rect width="360" height="640" fill="url(#bg)"/>' + dots + paws, 360, 640,
                              linear("bg", "#5B3CC4", "#1E2A5A")), [1080, 1920])
write("Background_Menu", svg('<rect width="360" height="640" fill="url(#bg)"/>' + dots + paws, 360, 640,
                             linear("bg", "#2F9BFF", "#2A1A70")), [1080, 1920])
write("Particle", svg('<circle cx="50" cy="50" r="48" fill="url(#pt)"/>',
                      defs='<radialGradient id="pt"><stop offset="0" stop-color="#fff"/><stop offset="0.4" stop-color="#fff" stop-opacity="0.7"/>'
                           '<stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>'), [64, 64])
write("Sparkle", svg(f'<polygon points="{star_points(50, 50, 48, 8, 4)}" fill="#fff"/>'), [64, 64])
write("White", svg('<rect width="10" height="10" fill="#fff"/>', 10, 10), [8, 8])
write("Glow", svg('<circle cx="50" cy="50" r="50" fill="url(#gl)"/>',
                  defs='<radialGradient id="gl"><stop offset="0" stop-color="#fff" stop-opacity="0.9"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>'),
      [256, 256])

# ---- home screen: arenas, toggles, menu icons --------------------------------
ARENA_SKIES = [("#8FD3FF", "#3D7BD9"), ("#FFD6A0", "#E0703A"), ("#C9F2B0", "#3F9E4A"), ("#E3C9FF", "#6C4CE0"),
               ("#FFE9A0", "#D99A10"), ("#B0F0EE", "#1E8C8A"), ("#FFC2D6", "#C23A72"), ("#D0D8E8", "#4A5A80"),
               ("#FFDCC0", "#B8562A"), ("#C0E8FF", "#2A5AA8"), ("#F0F0B0", "#7A8A20")]
ARENA_GROUNDS = ["#5CBF4A", "#D9A066", "#3F8F3A", "#8A6AD9", "#E8C25A", "#2FA8A0", "#E86A9A", "#8A96B0",
                 "#C0703A", "#4A7AD0", "#A0B040"]
for n in range(1, 22):
    top, bottom = ARENA_SKIES[(n - 1) % len(ARENA_SKIES)]
    ground = ARENA_GROUNDS[(n * 3) % len(ARENA_GROUNDS)]
    hills = "".join(f'<ellipse cx="{x}" cy="{210 + (k % 2) * 14}" rx="{90 + 10 * (k % 3)}" ry="{44 + 6 * k}" fill="{ground}" opacity="{0.55 + 0.15 * (k % 2)}"/>'
                    for k, x in enumerate([30, 150, 270]))
    bones = "".join(f'<g transform="translate({40 + 50 * k} {36 + 22 * ((k + n) % 3)}) rotate({(k * 37 + n * 11) % 60 - 30})" opacity="0.35">'
                    '<path d="M-14 -4 A5 5 0 1 1 -10 -9 L10 -9 A5 5 0 1 1 14 -4 A5 5 0 1 1 10 5 L-10 5 A5 5 0 1 1 -14 -4 Z" fill="#fff"/></g>'
                    for k in range(n % 4 + 2))
    stars = "".join(f'<polygon points="{star_points(260 - 26 * k, 40 + 12 * (k % 2), 9, 4)}" fill="#FFF3B0"/>'
                    for k in range((n - 1) // 5 + 1))
    write(f"Arena_{n:02d}", svg(
        '<rect width="300" height="300" rx="26" fill="url(#sky)"/>' + bones + stars + hills +
        f'<rect y="222" width="300" height="78" fill="{ground}"/>'
        '<ellipse cx="150" cy="250" rx="110" ry="22" fill="#fff" opacity="0.25"/>'
        f'<text x="150" y="290" font-family="DejaVu Sans" font-weight="bold" font-size="26" fill="#fff" text-anchor="middle" opacity="0.85">{n}</text>',
        300, 300, linear("sky", top, bottom)), [860, 860])
write("Toggle_On", svg('<rect x="3" y="3" width="234" height="98" rx="49" fill="url(#to)" stroke="#1A6B25" stroke-width="5"/>'
                       '<circle cx="186" cy="52" r="38" fill="#fff"/>', 240, 104, linear("to", "#7CF08A", "#2FA83D")), [240, 104])
write("Toggle_Off", svg('<rect x="3" y="3" width="234" height="98" rx="49" fill="url(#tf)" stroke="#6B7382" stroke-width="5"/>'
                        '<circle cx="54" cy="52" r="38" fill="#fff"/>', 240, 104, linear("tf", "#D5DAE2", "#A7AFBC")), [240, 104])
write("Badge", svg('<circle cx="50" cy="50" r="44" fill="#E8394D" stroke="#fff" stroke-width="8"/>'), [64, 64])
write("Icon_Menu", svg('<rect x="4" y="4" width="92" height="92" rx="24" fill="url(#im)" stroke="#2A1A70" stroke-width="5"/>'
                       '<path d="M26 32 H74 M26 50 H74 M26 68 H74" stroke="#fff" stroke-width="10" stroke-linecap="round"/>',
                       defs=linear("im", "#8A6CFF", "#4A2FB0")), [140, 140])
write("Icon_Quest", svg('<rect x="4" y="4" width="92" height="92" rx="24" fill="#FFB347" stroke="#9A4700" stroke-width="5"/>'
                        '<rect x="28" y="20" width="44" height="60" rx="6" fill="#FFF7E8"/><path d="M36 36 H64 M36 50 H64 M36 64 H54" stroke="#B07A00" stroke-width="5"/>'), [140, 140])
write("Icon_Roulette", svg('<circle cx="50" cy="50" r="44" fill="#FFC83D" stroke="#A06A00" stroke-width="5"/>'
                           + "".join(f'<path d="M50 50 L{50 + 40 * math.cos(math.radians(a)):.1f} {50 + 40 * math.sin(math.radians(a)):.1f} A40 40 0 0 1 {50 + 40 * math.cos(math.radians(a + 45)):.1f} {50 + 40 * math.sin(math.radians(a + 45)):.1f} Z" fill="{c}"/>'
                                     for a, c in zip(range(0, 360, 90), ["#E8394D", "#2F80ED", "#37C257", "#FF5FB4"])) +
                           '<circle cx="50" cy="50" r="9" fill="#fff"/>'), [140, 140])
write("Icon_Market", svg('<rect x="4" y="4" width="92" height="92" rx="24" fill="#37C257" stroke="#167A31" stroke-width="5"/>'
                         '<path d="M24 36 H76 L70 74 H30 Z" fill="#fff"/><path d="M38 36 V28 A12 12 0 0 1 62 28 V36" stroke="#fff" stroke-width="6" fill="none"/>'), [140, 140])

def save_meta(meta):
    """Writes Sprites.json: the entries in `meta`, and those of sprites that other tools of the
    repository wrote (a room's own art, with its own script) as long as their file is there."""
    try:
        with open(os.path.join(OUT, "Sprites.json")) as f:
            kept = json.load(f)
    except (OSError, ValueError):
        kept = {}
    for name, entry in kept.items():
        if name not in meta and os.path.exists(os.path.join(OUT, name + ".svg")):
            meta[name] = entry
    with open(os.path.join(OUT, "Sprites.json"), "w") as f:
        json.dump(meta, f, indent=1, sort_keys=True)
    return len(meta)


if __name__ == "__main__":
    print(save_meta(meta), "sprites")
