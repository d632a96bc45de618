#!/usr/bin/env python3
"""Writes the downloadable content shipped in resources/Content/: the opponent list
"botsData", one portrait per listed opponent (label "BotImages") and catalogue.json with
each file's size and SHA-256.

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
    with open(os.path.join(OUT, "catalogue.json"), "w") as f:
        json.dump({"version": version, "entries": entries}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
