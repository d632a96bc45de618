#!/usr/bin/env python3
"""Writes the challenges' data: the remote "CHALLENGES" list in
resources/RemoteConfig/RemoteConfigSettings.json (one challenge a month, back to back, from
December 2026 to the end of 2032, each with a rising reward track ending in its trophy) and the
settings asset resources/Challenges/ChallengesSettings.json (title, token and trophy images and
a tint per challenge id; the sprites come from make_challenges_sprites.py).

Run from the repository root: python3 progression/challenges/tools/make_challenges_data.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
REMOTE = os.path.join(ROOT, "resources", "RemoteConfig", "RemoteConfigSettings.json")
SETTINGS = os.path.join(ROOT, "resources", "Challenges", "ChallengesSettings.json")

# One theme per calendar month: (id, tint). The ids key the images and the won trophies.
THEMES = [
    ("SNOW_PAWS", "#9FD8FF"),
    ("HEART_HUNT", "#FF8FB8"),
    ("CHEESE_RUN", "#FFD35C"),
    ("GARDEN_SNIFF", "#8EE07A"),
    ("BALL_CHASE", "#FF9A4D"),
    ("BEACH_DIG", "#FFE29A"),
    ("SUN_FETCH", "#FFB830"),
    ("MOON_HOWL", "#B9A8FF"),
    ("LEAF_LEAP", "#E8A050"),
    ("PUMPKIN_PROWL", "#FF8A3D"),
    ("BONE_RUSH", "#F2E6CF"),
    ("FROST_FEAST", "#BDEBFF"),
]
# Themes the developer panel can give the running challenge; they are never scheduled and win no
# trophy of their own (the trophy shelf lists the scheduled ids only): a title, a token and a tint.
PANEL_THEMES = [
    ("GOLDEN_RUN", "#FFD24A"),
    ("HALLOWEEN_RUN", "#9B6BFF"),
    ("JELLY_RUN", "#FF6FD8"),
    ("TENTACLE_RUN", "#5FD3C4"),
    ("WATERMELON_RUN", "#FF5A6E"),
]
FIRST = (2026, 12)
LAST = (2032, 12)


def step(points, key, amount, video, sprite, reward_sprite, colour, plus, shine, particles, sound):
    return {
        "Sprite_Key": sprite,
        "RewardSprite_Key": reward_sprite,
        "Amount": amount,
        "VideoRewarded_Amount": video,
        "AmountColor_Key": colour,
        "HasPlus": plus,
        "HasShineAnim": shine,
        "Currency_Key": key,
        "UnlockPoints": points,
        "UseParticles": particles,
        "RewardSound": sound,
    }


# The track: a won duel earns 1 to 3 points, so the trophy takes some 40 to 100 wins a month.
TRACK = [
    step(5, "Money", 150, 300, "Coins_Reward", "Rou_Coins_Button_Reward", "Coins", True, False, False, "defaultReward"),
    step(15, "NormalBooster", 1, 2, "normalBooster", "NormalBooster", "Bullseye", False, False, False, "normalBoosterReward"),
    step(30, "Roulette", 1, 2, "spinIcon", "spinIcon", "Bees", False, True, False, "defaultReward"),
    step(50, "Money", 400, 800, "Coins_Reward", "Rou_Coins_Button_Reward", "Coins", True, False, False, "defaultReward"),
    step(75, "GoldBooster", 1, 2, "goldBooster", "GoldBooster", "Bees", False, True, True, "goldBoosterReward"),
    step(100, "Trophy", 1, 1, "trophy", "trophy", "Bees", False, True, True, "goldBoosterReward"),
]


def months():
    y, m = FIRST
    while (y, m) <= LAST:
        yield y, m
        y, m = (y + 1, 1) if m == 12 else (y, m + 1)


def date(y, m):
    return f"01/{m:02d}/{y:04d} 00:00:00"


def challenges():
    out = []
    for y, m in months():
        ny, nm = (y + 1, 1) if m == 12 else (y, m + 1)
        out.append({
            "id": THEMES[m - 1][0],
            "initDate": date(y, m),
            "endDate": date(ny, nm),
            "rewards": TRACK,
        })
    return out


def dictionary(pairs):
    return {"_keys": [k for k, _ in pairs], "_values": [v for _, v in pairs]}


def settings():
    ids = [t for t, _ in THEMES]
    looks = ids + [t for t, _ in PANEL_THEMES]
    return {
        "defaultTitleImage": "Challenge_Title_Default",
        "TitleImagesDictionary": dictionary([(i, "Challenge_Title_" + i) for i in looks]),
        "defaultBoneImage": "Challenge_Bone_Default",
        "BoneImagesDictionary": dictionary([(i, "Challenge_Bone_" + i) for i in looks]),
        "defaultTrophyImage": "Challenge_Trophy_Default",
        "TrophyImagesDictionary": dictionary([(i, "Challenge_Trophy_" + i) for i in ids]),
        "defaultLightbackColor": "#FFE9A8FF",
        "LigbackColorsDictionary": dictionary([(i, c + "FF") for i, c in THEMES + PANEL_THEMES]),
    }


def main():
    with open(REMOTE) as f:
        remote = json.load(f)
    keys = remote["DefaultsDictionary"]["_keys"]
    value = remote["DefaultsDictionary"]["_values"][keys.index("CHALLENGES")]["StringValue"]
    value["CHALLENGES"] = challenges()
    with open(REMOTE, "w") as f:
        f.write(json.dumps(remote, indent=2, ensure_ascii=False) + "\n")
    with open(SETTINGS, "w") as f:
        f.write(json.dumps(settings(), indent=2) + "\n")
    print(len(value["CHALLENGES"]), "challenges,", len(THEMES), "ids")


if __name__ == "__main__":
    main()
