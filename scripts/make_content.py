#!/usr/bin/env python3
"""Writes the downloadable content shipped in resources/Content/: the opponent list
"botsData", one portrait per listed opponent (label "BotImages"), the avatar set (label
"avatars"), the country flags ("countries") and catalogue.json with each file's size and
SHA-256.

Run from the repository root: python3 scripts/make_content.py [VERSION]
"""
import hashlib
import json
import os
import sys

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "Content")

BOTS = [  # username, image id, country
    ("Lucia M.", "bot_lucia", "ES"), ("Marco", "bot_marco", "IT"), ("Sophie88", "bot_sophie", "FR"),
    ("Jonas K.", "bot_jonas", "DE"), ("Ana Paula", "bot_anapaula", "BR"), ("Dmitri", "bot_dmitri", "RU"),
    ("Emma W.", "bot_emma", "GB"), ("Pedro_R", "bot_pedro", "MX"), ("Hanna", "bot_hanna", "SE"),
    ("Tomasz", "bot_tomasz", "PL"), ("Chloe B.", "bot_chloe", "CA"), ("Mateo", "bot_mateo", "AR"),
    ("Ines F.", "bot_ines", "PT"), ("Lukas", "bot_lukas", "AT"), ("Sara V.", "bot_sara", "NL"),
    ("Diego77", "bot_diego", "CO"), ("Giulia", "bot_giulia", "IT"), ("Noah T.", "bot_noah", "US"),
    ("Elif", "bot_elif", "TR"), ("Camille", "bot_camille", "BE"),
]
SKIN = ["#F5C9A0", "#E0A878", "#C68A5C", "#8D5A3B", "#F9DCC4"]
HAIR = ["#3A2414", "#1E1E1E", "#D9A066", "#8A4B1F", "#C0703A", "#5A3A22"]
SHIRT = ["#2F80ED", "#E8394D", "#37C257", "#FF8C1A", "#FF5FB4", "#6C4CE0", "#FFD21F"]
BG = ["#BDE3FF", "#FFD6E8", "#D5F5C8", "#FFE9B0", "#D8CCFF", "#FFC9B0"]


def portrait(i):
    skin, hair = SKIN[i % len(SKIN)], HAIR[(i * 5) % len(HAIR)]
    shirt, bg = SHIRT[(i * 3) % len(SHIRT)], BG[(i * 7) % len(BG)]
    long_hair = i % 2 == 1
    back = (f'<path d="M27 44 C24 72 30 84 36 86 L64 86 C70 84 76 72 73 44 Z" fill="{hair}"/>'
            if long_hair else "")
    fringe = ('<path d="M27 44 C26 20 74 20 73 44 C66 32 48 30 34 36 Z" fill="{0}"/>'.format(hair)
              if i % 3 else
              '<path d="M28 42 C28 22 72 22 72 42 L66 34 L58 38 L50 32 L42 38 L34 34 Z" fill="{0}"/>'.format(hair))
    glasses = ('<circle cx="41" cy="47" r="6" fill="none" stroke="#1E1E1E" stroke-width="2"/>'
               '<circle cx="59" cy="47" r="6" fill="none" stroke="#1E1E1E" stroke-width="2"/>'
               '<path d="M47 47 H53" stroke="#1E1E1E" stroke-width="2"/>') if i % 4 == 2 else ""
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
        f'<defs><radialGradient id="pbg" cx="38%" cy="30%" r="80%"><stop offset="0" stop-color="#FFFFFF"/>'
        f'<stop offset="0.55" stop-color="{bg}"/><stop offset="1" stop-color="{bg}"/></radialGradient></defs>'
        '<rect x="0" y="0" width="100" height="100" rx="18" fill="url(#pbg)"/>' + back +
        f'<path d="M16 100 C18 74 82 74 84 100 Z" fill="{shirt}"/>'
        f'<rect x="43" y="62" width="14" height="14" rx="5" fill="{skin}"/>'
        f'<ellipse cx="50" cy="47" rx="22" ry="24" fill="{skin}"/>' + fringe +
        '<circle cx="41" cy="48" r="3" fill="#1E1E1E"/><circle cx="59" cy="48" r="3" fill="#1E1E1E"/>'
        '<circle cx="42" cy="47" r="1" fill="#fff"/><circle cx="60" cy="47" r="1" fill="#fff"/>' + glasses +
        '<path d="M42 58 Q50 65 58 58" stroke="#7A3A00" stroke-width="2.5" fill="none" stroke-linecap="round"/>'
        "</svg>\n")


# Avatars: a dog per entry, named by its file (the avatar's name).
DOG_FUR = ["#D9A066", "#F2F2F2", "#C0703A", "#8C8C8C", "#F5D29A", "#3A3A3A", "#E8C8A0", "#A0522D", "#FFFFFF", "#6B4A2A"]
DOG_EAR = ["#8A5526", "#3A3A3A", "#6B3E17", "#4A4A4A", "#D9A066", "#1E1E1E", "#B08050", "#5A2A10", "#C0C0C0", "#3A2414"]
DOG_BG = ["#BDE3FF", "#FFD6E8", "#D5F5C8", "#FFE9B0", "#D8CCFF", "#FFC9B0", "#C8F0F0", "#F0E0FF", "#FFF0C0", "#E0FFD0"]


def dog(i):
    fur, ear, bg = DOG_FUR[i % 10], DOG_EAR[(i * 3) % 10], DOG_BG[(i * 7) % 10]
    spot = f'<ellipse cx="{58 + (i % 3) * 4}" cy="44" rx="9" ry="7" fill="{ear}"/>' if i % 2 else ""
    collar = ["#E8394D", "#2F80ED", "#37C257", "#FFD21F", "#FF5FB4"][i % 5]
    hat = ('<path d="M34 26 L50 6 L66 26 Z" fill="#FFD21F" stroke="#A88400" stroke-width="2"/>' if i >= 14 else "")
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
        f'<defs><radialGradient id="abg" cx="38%" cy="30%" r="80%"><stop offset="0" stop-color="#FFFFFF"/>'
        f'<stop offset="0.55" stop-color="{bg}"/><stop offset="1" stop-color="{bg}"/></radialGradient></defs>'
        '<rect x="0" y="0" width="100" height="100" rx="18" fill="url(#abg)"/>'
        f'<ellipse cx="24" cy="46" rx="12" ry="24" fill="{ear}" transform="rotate(18 24 46)"/>'
        f'<ellipse cx="76" cy="46" rx="12" ry="24" fill="{ear}" transform="rotate(-18 76 46)"/>'
        f'<ellipse cx="50" cy="56" rx="28" ry="30" fill="{fur}"/>' + spot +
        '<ellipse cx="50" cy="72" rx="16" ry="12" fill="#FFF4E6"/>'
        '<circle cx="39" cy="50" r="5" fill="#1E1E1E"/><circle cx="61" cy="50" r="5" fill="#1E1E1E"/>'
        '<circle cx="40.5" cy="48.5" r="1.6" fill="#fff"/><circle cx="62.5" cy="48.5" r="1.6" fill="#fff"/>'
        '<ellipse cx="50" cy="66" rx="7" ry="5" fill="#1E1E1E"/>'
        '<path d="M50 71 V76 M42 77 Q50 84 58 77" stroke="#1E1E1E" stroke-width="2.5" fill="none" stroke-linecap="round"/>'
        f'<rect x="30" y="86" width="40" height="8" rx="4" fill="{collar}"/>' + hat +
        "</svg>\n")


def stripes(colours, vertical=False):
    n = len(colours)
    parts = []
    for k, c in enumerate(colours):
        if vertical:
            parts.append(f'<rect x="{90 * k / n:.2f}" y="0" width="{90 / n + 0.5:.2f}" height="60" fill="{c}"/>')
        else:
            parts.append(f'<rect x="0" y="{60 * k / n:.2f}" width="90" height="{60 / n + 0.5:.2f}" fill="{c}"/>')
    return "".join(parts)


def cross(bg, fg, offset=32):
    return (f'<rect width="90" height="60" fill="{bg}"/><rect x="{offset - 6}" y="0" width="12" height="60" fill="{fg}"/>'
            f'<rect x="0" y="24" width="90" height="12" fill="{fg}"/>')


FLAGS = {  # our simplified flags: code -> (name, body)
    "ES": ("Spain", '<rect width="90" height="60" fill="#C8102E"/><rect y="15" width="90" height="30" fill="#FFC400"/>'),
    "IT": ("Italy", stripes(["#009246", "#FFFFFF", "#CE2B37"], True)),
    "FR": ("France", stripes(["#0055A4", "#FFFFFF", "#EF4135"], True)),
    "DE": ("Germany", stripes(["#000000", "#DD0000", "#FFCE00"])),
    "BR": ("Brazil", '<rect width="90" height="60" fill="#009C3B"/><path d="M45 8 L82 30 L45 52 L8 30 Z" fill="#FFDF00"/><circle cx="45" cy="30" r="12" fill="#002776"/>'),
    "RU": ("Russia", stripes(["#FFFFFF", "#0039A6", "#D52B1E"])),
    "GB": ("United Kingdom", '<rect width="90" height="60" fill="#012169"/><path d="M0 0 L90 60 M90 0 L0 60" stroke="#FFFFFF" stroke-width="10"/>'
           '<path d="M0 0 L90 60 M90 0 L0 60" stroke="#C8102E" stroke-width="4"/><rect x="37" width="16" height="60" fill="#FFFFFF"/><rect y="22" width="90" height="16" fill="#FFFFFF"/>'
           '<rect x="40" width="10" height="60" fill="#C8102E"/><rect y="25" width="90" height="10" fill="#C8102E"/>'),
    "MX": ("Mexico", stripes(["#006847", "#FFFFFF", "#CE1126"], True) + '<circle cx="45" cy="30" r="7" fill="#8A5526"/>'),
    "SE": ("Sweden", cross("#006AA7", "#FECC00")),
    "PL": ("Poland", stripes(["#FFFFFF", "#DC143C"])),
    "CA": ("Canada", '<rect width="90" height="60" fill="#FFFFFF"/><rect width="22" height="60" fill="#D52B1E"/><rect x="68" width="22" height="60" fill="#D52B1E"/>'
           '<path d="M45 14 L50 26 L58 24 L54 34 L60 38 L48 40 L48 48 L42 48 L42 40 L30 38 L36 34 L32 24 L40 26 Z" fill="#D52B1E"/>'),
    "AR": ("Argentina", stripes(["#74ACDF", "#FFFFFF", "#74ACDF"]) + '<circle cx="45" cy="30" r="6" fill="#F6B40E"/>'),
    "PT": ("Portugal", '<rect width="90" height="60" fill="#FF0000"/><rect width="36" height="60" fill="#006600"/><circle cx="36" cy="30" r="10" fill="#FFE900"/>'),
    "AT": ("Austria", stripes(["#ED2939", "#FFFFFF", "#ED2939"])),
    "NL": ("Netherlands", stripes(["#AE1C28", "#FFFFFF", "#21468B"])),
    "CO": ("Colombia", '<rect width="90" height="60" fill="#CE1126"/><rect width="90" height="45" fill="#003893"/><rect width="90" height="30" fill="#FCD116"/>'),
    "US": ("United States", stripes(["#B22234", "#FFFFFF"] * 3 + ["#B22234"]) + '<rect width="40" height="30" fill="#3C3B6E"/>'),
    "TR": ("Turkey", '<rect width="90" height="60" fill="#E30A17"/><circle cx="36" cy="30" r="14" fill="#FFFFFF"/><circle cx="40" cy="30" r="11" fill="#E30A17"/>'
           '<circle cx="54" cy="30" r="5" fill="#FFFFFF"/>'),
    "BE": ("Belgium", stripes(["#000000", "#FDDA24", "#EF3340"], True)),
}


def flag(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="90" height="60" viewBox="0 0 90 60">' + body +
            '<rect x="0.75" y="0.75" width="88.5" height="58.5" fill="none" stroke="#00000040" stroke-width="1.5"/></svg>')


def main():
    version = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    os.makedirs(os.path.join(OUT, "BotImages"), exist_ok=True)
    entries = []

    def add(key, labels, kind, file, data):
        with open(os.path.join(OUT, file), "wb") as f:
            f.write(data)
        entries.append({"key": key, "labels": labels, "kind": kind, "file": file, "size": len(data),
                        "sha256": hashlib.sha256(data).hexdigest()})

    bots = {"bots": [{"username": u, "image": img, "countryCode": c} for u, img, c in BOTS]}
    add("botsData", [], "text", "botsData.json", (json.dumps(bots, indent=1) + "\n").encode())
    for i, (_, img, _) in enumerate(BOTS):
        add("BotImages/" + img, ["BotImages"], "sprite", "BotImages/" + img + ".svg", portrait(i).encode())
    os.makedirs(os.path.join(OUT, "avatars"), exist_ok=True)
    for i in range(20):
        name = f"Dog{i + 1:03d}"
        add("avatars/" + name, ["avatars"], "sprite", "avatars/" + name + ".svg", dog(i).encode())
    countries = {"countries": [{"name": n, "country_code": c, "flag": flag(b)} for c, (n, b) in FLAGS.items()]}
    add("countries", [], "text", "countries.json", (json.dumps(countries, indent=1) + "\n").encode())
    with open(os.path.join(OUT, "catalogue.json"), "w") as f:
        json.dump({"version": version, "entries": entries}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
