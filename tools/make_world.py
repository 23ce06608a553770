#!/usr/bin/env python3
"""Writes the game world: assets/scenes/Level1.json and assets/templates/*.json.

The world is data made by this script: edit the layout or the tuning here and run it
again (python3 tools/make_world.py from the repository root, or from anywhere). The output
is deterministic: the same script always writes the same bytes.

Layout (world units; +X east, +Z north, the camera looks north from the south):
  - a road along X at z = 41.5 joins the two fenced areas; the car drives it towards -X,
    so both legs of its trip run west: the leg to the museum continues the drive-off from
    the dig area's stop, the leg back comes in from the east;
  - the dig area, x 10..50, z 44..80: the player starts at its south edge beside the first
    site; a rope across z = 57 keeps the rest of the area closed until the first site is
    open (it belongs to that site's closed look), so a new player cannot spend the starting
    money anywhere else and be left with nothing to dig;
  - the museum area, x -50..-10, z 44..80: the museum building, x -44..-18, z 52..72, with
    room 1 in its east half (door in the east wall) and room 2 in its west half, behind a
    stop sign that blocks the doorway until the second room opens;
  - each area's car stop sits at its south edge by the road under a station roof that also
    covers the spot where the player comes out of the car.
The whole world lies far from the origin, because a following worker moves along a
spherical interpolation about the origin, which is close to a straight line only there.

Other rules the layout keeps: a find's tent lies outside its site's volume (a digging
player takes nothing); every find a site digs has exactly one stand in its room, and the
second room's finds come only from the second room's site, whose payment opens that room;
each site has two worker places, matching the two workers offered per open work place.
"""

import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# --------------------------------------------------------------------------------------
# Tuning
# --------------------------------------------------------------------------------------

MONEY_ON_START = 50          # pays the first site at once
PLAYER_POINTS = 1            # digging points per tick of the player
PLAYER_SPEED = 6.0
PLAYER_TURN = 12.0
TIMER_TELEPORT = 0.5

SITE_PRICES = {"FirstRoom": 50, "SecondRoom": 250, "ThirdRoom": 1000}

WORKER_PRICE_START = 60
WORKER_PRICE_UP = 40
WORKER_POINTS_UP = 1
WORKER_TIMER = 4.0
WORKER_DELAY_MOVE = 4.0

TICKET_PRICE = 5             # banknotes per ticket, 1 each
VISITOR_INTERVAL = 8.0
VISITOR_WALK = 2.5
VISITOR_LOOK = 4.0

CAR_MOVE_DISTANCE = 14.0
CAR_MOVE_DURATION = 2.0
FADE_TIME = 0.4              # the car trip's screen fade: black as the player crosses over,
FADE_HOLD = 0.5              # held this long while the camera catches up, then clear again

# --------------------------------------------------------------------------------------
# Small helpers
# --------------------------------------------------------------------------------------


def num(a):
    a = round(float(a), 4)
    if a == 0:
        return 0
    return int(a) if a == int(a) else a


def vec(v):
    return [num(a) for a in v]


def col(r, g, b, a=1.0):
    return [num(r), num(g), num(b), num(a)]


def O(name, pos=None, rot=None, scale=None, tag=None, active=True, comps=(), kids=()):
    """A scene object."""
    d = {"name": name}
    if tag:
        d["tag"] = tag
    if not active:
        d["active"] = False
    if pos is not None and any(abs(a) > 1e-9 for a in pos):
        d["position"] = vec(pos)
    if rot is not None and any(abs(a) > 1e-9 for a in rot):
        d["rotation"] = vec(rot)
    if scale is not None:
        d["scale"] = num(scale) if isinstance(scale, (int, float)) else vec(scale)
    comps = [c for c in comps if c]
    if comps:
        d["components"] = comps
    kids = [k for k in kids if k]
    if kids:
        d["children"] = kids
    return d


def C(type_name, **fields):
    d = {"type": type_name}
    d.update(fields)
    return d


def S(kind, color, size=(1, 1, 1), offset=(0, 0, 0)):
    """A solid shape; every kind fills the box `size` centred on `offset`."""
    d = {"type": "Shape", "kind": kind, "color": color}
    if tuple(size) != (1, 1, 1):
        d["size"] = vec(size)
    if any(abs(a) > 1e-9 for a in offset):
        d["offset"] = vec(offset)
    return d


def box_collider(size, center=(0, 0, 0), trigger=False):
    d = {"type": "BoxCollider", "size": vec(size)}
    if any(abs(a) > 1e-9 for a in center):
        d["center"] = vec(center)
    if trigger:
        d["isTrigger"] = True
    return d


def effect(**fields):
    base = dict(duration=1.0, looping=False, playOnStart=False, rateOverTime=0, burstCount=20,
                lifetime=0.8, startSpeed=2.0, startSize=0.1, color=col(1, 1, 1), gravity=0.5,
                spread=60.0, radius=0.1, simulationSpace="World", maxParticles=80)
    base.update(fields)
    return C("ParticleEffect", **{k: (num(v) if isinstance(v, float) else v) for k, v in base.items()})


def figure(shirt, trousers, skin=col(0.96, 0.76, 0.6), hair=col(0.35, 0.22, 0.12),
           shoes=col(0.3, 0.2, 0.14), tool=col(0.55, 0.38, 0.22), **extra):
    return C("Figure", skinColor=skin, shirtColor=shirt, trousersColor=trousers, shoeColor=shoes,
             hairColor=hair, toolColor=tool, **extra)


# Palette
SAND = col(0.93, 0.82, 0.58)
SAND_DARK = col(0.80, 0.66, 0.42)
SITE_GROUND = col(0.7, 0.52, 0.32)      # a closed site's patch, darker than the sand
PATH_STONE = col(0.9, 0.88, 0.82)
DIRT = col(0.45, 0.31, 0.19)
DIRT_DARK = col(0.33, 0.22, 0.13)
GRASS = col(0.47, 0.72, 0.36)
GRASS_DARK = col(0.38, 0.6, 0.3)
PAVING = col(0.86, 0.84, 0.78)
ROAD = col(0.3, 0.31, 0.34)
ROAD_LINE = col(0.97, 0.95, 0.85)
WOOD = col(0.6, 0.42, 0.25)
WOOD_DARK = col(0.42, 0.28, 0.16)
ROPE_RED = col(0.88, 0.2, 0.18)
WHITE = col(0.97, 0.97, 0.95)
GOLD = col(0.98, 0.78, 0.2)
GOLD_DARK = col(0.72, 0.52, 0.12)
SILVER = col(0.82, 0.84, 0.88)
RUBY = col(0.86, 0.1, 0.2)
SAPPHIRE = col(0.15, 0.35, 0.9)
EMERALD = col(0.1, 0.7, 0.4)
TERRACOTTA = col(0.8, 0.42, 0.24)
BONE = col(0.94, 0.9, 0.78)
BONE_DARK = col(0.7, 0.64, 0.52)
STONE = col(0.62, 0.62, 0.6)
STONE_DARK = col(0.4, 0.4, 0.4)
WALL = col(0.95, 0.91, 0.84)
WALL_TRIM = col(0.72, 0.6, 0.48)
MARBLE = col(0.93, 0.93, 0.95)
NOTE_GREEN = col(0.36, 0.72, 0.38)
NOTE_LIGHT = col(0.72, 0.9, 0.68)
ARROW_YELLOW = col(1.0, 0.85, 0.1)
ROOM_COLORS = {"FirstRoom": col(0.95, 0.65, 0.2), "SecondRoom": col(0.35, 0.75, 0.4),
               "ThirdRoom": col(0.6, 0.4, 0.85)}

# --------------------------------------------------------------------------------------
# Finds: every FindsCategory, its museum room, digging points, stand price, the height it
# rests at in a tent (world height of its centre) and its look.
# --------------------------------------------------------------------------------------


def _ring(metal, inner, gems):
    shapes = [S("Cylinder", metal, (0.5, 0.12, 0.5)), S("Cylinder", inner, (0.32, 0.125, 0.32))]
    for (x, z), gem in gems:
        shapes.append(S("Sphere", gem, (0.13, 0.13, 0.13), (x, 0.05, z)))
    return [O("Model", comps=shapes)]


def _crown(band, spikes, gem, top=None):
    shapes = []
    if top:
        shapes.append(S("Sphere", top, (0.42, 0.34, 0.42), (0, 0.02, 0)))
    shapes.append(S("Cylinder", band, (0.5, 0.18, 0.5), (0, -0.1, 0)))
    for i in range(5):
        a = 2 * math.pi * i / 5
        shapes.append(S("Cone", spikes, (0.1, 0.2, 0.1), (0.2 * math.cos(a), 0.08, 0.2 * math.sin(a))))
    shapes.append(S("Sphere", gem, (0.1, 0.1, 0.1), (0, -0.1, 0.25)))
    return [O("Model", comps=shapes)]


def _vase(body, neck, band=None, handles=False, lid=None, tall=False):
    h = 0.62 if tall else 0.42
    shapes = [S("Capsule" if tall else "Sphere", body, (0.4, h, 0.4), (0, -0.08, 0)),
              S("Cylinder", neck, (0.18, 0.22, 0.18), (0, h / 2 - 0.02, 0)),
              S("Cylinder", neck, (0.26, 0.04, 0.26), (0, h / 2 + 0.08, 0))]
    if band:
        shapes.append(S("Cylinder", band, (0.41, 0.06, 0.41), (0, -0.02, 0)))
        shapes.append(S("Cylinder", band, (0.38, 0.04, 0.38), (0, -0.2, 0)))
    if handles:
        shapes.append(S("Box", neck, (0.05, 0.22, 0.05), (0.17, h / 2 - 0.05, 0)))
        shapes.append(S("Box", neck, (0.05, 0.22, 0.05), (-0.17, h / 2 - 0.05, 0)))
    if lid:
        shapes.append(S("Cone", lid, (0.26, 0.18, 0.26), (0, h / 2 + 0.19, 0)))
    return [O("Model", comps=shapes)]


def _egg(shell, spots, size):
    w, h = size
    shapes = [S("Sphere", shell, (w, h, w))]
    for x, y, z in ((0.12, 0.05, 0.1), (-0.1, -0.06, 0.12), (0.05, 0.12, -0.13), (-0.13, 0.1, -0.05)):
        shapes.append(S("Sphere", spots, (0.06, 0.06, 0.06), (x * w / 0.34, y, z * w / 0.34)))
    return [O("Model", comps=shapes)]


def _skull():
    return [O("Model", comps=[
        S("Box", BONE, (0.42, 0.3, 0.58), (0, 0, 0)),
        S("Box", BONE, (0.34, 0.12, 0.5), (0, -0.17, 0.04)),
        S("Sphere", DIRT_DARK, (0.1, 0.1, 0.1), (0.12, 0.06, 0.2)),
        S("Sphere", DIRT_DARK, (0.1, 0.1, 0.1), (-0.12, 0.06, 0.2)),
        S("Box", WHITE, (0.3, 0.05, 0.04), (0, -0.11, 0.3))])]


def _trace():
    return [O("Model", comps=[
        S("Box", STONE, (0.6, 0.12, 0.7)),
        S("Sphere", STONE_DARK, (0.22, 0.04, 0.24), (0, 0.05, -0.12)),
        S("Box", STONE_DARK, (0.07, 0.04, 0.22), (0, 0.05, 0.14)),
        S("Box", STONE_DARK, (0.07, 0.04, 0.2), (0.13, 0.05, 0.1)),
        S("Box", STONE_DARK, (0.07, 0.04, 0.2), (-0.13, 0.05, 0.1))])]


def _ribs():
    shapes = [S("Box", BONE, (0.72, 0.08, 0.12), (0, 0.18, 0))]
    for x in (-0.24, -0.08, 0.08, 0.24):
        shapes.append(S("Box", BONE, (0.05, 0.34, 0.36), (x, -0.02, 0)))
    return [O("Model", comps=shapes)]


def _dino_head():
    return [O("Model", comps=[
        S("Box", BONE, (0.28, 0.22, 0.56), (0, 0.03, 0)),
        S("Box", BONE_DARK, (0.24, 0.06, 0.48), (0, -0.11, 0.03)),
        S("Sphere", DIRT_DARK, (0.08, 0.08, 0.08), (0.12, 0.07, -0.08)),
        S("Sphere", DIRT_DARK, (0.08, 0.08, 0.08), (-0.12, 0.07, -0.08)),
        S("Cone", BONE, (0.08, 0.16, 0.08), (0, 0.2, 0.12))])]


def _bone(length, knob):
    return [O("Model", rot=(0, 0, 90), comps=[
        S("Cylinder", BONE, (0.1, length, 0.1)),
        S("Sphere", BONE, (knob, knob, knob), (0, length / 2, 0)),
        S("Sphere", BONE, (knob, knob, knob), (0, -length / 2, 0))])]


def _tail():
    shapes = []
    for i, s in enumerate((0.2, 0.17, 0.14, 0.11, 0.08)):
        shapes.append(S("Sphere", BONE, (s, s, s), (0.3 - i * 0.15, 0, 0)))
    return [O("Model", comps=shapes)]


# category: (museum room, digging points, stand price, look)
FINDS = {
    "Bracelet": ("FirstRoom", 4, 20, lambda: _ring(GOLD, GOLD_DARK, [((0, 0.22), RUBY)])),
    "Bracelet2": ("FirstRoom", 5, 30,
                  lambda: _ring(SILVER, STONE, [((0, 0.22), SAPPHIRE), ((0.19, -0.11), SAPPHIRE)])),
    "Crown": ("FirstRoom", 18, 200, lambda: _crown(GOLD, GOLD, RUBY)),
    "Crown2": ("FirstRoom", 20, 240, lambda: _crown(SILVER, WHITE, EMERALD, top=col(0.5, 0.15, 0.55))),
    "Vase1": ("FirstRoom", 5, 30, lambda: _vase(TERRACOTTA, TERRACOTTA)),
    "Vase2": ("FirstRoom", 6, 40, lambda: _vase(WHITE, WHITE, band=SAPPHIRE, tall=True)),
    "Vase3": ("FirstRoom", 6, 40, lambda: _vase(EMERALD, col(0.08, 0.5, 0.3), lid=EMERALD)),
    "Vase4": ("FirstRoom", 14, 130,
              lambda: _vase(col(0.9, 0.5, 0.18), col(0.12, 0.1, 0.1), band=col(0.12, 0.1, 0.1), handles=True, tall=True)),
    "Vase5": ("FirstRoom", 15, 150, lambda: _vase(GOLD, GOLD_DARK, band=RUBY, lid=GOLD)),
    "DinoSkull": ("SecondRoom", 12, 120, _skull),
    "DinoTrace": ("SecondRoom", 8, 60, _trace),
    "Egg1": ("SecondRoom", 8, 70, lambda: _egg(col(0.96, 0.92, 0.8), col(0.6, 0.45, 0.3), (0.34, 0.46))),
    "Egg2": ("SecondRoom", 9, 80, lambda: _egg(col(0.6, 0.82, 0.78), col(0.25, 0.45, 0.4), (0.36, 0.5))),
    "DinoSkeleton_body": ("SecondRoom", 14, 150, _ribs),
    "DinoSkeleton_head": ("SecondRoom", 12, 120, _dino_head),
    "DinoSkeleton_leg1": ("SecondRoom", 9, 80, lambda: _bone(0.6, 0.16)),
    "DinoSkeleton_leg2": ("SecondRoom", 10, 90, lambda: _bone(0.75, 0.18)),
    "DinoSkeleton_tail": ("SecondRoom", 10, 90, _tail),
}

# The finds each site digs, in digging order. The second room's finds come only from the
# second room's site, whose payment opens that room: no find can be dug before its stand
# can be reached. The third room's site digs the dearest finds of the first room.
SITE_FINDS = {
    "FirstRoom": ["Bracelet", "Vase1", "Bracelet2", "Vase2", "Vase3"],
    "SecondRoom": ["DinoTrace", "Egg1", "DinoSkeleton_leg1", "DinoSkull", "Egg2",
                   "DinoSkeleton_leg2", "DinoSkeleton_head", "DinoSkeleton_tail", "DinoSkeleton_body"],
    "ThirdRoom": ["Vase4", "Crown", "Vase5", "Crown2"],
}


TENT_FLOOR = 0.04  # the height of a tent's mat, where its finds rest


def look_extent(category):
    """The lowest and highest point of a find's look, in its own space."""
    low, high = 0.0, 0.0
    for model in FINDS[category][3]():
        turned = abs(model.get("rotation", [0, 0, 0])[2]) == 90  # the bones lie along X
        for shape in model["components"]:
            size = shape.get("size", [1, 1, 1])
            offset = shape.get("offset", [0, 0, 0])
            half = (size[0] if turned else size[1]) / 2
            centre = offset[0] if turned else offset[1]
            low, high = min(low, centre - half), max(high, centre + half)
    return low, high


def find_record(category):
    room, points, price, _ = FINDS[category]
    # The find's centre rests this high in a tent, so that its bottom sits on the mat.
    height = TENT_FLOOR - look_extent(category)[0]
    return C("FindThing", findsCategory=category, roomType=room, heightInStack=num(round(height, 3)),
             points=points, price=price)


def find_template(category):
    look = FINDS[category][3]
    return O("Find_" + category, tag="Find",
             comps=[find_record(category), C("SphereCollider", radius=0.45, isTrigger=True)],
             kids=look())


# --------------------------------------------------------------------------------------
# Small templates: the carried box, the banknote, the worker and the visitors
# --------------------------------------------------------------------------------------


def box_template():
    return O("Box", comps=[C("Box", startScale=0.3, endScale=1, timeScale=0.2)], kids=[
        O("Model", comps=[S("Box", col(0.78, 0.6, 0.38), (0.46, 0.42, 0.46)),
                          S("Box", col(0.9, 0.78, 0.55), (0.08, 0.425, 0.465)),
                          S("Box", col(0.9, 0.78, 0.55), (0.465, 0.425, 0.08))])])


def banknote_template():
    return O("Banknote", kids=[O("Model", comps=[
        S("Box", NOTE_GREEN, (0.44, 0.03, 0.24)),
        S("Box", NOTE_LIGHT, (0.16, 0.032, 0.16)),
        S("Cylinder", col(0.25, 0.55, 0.28), (0.1, 0.034, 0.1))])])


def world_label(name, pos, size, text_name, text, font, color=WHITE, back=col(0.1, 0.1, 0.12, 0.7),
                coin=False, active=True):
    """A small world-space canvas that always faces the camera. Its backing, text and coin
    all sit on the text's object, so hiding that object hides the whole label."""
    coins = []
    if coin:
        coins.append(O("Coin", comps=[C("UiTransform", anchorMin=[0, 0.5], anchorMax=[0, 0.5],
                                        anchoredPosition=[48, 0], sizeDelta=[56, 56]),
                                      C("Image", sprite="bar_knob", color=GOLD)]))
    label_obj = O(text_name, comps=[
        C("UiTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
        C("Image", sprite="panel", color=back),
        C("Text", text=text, fontSize=font, color=color)], kids=coins)
    return O(name, pos=pos, scale=0.01, active=active, comps=[
        C("Canvas", renderMode="World"),
        C("UiTransform", sizeDelta=vec(size)),
        C("CanvasRotation")], kids=[label_obj])


def worker_template():
    return O("Worker", tag="Worker", comps=[
        C("Worker", delayMove=WORKER_DELAY_MOVE, pickAxe="PickAxe", shovel="Shovel",
          moneyPlace="MoneyPlace", priceText="Label/Price", canvas="Label"),
        C("WorkerAnimator"),
        C("Animator", controller="worker"),
        figure(shirt=col(0.98, 0.55, 0.12), trousers=col(0.22, 0.3, 0.5), skin=col(0.9, 0.7, 0.55)),
        C("CapsuleCollider", center=[0, 0.9, 0], radius=0.5, height=1.8, isTrigger=True),
    ], kids=[
        O("HardHat", comps=[S("Sphere", col(1.0, 0.85, 0.1), (0.44, 0.28, 0.46), (0, 1.86, -0.01)),
                            S("Cylinder", col(1.0, 0.85, 0.1), (0.5, 0.04, 0.56), (0, 1.8, 0.03))]),
        O("Shovel", pos=(0.33, 0.85, 0.22), rot=(-30, 0, 0), comps=[
            S("Cylinder", WOOD, (0.05, 1.0, 0.05)),
            S("Box", STONE, (0.22, 0.28, 0.03), (0, -0.58, 0))]),
        O("PickAxe", pos=(0.33, 0.95, 0.22), rot=(-30, 0, 0), comps=[
            S("Cylinder", WOOD, (0.05, 0.9, 0.05)),
            S("Box", STONE_DARK, (0.5, 0.06, 0.06), (0, 0.42, 0))]),
        O("MoneyPlace", pos=(0, 1.2, 0)),
        world_label("Label", (0, 2.5, 0), (220, 80), "Price", "0", 56, coin=True),
    ])


VISITORS = {
    "Visitor_A": dict(shirt=col(0.85, 0.25, 0.3), trousers=col(0.2, 0.22, 0.3),
                      hair=col(0.15, 0.1, 0.08), extra=[
                          O("Hat", pos=(0, 1.75, 0), comps=[
                              S("Cylinder", col(0.2, 0.2, 0.25), (0.44, 0.03, 0.44)),
                              S("Cylinder", col(0.2, 0.2, 0.25), (0.26, 0.2, 0.26), (0, 0.1, 0))])]),
    "Visitor_B": dict(shirt=col(0.3, 0.7, 0.75), trousers=col(0.85, 0.8, 0.7),
                      hair=col(0.85, 0.7, 0.35), extra=[
                          O("Bag", pos=(-0.3, 0.95, 0), comps=[
                              S("Box", col(0.6, 0.3, 0.5), (0.1, 0.26, 0.3))])]),
    "Visitor_C": dict(shirt=col(0.95, 0.85, 0.3), trousers=col(0.35, 0.45, 0.25),
                      hair=col(0.45, 0.45, 0.45), skin=col(0.72, 0.52, 0.38), extra=[
                          O("Camera", pos=(0, 1.15, 0.2), comps=[
                              S("Box", col(0.15, 0.15, 0.15), (0.2, 0.13, 0.09)),
                              S("Cylinder", col(0.3, 0.3, 0.32), (0.07, 0.07, 0.07), (0, 0, 0.06))])]),
}


def visitor_template(name):
    v = VISITORS[name]
    fig = figure(shirt=v["shirt"], trousers=v["trousers"], hair=v["hair"],
                 **({"skin": v["skin"]} if "skin" in v else {}))
    return O(name, comps=[
        C("Client", moneyTemplate="@Banknote", moneyPlace="MoneyPlace"),
        C("ClientAnimator"),
        C("Animator", controller="visitor"),
        fig,
    ], kids=v["extra"] + [O("MoneyPlace", pos=(0, 1.2, 0.3))])


# --------------------------------------------------------------------------------------
# The dig area
# --------------------------------------------------------------------------------------

DIG_MIN, DIG_MAX = (10.0, 44.0), (50.0, 80.0)
MUSEUM_AREA_MIN, MUSEUM_AREA_MAX = (-50.0, 44.0), (-10.0, 80.0)
ROAD_Z = 41.5

PLAYER_START = (31.5, 0.0, 48.0)
DIG_STOP = (14.0, 0.0, 46.0)
MUSEUM_STOP = (-14.0, 0.0, 46.0)
STOP_SIZE = (3.0, 2.0, 3.0)
# Where the trips end: beside each stop's pad, outside its volume, under its station roof.
ARRIVAL_IN_MUSEUM_AREA = (MUSEUM_STOP[0] - 3.6, 0.0, MUSEUM_STOP[2])
ARRIVAL_IN_DIG_AREA = (DIG_STOP[0] + 3.6, 0.0, DIG_STOP[2])

SITE_POSITIONS = {"FirstRoom": (25.0, 0.0, 51.0), "SecondRoom": (20.0, 0.0, 69.0),
                  "ThirdRoom": (38.0, 0.0, 69.0)}
SITE_HALF = 3.0
GATE_Z = 57.0
WORKER_SPAWN = (30.0, 0.0, 62.0)


def ground(name, center, size, color):
    return O(name, pos=(center[0], 0, center[1]), comps=[
        box_collider((size[0], 1.0, size[1]), (0, -0.5, 0)),
        S("Box", color, (size[0], 0.2, size[1]), (0, -0.1, 0))])


def fence_line(name, a, b, height=1.0, color=WOOD):
    """A straight fence from a to b (x, z), with a solid barrier the player cannot cross."""
    ax, az = a
    bx, bz = b
    cx, cz = (ax + bx) / 2, (az + bz) / 2
    length = math.hypot(bx - ax, bz - az)
    along_x = abs(bx - ax) >= abs(bz - az)
    size = (length, 0.12, 0.08) if along_x else (0.08, 0.12, length)
    shapes = [S("Box", color, size, (0, height * 0.8, 0)), S("Box", color, size, (0, height * 0.4, 0))]
    count = max(2, int(length / 3) + 1)
    for i in range(count):
        t = -length / 2 + length * i / (count - 1)
        off = (t, height / 2, 0) if along_x else (0, height / 2, t)
        shapes.append(S("Box", WOOD_DARK, (0.16, height, 0.16), off))
    bsize = (length, 2.5, 0.4) if along_x else (0.4, 2.5, length)
    return O(name, pos=(cx, 0, cz), comps=[box_collider(bsize, (0, 1.25, 0))] + shapes)


def area_fence(prefix, lo, hi):
    (x0, z0), (x1, z1) = lo, hi
    return [fence_line(prefix + "South", (x0, z0), (x1, z0)),
            fence_line(prefix + "North", (x0, z1), (x1, z1)),
            fence_line(prefix + "West", (x0, z0), (x0, z1)),
            fence_line(prefix + "East", (x1, z0), (x1, z1))]


def slider_bar(name, pos, path):
    """A site's points bar: a world canvas with a slider whose fill grows to the right."""
    return O(name, pos=pos, scale=0.01, comps=[
        C("Canvas", renderMode="World"),
        C("UiTransform", sizeDelta=[300, 46]),
        C("CanvasRotation"),
        C("Slider", minValue=0, maxValue=1, value=0, fillRect=path + "/Fill"),
        C("PointsBar", slider=path),
    ], kids=[
        O("Back", comps=[C("UiTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                         C("Image", sprite="bar_back", color=col(1, 1, 1, 1))]),
        O("Fill", comps=[C("UiTransform", anchorMin=[0, 0], anchorMax=[0, 1], sizeDelta=[0, 0]),
                         C("Image", sprite="bar_fill", color=col(0.3, 0.85, 0.35))]),
    ])


def site_look(room, active):
    """The look of a site's room: a signboard in the room's colour and a little dressing."""
    color = ROOM_COLORS[room]
    dressing = {
        "FirstRoom": [S("Box", TERRACOTTA, (0.3, 0.12, 0.2), (0.9, 0.06, 0.4)),
                      S("Box", TERRACOTTA, (0.2, 0.1, 0.25), (1.3, 0.05, -0.1))],
        "SecondRoom": [S("Cylinder", BONE, (0.16, 0.16, 0.9), (1.0, 0.08, 0.2)),
                       S("Sphere", BONE, (0.24, 0.24, 0.24), (1.0, 0.1, 0.7))],
        "ThirdRoom": [S("Cylinder", STONE, (0.5, 0.7, 0.5), (1.1, 0.35, 0.1)),
                      S("Box", STONE, (0.6, 0.3, 0.4), (0.6, 0.15, -0.6))],
    }[room]
    return O(room + "Look", active=active, comps=[
        S("Cylinder", WOOD_DARK, (0.12, 1.6, 0.12), (0, 0.8, 0)),
        S("Box", color, (1.0, 0.6, 0.08), (0, 1.5, 0)),
        S("Box", WHITE, (0.8, 0.12, 0.085), (0, 1.5, 0))] + dressing)


def gate_rope(site_pos):
    """The rope that closes the rest of the dig area until the first site is open."""
    x0, x1 = DIG_MIN[0], DIG_MAX[0]
    length = x1 - x0
    shapes = [S("Box", ROPE_RED, (length, 0.06, 0.06), (0, 0.9, 0)),
              S("Box", WHITE, (length, 0.05, 0.05), (0, 0.6, 0))]
    count = int(length / 4) + 1
    for i in range(count):
        shapes.append(S("Cylinder", WHITE, (0.12, 1.0, 0.12), (-length / 2 + length * i / (count - 1), 0.5, 0)))
    shapes.append(S("Box", ROPE_RED, (1.8, 0.8, 0.06), (-4, 1.6, -0.1)))
    shapes.append(S("Box", WHITE, (1.4, 0.12, 0.065), (-4, 1.6, -0.1)))
    local = ((x0 + x1) / 2 - site_pos[0], 0, GATE_Z - site_pos[2])
    return O("GateRope", pos=local, comps=[box_collider((length, 2.5, 0.4), (0, 1.25, 0))] + shapes)


def site(room, parent_path):
    name = "Site_" + room
    path = parent_path + "/" + name
    pos = SITE_POSITIONS[room]
    h = SITE_HALF
    fence = []
    for i, (x, z) in enumerate([(-h, -h), (0, -h), (h, -h), (h, 0), (h, h), (0, h), (-h, h), (-h, 0)]):
        fence.append(S("Box", WOOD_DARK, (0.14, 0.9, 0.14), (x, 0.45, z)))
    for z in (-h, h):
        fence.append(S("Box", WOOD, (2 * h, 0.08, 0.06), (0, 0.7, z)))
        fence.append(S("Box", WOOD, (2 * h, 0.08, 0.06), (0, 0.35, z)))
    for x in (-h, h):
        fence.append(S("Box", WOOD, (0.06, 0.08, 2 * h), (x, 0.7, 0)))
        fence.append(S("Box", WOOD, (0.06, 0.08, 2 * h), (x, 0.35, 0)))
    tent_x = h + 2.0
    tent = O("Tent", pos=(tent_x, 0, 0), kids=[
        O("Canopy", comps=[
            S("Box", col(0.9, 0.85, 0.7), (2.2, 0.04, 3.6), (0, 0.02, 0)),
            S("Box", WOOD_DARK, (0.1, 2.2, 0.1), (-1.1, 1.1, -1.8)),
            S("Box", WOOD_DARK, (0.1, 2.2, 0.1), (1.1, 1.1, -1.8)),
            S("Box", WOOD_DARK, (0.1, 2.2, 0.1), (-1.1, 1.1, 1.8)),
            S("Box", WOOD_DARK, (0.1, 2.2, 0.1), (1.1, 1.1, 1.8))]),
        # A solid striped roof, cut away while the player stands in the tent to take finds.
        O("Shelter", comps=[
            C("RoofCutaway", roof=path + "/Tent/Shelter/Roof", player="Player", halfSize=[1.6, 2.3])], kids=[
            O("Roof", comps=[
                S("Box", col(0.95, 0.55, 0.2), (2.6, 0.12, 4.0), (0, 2.25, 0)),
                S("Box", WHITE, (2.62, 0.13, 0.5), (0, 2.25, -1.0)),
                S("Box", WHITE, (2.62, 0.13, 0.5), (0, 2.25, 1.0))])]),
        O("Place1", pos=(0, 0.04, -1.2)),
        O("Place2", pos=(0, 0.04, 0)),
        O("Place3", pos=(0, 0.04, 1.2)),
    ])
    plane_kids = [gate_rope(pos)] if room == "FirstRoom" else []
    # The closed look: a roped-off patch of ground with a spade stuck in it.
    rope = []
    for z in (-h, h):
        rope.append(S("Box", ROPE_RED, (2 * h, 0.05, 0.05), (0, 0.35, z)))
    for x in (-h, h):
        rope.append(S("Box", ROPE_RED, (0.05, 0.05, 2 * h), (x, 0.35, 0)))
    for x, z in ((-h, -h), (h, -h), (-h, h), (h, h), (0, -h), (0, h), (-h, 0), (h, 0)):
        rope.append(S("Box", WHITE, (0.1, 0.5, 0.1), (x, 0.25, z)))
    plane = O("Plane", comps=[
        S("Box", SITE_GROUND, (2 * h, 0.04, 2 * h), (0, 0.02, 0)),
        S("Sphere", SAND_DARK, (1.6, 0.3, 1.2), (1.2, 0.02, 1.0)),
        S("Sphere", SAND_DARK, (1.0, 0.24, 1.3), (-1.4, 0.02, -0.8)),
        S("Cylinder", WOOD, (0.06, 0.9, 0.06), (0.6, 0.6, -0.4)),
        S("Box", STONE, (0.24, 0.3, 0.04), (0.6, 0.12, -0.4)),
        S("Box", WOOD, (0.25, 0.05, 0.05), (0.6, 1.03, -0.4))] + rope, kids=plane_kids)
    work_place = O("WorkPlace", tag="WorkPlace", comps=[
        S("Cylinder", DIRT_DARK, (4.6, 0.05, 4.6), (0, 0.025, 0)),
        S("Cylinder", DIRT, (2.0, 0.35, 2.0), (0, 0.17, 0)),
        S("Sphere", DIRT, (1.2, 0.5, 1.0), (-1.5, 0.1, -1.2)),
        S("Box", WOOD, (0.7, 0.1, 0.5), (1.6, 0.05, -1.6))])
    looks = O("Looks", pos=(-h - 0.9, 0, -h + 0.5), kids=[
        site_look(r, r == room) for r in ("FirstRoom", "SecondRoom", "ThirdRoom")])
    return O(name, pos=pos, tag="Excavation", comps=[
        C("Excavation", roomType=room, price=SITE_PRICES[room],
          workPlaceObj=path + "/WorkPlace", fence=path + "/Fence", stack=path + "/Tent",
          plane=path + "/Plane",
          tentFindsPosition=[path + "/Tent/Place1", path + "/Tent/Place2", path + "/Tent/Place3"],
          jumpForce=1.6, jumpDuration=0.6, pointsBar=path + "/PointsBar",
          workerPlaces=[path + "/WorkerPlace1", path + "/WorkerPlace2"],
          priceText=path + "/PriceLabel/Price",
          finds=["@Find_" + c for c in SITE_FINDS[room]], radiusDetecting=6),
        C("ExcavationVariant", variants=[
            {"roomType": r, "excavationType": path + "/Looks/" + r + "Look"}
            for r in ("FirstRoom", "SecondRoom", "ThirdRoom")]),
        box_collider((2 * h, 2, 2 * h), (0, 1, 0), trigger=True),
    ], kids=[
        plane,
        O("Fence", comps=fence),
        work_place,
        tent,
        # Inside the pit, on either side of the player's spot at its middle.
        O("WorkerPlace1", pos=(-1.3, 0, 0.9)),
        O("WorkerPlace2", pos=(1.3, 0, 0.9)),
        looks,
        world_label("PriceLabel", (0, 2.3, 0), (300, 96), "Price", str(SITE_PRICES[room]), 64, coin=True),
        slider_bar("PointsBar", (0, 3.1, 0), path + "/PointsBar"),
    ])


def stop_object(name, path, pos, arrival_path, arrival_side):
    """A car stop: the trigger volume the player walks into, under a station roof.

    The roof also covers the spot beside the pad where the trip from the other area ends
    (on the `arrival_side`, +1 east or -1 west), so the camera, looking down from the south,
    never sees the player wait for the car or come out of it."""
    roof_x = arrival_side * 1.2
    posts = []
    for dx in (-3.4, 3.4):
        for dz in (-1.9, 1.9):
            posts.append(S("Box", col(0.85, 0.85, 0.88), (0.14, 2.5, 0.14), (roof_x + dx, 1.25, -0.15 + dz)))
    return O(name, pos=pos, tag="Teleport", comps=[
        box_collider(STOP_SIZE, (0, 1, 0), trigger=True),
        C("Animator", controller=""),
        C("TeleportController", arrivePosition=arrival_path, animator=path),
        S("Box", col(0.98, 0.82, 0.2), (STOP_SIZE[0], 0.05, STOP_SIZE[2]), (0, 0.025, 0)),
        S("Box", col(0.2, 0.22, 0.25), (STOP_SIZE[0] - 0.4, 0.055, STOP_SIZE[2] - 0.4), (0, 0.027, 0)),
    ], kids=[
        O("Station", comps=posts + [
            S("Box", col(0.85, 0.85, 0.88), (7.2, 0.04, 4.2), (roof_x, 0.02, -0.15))]),
        # The roof is cut away while the player stands under it (waiting for the car, or
        # just out of it), so the camera always sees the player.
        O("Shelter", pos=(roof_x, 0, -0.15), comps=[
            C("RoofCutaway", roof=path + "/Shelter/Roof", player="Player", halfSize=[3.7, 2.2])], kids=[
            O("Roof", comps=[
                S("Box", col(0.2, 0.45, 0.78), (7.2, 0.22, 4.2), (0, 2.6, 0)),
                S("Box", WHITE, (7.3, 0.08, 4.3), (0, 2.5, 0)),
                S("Box", col(0.2, 0.45, 0.78), (2.4, 0.7, 0.12), (0, 3.05, -2.05)),
                S("Box", WHITE, (1.6, 0.18, 0.13), (0, 3.05, -2.05))])]),
    ])


def dig_area():
    p = "DigArea"
    (x0, z0), (x1, z1) = DIG_MIN, DIG_MAX
    kids = [ground("Ground", ((x0 + x1) / 2, (z0 + z1) / 2), (x1 - x0, z1 - z0), SAND)]
    kids += area_fence("Fence", DIG_MIN, DIG_MAX)
    kids += [
        # Light stone paths, so the ways between the sites read against the sand.
        O("Path", comps=[
            S("Box", PATH_STONE, (3.0, 0.02, 30.0), (30, 0.01, 62)),
            S("Box", PATH_STONE, (22.0, 0.02, 3.0), (25, 0.011, 62))]),
        O("Dunes", comps=[
            S("Sphere", SAND_DARK, (5, 1.2, 4), (46, 0, 77)),
            S("Sphere", SAND_DARK, (4, 0.9, 3), (13, 0, 77)),
            S("Cylinder", col(0.35, 0.6, 0.3), (0.5, 1.6, 0.5), (47.5, 0.8, 46)),
            S("Sphere", col(0.35, 0.62, 0.3), (1.4, 1.2, 1.4), (47.5, 1.8, 46))]),
        stop_object("CarStop", p + "/CarStop", DIG_STOP, "MuseumArea/ArrivalFromDigArea", 1),
        O("ArrivalFromMuseum", pos=ARRIVAL_IN_DIG_AREA, rot=(0, 90, 0)),
        site("FirstRoom", p),
        site("SecondRoom", p),
        site("ThirdRoom", p),
        O("WorkersSpawn", pos=WORKER_SPAWN, comps=[
            C("WorkersSpawn", workerTemplate="@Worker", timer=WORKER_TIMER, pointsUp=WORKER_POINTS_UP,
              priceUp=WORKER_PRICE_UP, priceStart=WORKER_PRICE_START)], kids=[
            O("Hut", pos=(0, 0, 2.2), comps=[
                box_collider((3.0, 2.2, 1.6), (0, 1.1, 0)),
                S("Box", WOOD, (3.0, 2.2, 1.6), (0, 1.1, 0)),
                S("Box", col(0.85, 0.3, 0.2), (3.4, 0.15, 2.0), (0, 2.3, 0)),
                S("Box", WOOD_DARK, (1.0, 1.6, 0.05), (0, 0.8, -0.82)),
                S("Box", col(0.98, 0.55, 0.12), (1.6, 0.5, 0.06), (0, 2.0, -0.83))])]),
    ]
    return O(p, kids=kids)


# --------------------------------------------------------------------------------------
# The museum
# --------------------------------------------------------------------------------------

MUSEUM_X0, MUSEUM_X1 = -44.0, -18.0   # west and east walls
MUSEUM_Z0, MUSEUM_Z1 = 52.0, 72.0     # south and north walls
PARTITION_X = -31.0
DOOR_Z = (58.5, 65.5)                 # the east door
INNER_DOOR_Z = (59.0, 65.0)           # the doorway between the rooms
WALL_H, WALL_T = 3.0, 0.4

ENTER_POINT = (-15.0, 0.0, 62.0)
TICKET_WINDOW = (-20.5, 0.0, 66.6)
CASH_PILE = (-23.6, 0.0, 68.6)
ROOM1_ENTER = (-24.5, 0.0, 62.0)
ROOM2_ENTER = (-35.0, 0.0, 62.0)
VISITOR_SPAWN = (-12.5, 0.0, 75.0)

# Stands: name, room, position, facing (yaw), pedestal width, categories in order.
STANDS = [
    ("Stand_Jewels", "FirstRoom", (-21.5, 0, 55.2), 0, 2.4, ["Bracelet", "Bracelet2"]),
    ("Stand_Amphorae", "FirstRoom", (-25.2, 0, 55.2), 0, 2.6, ["Vase1", "Vase2", "Vase3"]),
    ("Stand_Urns", "FirstRoom", (-28.9, 0, 55.2), 0, 2.4, ["Vase4", "Vase5"]),
    ("Stand_Crowns", "FirstRoom", (-27.6, 0, 69.0), 180, 2.4, ["Crown", "Crown2"]),
    ("Stand_Trace", "SecondRoom", (-34.4, 0, 55.2), 0, 2.0, ["DinoTrace"]),
    ("Stand_Eggs", "SecondRoom", (-37.9, 0, 55.2), 0, 2.4, ["Egg1", "Egg2"]),
    ("Stand_Skull", "SecondRoom", (-41.4, 0, 55.2), 0, 2.0, ["DinoSkull"]),
    ("Stand_Skeleton", "SecondRoom", (-37.5, 0, 68.8), 180, 5.0,
     ["DinoSkeleton_body", "DinoSkeleton_head", "DinoSkeleton_leg1", "DinoSkeleton_leg2",
      "DinoSkeleton_tail"]),
]

# Where the skeleton's bones go on its stand (local position, rotation), shown twice as
# large as they are dug up; the other pieces are shown half as large again.
SKELETON_POSES = {
    "DinoSkeleton_body": ((0, 1.55, 0), (0, 0, 0)),
    "DinoSkeleton_head": ((1.45, 1.95, 0), (0, 90, 0)),
    "DinoSkeleton_leg1": ((0.45, 1.05, 0.25), (0, 0, 90)),
    "DinoSkeleton_leg2": ((-0.45, 1.05, -0.25), (0, 0, 90)),
    "DinoSkeleton_tail": ((-1.45, 1.55, 0), (0, 0, 0)),
}
SKELETON_SCALE = 2.0
PIECE_SCALE = 1.5
# A piece not yet delivered shows as a pale, see-through ghost of its find, so a stand says
# which finds it takes. The ghost is a little smaller than the piece: once the piece is lit
# it covers its ghost whole.
GHOST_COLOR = col(0.86, 0.92, 1.0, 0.35)
GHOST_SHRINK = 0.97


def ghost_of(models):
    """The find's look with every shape in the ghost's colour."""
    ghost = json.loads(json.dumps(models))
    for model in ghost:
        for shape in model["components"]:
            if shape["type"] == "Shape":
                shape["color"] = GHOST_COLOR
    return ghost


def stand(name, room, pos, yaw, width, categories, room_path):
    path = room_path + "/" + name
    skeleton = name == "Stand_Skeleton"
    top = 0.5 if skeleton else 1.0
    pieces = []
    for i, cat in enumerate(categories):
        low, high = look_extent(cat)
        if skeleton:
            (p, r), scale = SKELETON_POSES[cat], SKELETON_SCALE
        else:
            spacing = width / len(categories)
            p, r, scale = (-width / 2 + spacing * (i + 0.5), top - low * PIECE_SCALE + 0.01, 0), (0, 0, 0), PIECE_SCALE
        pieces.append(O("Piece_" + cat, pos=p, rot=r, scale=scale, active=False, comps=[find_record(cat)],
                        kids=FINDS[cat][3]()))
        pieces.append(O("Ghost_" + cat, pos=p, rot=r, scale=scale * GHOST_SHRINK, kids=ghost_of(FINDS[cat][3]())))
    depth = 1.6
    pedestal = [S("Box", col(0.3, 0.34, 0.5), (width, top, depth), (0, top / 2, 0)),
                S("Box", MARBLE, (width + 0.12, 0.08, depth + 0.12), (0, top, 0)),
                S("Box", ROOM_COLORS[room], (width * 0.5, 0.2, 0.03), (0, top * 0.55, depth / 2 + 0.01))]
    if skeleton:
        pedestal.append(S("Cylinder", STONE_DARK, (0.08, 0.8, 0.08), (0, 0.9, 0)))
    look_z = depth / 2 + 1.2
    return O(name, pos=pos, rot=(0, yaw, 0), tag="Stand", comps=[
        C("Stand", roomType=room, standsParts=[path + "/Piece_" + c for c in categories],
          clientsPoints=[{"point": path + "/Look1"}, {"point": path + "/Look2"}],
          arrowObj=path + "/Arrow", stayEffect=path + "/Sparkle"),
        box_collider((width, top + 0.2, depth), (0, (top + 0.2) / 2, 0)),
    ], kids=[O("Pedestal", comps=pedestal)] + pieces + [
        O("Arrow", pos=(0, top + (2.6 if skeleton else 1.7), 0), rot=(180, 0, 0), active=False, comps=[
            S("Cone", ARROW_YELLOW, (0.5, 0.6, 0.5)),
            S("Cylinder", ARROW_YELLOW, (0.2, 0.4, 0.2), (0, -0.45, 0))]),
        O("Look1", pos=(-0.7, 0, look_z)),
        O("Look2", pos=(0.7, 0, look_z)),
        O("Sparkle", pos=(0, top + 0.3, 0), comps=[
            effect(burstCount=30, lifetime=0.9, startSpeed=2.5, startSize=0.09, color=GOLD,
                   gravity=0.3, spread=70.0)]),
    ])


def wall(name, x0, z0, x1, z1, color=WALL, solid=True, height=WALL_H, active=True):
    """A wall piece between two corners (x, z); `solid` gives it its own collider."""
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    sx, sz = max(abs(x1 - x0), WALL_T), max(abs(z1 - z0), WALL_T)
    comps = [S("Box", color, (sx, height, sz), (0, height / 2, 0)),
             S("Box", WALL_TRIM, (sx + 0.06, 0.25, sz + 0.06), (0, 0.125, 0)),
             S("Box", WALL_TRIM, (sx + 0.06, 0.15, sz + 0.06), (0, height - 0.075, 0))]
    if solid:
        comps = [box_collider((sx, height, sz), (0, height / 2, 0))] + comps
    return O(name, pos=(cx, 0, cz), active=active, comps=comps)


def barrier(name, x0, z0, x1, z1):
    """An invisible wall that stays while its visible wall is hidden for the inside view."""
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    sx, sz = max(abs(x1 - x0), WALL_T), max(abs(z1 - z0), WALL_T)
    return O(name, pos=(cx, 0, cz), comps=[box_collider((sx, WALL_H, sz), (0, WALL_H / 2, 0))])


def museum():
    p = "Museum"
    x0, x1, z0, z1, px = MUSEUM_X0, MUSEUM_X1, MUSEUM_Z0, MUSEUM_Z1, PARTITION_X
    third = (px - x0) / 3
    walls = O("Walls", kids=[
        wall("sideWallLeft", px, z0, x1, z0, solid=False),
        wall("sideWall_part1", px - third, z0, px, z0, solid=False),
        wall("sideWall_part2", px - 2 * third, z0, px - third, z0, solid=False),
        wall("sideWall_part3", x0, z0, px - 2 * third, z0, solid=False),
        wall("frontWall_r2", x0, z0, x0, z1, solid=False),
        wall("BackWall", x0, z1, x1, z1),
        wall("EastWallSouth", x1, z0, x1, DOOR_Z[0]),
        wall("EastWallNorth", x1, DOOR_Z[1], x1, z1),
        O("Lintel", pos=(x1, 0, (DOOR_Z[0] + DOOR_Z[1]) / 2), comps=[
            S("Box", WALL_TRIM, (WALL_T + 0.1, 0.6, DOOR_Z[1] - DOOR_Z[0]), (0, WALL_H - 0.3, 0)),
            S("Box", col(0.2, 0.3, 0.55), (0.08, 0.5, 3.2), (0.25, WALL_H + 0.4, 0)),
            S("Box", GOLD, (0.09, 0.12, 2.4), (0.26, WALL_H + 0.4, 0))]),
        wall("PartitionSouth", px, z0, px, INNER_DOOR_Z[0], color=col(0.9, 0.86, 0.8)),
        wall("PartitionNorth", px, INNER_DOOR_Z[1], px, z1, color=col(0.9, 0.86, 0.8)),
    ])
    barriers = O("Barriers", kids=[
        barrier("SouthBarrier", x0, z0, x1, z0),
        barrier("WestBarrier", x0, z0, x0, z1),
    ])
    floor = O("Floor", comps=[
        S("Box", col(0.6, 0.44, 0.3), (x1 - x0, 0.04, z1 - z0), ((x0 + x1) / 2, 0.02, (z0 + z1) / 2)),
        S("Box", col(0.7, 0.3, 0.28), (x1 - px - 1.0, 0.045, 5.0), ((px + x1) / 2, 0.025, 62)),
        S("Box", col(0.3, 0.45, 0.35), (px - x0 - 1.0, 0.045, 5.0), ((x0 + px) / 2, 0.025, 62))])
    entrance = O("Entrance", pos=(x1, 0, (DOOR_Z[0] + DOOR_Z[1]) / 2), tag="Museum", comps=[
        box_collider((1.2, 3.0, DOOR_Z[1] - DOOR_Z[0]), (0, 1.5, 0), trigger=True)])
    cash_models = []
    for k in range(12):
        layer, slot = divmod(k, 4)
        sx = -0.25 + 0.5 * (slot % 2)
        sz = -0.15 + 0.3 * (slot // 2)
        cash_models.append(O("Note%d" % (k + 1), pos=(sx, 0.52 + 0.05 * layer, sz),
                             rot=(0, 8 * ((k * 5) % 7) - 24, 0), active=False,
                             kids=[O("Model", comps=[S("Box", NOTE_GREEN, (0.44, 0.03, 0.24)),
                                                     S("Box", NOTE_LIGHT, (0.16, 0.032, 0.16))])]))
    cash = O("CashPile", pos=CASH_PILE, tag="Cash", comps=[
        C("CashStack", moneyList=[p + "/CashPile/Note%d" % (k + 1) for k in range(12)]),
        box_collider((1.3, 0.6, 1.0), (0, 0.3, 0)),
        S("Box", WOOD, (1.3, 0.5, 1.0), (0, 0.25, 0)),
        S("Box", WOOD_DARK, (1.36, 0.06, 1.06), (0, 0.5, 0))], kids=cash_models)
    booth = O("TicketBooth", pos=(TICKET_WINDOW[0], 0, TICKET_WINDOW[2] + 1.7), comps=[
        box_collider((2.6, 1.1, 1.0), (0, 0.55, 0)),
        S("Box", col(0.55, 0.2, 0.22), (2.6, 1.1, 1.0), (0, 0.55, 0)),
        S("Box", GOLD, (2.7, 0.06, 1.1), (0, 1.1, 0)),
        S("Box", col(0.55, 0.2, 0.22), (2.6, 0.12, 1.2), (0, 2.5, 0.1)),
        S("Cylinder", WOOD_DARK, (0.1, 1.4, 0.1), (-1.2, 1.8, 0.3)),
        S("Cylinder", WOOD_DARK, (0.1, 1.4, 0.1), (1.2, 1.8, 0.3)),
        S("Box", WHITE, (1.2, 0.35, 0.05), (0, 2.2, -0.45))])
    room1 = O("Room1", kids=[booth] + [stand(*s, room_path=p + "/Room1") for s in STANDS if s[1] == "FirstRoom"])
    r2x = (x0 + px) / 2
    crates = []
    for i, (cx, cz, s) in enumerate([(-33, 58, 1.0), (-34.2, 58.6, 0.8), (-39, 61, 1.2), (-40.2, 62.3, 0.9),
                                     (-36, 66, 1.0), (-42, 57, 1.1), (-42.5, 58.4, 0.7)]):
        crates.append(S("Box", col(0.7, 0.52, 0.32), (s, s, s), (cx, s / 2, cz)))
        crates.append(S("Box", WOOD_DARK, (s + 0.02, 0.08, s + 0.02), (cx, s * 0.8, cz)))
    racks = []
    for z in (58.5, 62.0, 65.5):
        racks.append(S("Box", WOOD_DARK, (0.6, 2.2, 2.6), (x0 + 0.6, 1.1, z)))
        for y in (0.6, 1.2, 1.8):
            racks.append(S("Box", WOOD, (0.64, 0.06, 2.64), (x0 + 0.62, y, z)))
        racks.append(S("Sphere", BONE, (0.3, 0.3, 0.3), (x0 + 0.6, 1.4, z - 0.6)))
        racks.append(S("Box", STONE, (0.4, 0.3, 0.4), (x0 + 0.6, 0.8, z + 0.5)))
    stop_sign = O("stopSign", pos=(px, 0, (INNER_DOOR_Z[0] + INNER_DOOR_Z[1]) / 2), comps=[
        box_collider((0.6, WALL_H, INNER_DOOR_Z[1] - INNER_DOOR_Z[0]), (0, WALL_H / 2, 0)),
        S("Box", col(0.95, 0.95, 0.95), (0.1, 0.2, INNER_DOOR_Z[1] - INNER_DOOR_Z[0]), (0.25, 0.9, 0)),
        S("Box", ROPE_RED, (0.12, 0.2, INNER_DOOR_Z[1] - INNER_DOOR_Z[0]), (0.25, 0.6, 0)),
        S("Cylinder", STONE_DARK, (0.1, 1.8, 0.1), (0.35, 0.9, 0))], kids=[
        O("Board", pos=(0.45, 2.0, 0), rot=(0, 0, 90), comps=[
            S("Cylinder", ROPE_RED, (0.9, 0.06, 0.9)),
            S("Box", WHITE, (0.1, 0.065, 0.55))]),
        # Says how the closed room opens; it goes with the sign.
        world_label("HowItOpens", (0.6, 3.4, 0), (560, 150), "Text",
                    "Opens with the\n%d dig site" % SITE_PRICES["SecondRoom"], 52, color=WHITE)])
    room2 = O("Room2", kids=[
        O("racks", active=False, comps=racks),
        stop_sign,
        O("boxes", comps=crates),
        # A shade over the closed room: dim, but what waits inside still shows.
        O("darkPlane", comps=[S("Box", col(0.12, 0.14, 0.22, 0.55), (px - x0, 0.04, z1 - z0),
                                    (r2x, WALL_H + 0.05, (z0 + z1) / 2))]),
    ] + [stand(*s, room_path=p + "/Room2") for s in STANDS if s[1] == "SecondRoom"])
    return O(p, comps=[
        C("Museum", sideWallLeft=p + "/Walls/sideWallLeft", racks=p + "/Room2/racks",
          stopSign=p + "/Room2/stopSign", boxes=p + "/Room2/boxes", darkPlane=p + "/Room2/darkPlane",
          sideWall_part1=p + "/Walls/sideWall_part1", sideWall_part2=p + "/Walls/sideWall_part2",
          sideWall_part3=p + "/Walls/sideWall_part3", frontWall_r2=p + "/Walls/frontWall_r2"),
    ], kids=[floor, walls, barriers, entrance, cash, room1, room2])


def museum_area():
    p = "MuseumArea"
    (x0, z0), (x1, z1) = MUSEUM_AREA_MIN, MUSEUM_AREA_MAX
    kids = [ground("Ground", ((x0 + x1) / 2, (z0 + z1) / 2), (x1 - x0, z1 - z0), GRASS)]
    kids += area_fence("Fence", MUSEUM_AREA_MIN, MUSEUM_AREA_MAX)
    kids += [
        O("Plaza", comps=[
            S("Box", PAVING, (8.0, 0.03, 8.0), (-14, 0.015, 62)),
            S("Box", PAVING, (3.0, 0.03, 11.0), (-14, 0.016, 52))]),
        O("Garden", comps=[
            S("Cylinder", col(0.45, 0.3, 0.2), (0.4, 1.8, 0.4), (-47, 0.9, 48)),
            S("Sphere", GRASS_DARK, (2.2, 2.0, 2.2), (-47, 2.4, 48)),
            S("Cylinder", col(0.45, 0.3, 0.2), (0.4, 1.8, 0.4), (-12, 0.9, 78)),
            S("Sphere", GRASS_DARK, (2.0, 1.8, 2.0), (-12, 2.3, 78)),
            S("Cylinder", STONE, (1.6, 0.5, 1.6), (-14, 0.25, 62)),
            S("Cylinder", col(0.4, 0.65, 0.9), (1.3, 0.52, 1.3), (-14, 0.26, 62))]),
        stop_object("CarStop", p + "/CarStop", MUSEUM_STOP, "DigArea/ArrivalFromMuseum", -1),
        O("ArrivalFromDigArea", pos=ARRIVAL_IN_MUSEUM_AREA, rot=(0, -90, 0)),
        O("VisitorRoute", kids=[
            O("Enter", pos=ENTER_POINT),
            O("TicketWindow", pos=TICKET_WINDOW),
            O("FirstRoomEnter", pos=ROOM1_ENTER),
            O("SecondRoomEnter", pos=ROOM2_ENTER)]),
        O("ClientSpawn", pos=VISITOR_SPAWN, comps=[
            C("ClientSpawn", enter=p + "/VisitorRoute/Enter", ticketWindow=p + "/VisitorRoute/TicketWindow",
              cashStack="Museum/CashPile", firstRoomEnter=p + "/VisitorRoute/FirstRoomEnter",
              secondRoomEnter=p + "/VisitorRoute/SecondRoomEnter",
              standsFirstRoom=["Museum/Room1/" + s[0] for s in STANDS if s[1] == "FirstRoom"],
              standsSecondRoom=["Museum/Room2/" + s[0] for s in STANDS if s[1] == "SecondRoom"],
              durationWalk=VISITOR_WALK, timerToGo=VISITOR_LOOK,
              clients=["@" + v for v in sorted(VISITORS)], timerGenerate=VISITOR_INTERVAL,
              ticketPrice=TICKET_PRICE, jumpDurationMoney=0.5, jumpForceMoney=1.2)], kids=[
            O("Gate", comps=[
                S("Box", STONE, (0.4, 2.4, 0.4), (-1.2, 1.2, 0)),
                S("Box", STONE, (0.4, 2.4, 0.4), (1.2, 1.2, 0)),
                S("Box", col(0.2, 0.3, 0.55), (2.8, 0.4, 0.3), (0, 2.5, 0))])]),
    ]
    return O(p, kids=kids)


# --------------------------------------------------------------------------------------
# The road and the car
# --------------------------------------------------------------------------------------

LEG_TO_DIG = ((DIG_STOP[0] + CAR_MOVE_DISTANCE, ROAD_Z), DIG_STOP[0])       # start x, end x
LEG_TO_MUSEUM = ((DIG_STOP[0] - CAR_MOVE_DISTANCE, ROAD_Z), MUSEUM_STOP[0])


def road():
    dashes = []
    for i in range(30):
        x = -58 + i * 4
        dashes.append(S("Box", ROAD_LINE, (1.8, 0.02, 0.15), (x, 0.02, ROAD_Z)))
    return O("Road", kids=[
        O("Surface", comps=[
            S("Box", ROAD, (130, 0.02, 5.0), (0, 0.01, ROAD_Z)),
            S("Box", col(0.8, 0.8, 0.78), (130, 0.03, 0.25), (0, 0.015, ROAD_Z - 2.6)),
            S("Box", col(0.8, 0.8, 0.78), (130, 0.03, 0.25), (0, 0.015, ROAD_Z + 2.6))] + dashes),
        O("LegToDigAreaStart", pos=(LEG_TO_DIG[0][0], 0, ROAD_Z), rot=(0, -90, 0)),
        O("LegToDigAreaEnd", pos=(LEG_TO_DIG[1], 0, ROAD_Z)),
        O("LegToMuseumStart", pos=(LEG_TO_MUSEUM[0][0], 0, ROAD_Z), rot=(0, -90, 0)),
        O("LegToMuseumEnd", pos=(LEG_TO_MUSEUM[1], 0, ROAD_Z)),
    ])


def car():
    body = col(0.9, 0.25, 0.2)
    wheels = []
    for x in (-0.95, 0.95):
        for z in (-1.25, 1.25):
            wheels.append(O("Wheel%s%s" % ("L" if x < 0 else "R", "B" if z < 0 else "F"),
                            pos=(x, 0.38, z), rot=(0, 0, 90),
                            comps=[S("Cylinder", col(0.12, 0.12, 0.12), (0.76, 0.3, 0.76)),
                                   S("Cylinder", SILVER, (0.36, 0.32, 0.36))]))
    return O("Car", pos=(DIG_STOP[0], 0, ROAD_Z), rot=(0, -90, 0), comps=[
        C("Car", cars=[
            {"carStartPosition": "Road/LegToDigAreaStart", "carEndPosition": "Road/LegToDigAreaEnd",
             "type": "explorer"},
            {"carStartPosition": "Road/LegToMuseumStart", "carEndPosition": "Road/LegToMuseumEnd",
             "type": "museum"}],
          smockEffect="Car/Exhaust", moveDistance=CAR_MOVE_DISTANCE, moveDuration=CAR_MOVE_DURATION),
        C("Animator", controller=""),
    ], kids=[
        O("Body", comps=[
            S("Box", body, (1.9, 0.7, 3.6), (0, 0.75, 0)),
            S("Box", col(0.95, 0.95, 0.92), (1.7, 0.6, 1.8), (0, 1.4, -0.3)),
            S("Box", col(0.55, 0.8, 0.95, 0.8), (1.72, 0.42, 1.2), (0, 1.42, -0.3)),
            S("Box", col(0.2, 0.2, 0.22), (1.95, 0.2, 0.2), (0, 0.5, 1.85)),
            S("Box", col(0.2, 0.2, 0.22), (1.95, 0.2, 0.2), (0, 0.5, -1.85)),
            S("Sphere", col(1, 0.95, 0.6), (0.3, 0.2, 0.1), (0.6, 0.85, 1.81)),
            S("Sphere", col(1, 0.95, 0.6), (0.3, 0.2, 0.1), (-0.6, 0.85, 1.81)),
            S("Box", GOLD, (1.4, 0.12, 1.4), (0, 1.76, -0.3))]),
        O("Exhaust", pos=(0.6, 0.45, -1.95), comps=[
            effect(looping=True, rateOverTime=30, burstCount=0, lifetime=0.9, startSpeed=0.8,
                   startSize=0.28, color=col(0.75, 0.75, 0.75, 0.7), gravity=-0.05, spread=30.0,
                   radius=0.1, maxParticles=60)]),
    ] + wheels)


# --------------------------------------------------------------------------------------
# The player, the camera and the sun
# --------------------------------------------------------------------------------------


def torso(shirt, trousers, extra):
    """The torso of the figure, in the body part's space, as the built-in figure draws it."""
    return [O("Torso", comps=[
        S("Capsule", shirt, (0.48, 0.74, 0.32), (0, 0.33, 0)),
        S("Cylinder", trousers, (0.44, 0.18, 0.3), (0, 0.03, 0)),
        S("Cylinder", col(0.3, 0.2, 0.14), (0.5, 0.06, 0.34), (0, 0.12, 0))] + extra)]


def player():
    p = "Player"
    return O(p, pos=PLAYER_START, tag="Player", comps=[
        C("RigidBody", useGravity=True, isKinematic=False),
        C("CapsuleCollider", center=[0, 0.9, 0], radius=0.4, height=1.8),
        C("Animator", controller="player"),
        # The body vanishes with the costume holder while the player rides in the car.
        figure(shirt=col(0.95, 0.94, 0.9), trousers=col(0.55, 0.45, 0.3), hair=col(0.55, 0.3, 0.12),
               tool=col(0.55, 0.42, 0.25), hideWith=p + "/Costume"),
        C("AnimatorController", workEffect=p + "/DigEffect"),
        C("CostumeController", mainObject=p + "/Costume", costumes=[
            {"costume": p + "/Costume/Explorer", "type": "explorer"},
            {"costume": p + "/body/ExplorerOutfit", "type": "explorer"},
            {"costume": p + "/Costume/Museum", "type": "museum"},
            {"costume": p + "/body/MuseumOutfit", "type": "museum"}]),
        C("CharacterControl", _playerSpeed=PLAYER_SPEED, _rotationSpeed=PLAYER_TURN,
          uIController="Canvas/Fade", timerTeleport=TIMER_TELEPORT),
        C("FindsController", findsPlace=p + "/Stack", jumpForce=1.4, jumpDuration=0.45, boxpref="@Box",
          heightBox=BOX_HEIGHT, moneyPlace=p + "/MoneyPlace", jumpForceMoney=1.4, jumpDurationMoney=0.45,
          moneyTemplate="@Banknote", moneyOnStart=MONEY_ON_START, pointsInSec=PLAYER_POINTS,
          findsStack=p + "/Stack", workerPlace=p + "/WorkerPlace"),
        C("MoneyStack", moneyTxt="Canvas/PanelInGame/Money/Amount", moneyEffect=p + "/MoneyEffect"),
        C("WorkerStack"),
    ], kids=[
        # The player stands on this while its capsule is switched off (car trips, paying a
        # worker); its contacts reach no rule.
        O("Feet", comps=[C("SphereCollider", center=[0, 0.3, 0], radius=0.3)]),
        # The torso is a part of its own ("body", posed by the animator), so the outfits
        # and hats lean with it; the built-in figure draws the head, arms, legs and spade.
        O("body", pos=(0, 0.8, 0), kids=[
            O("ExplorerOutfit", kids=torso(col(0.76, 0.66, 0.42), col(0.55, 0.45, 0.3), [
                S("Box", col(0.62, 0.52, 0.3), (0.14, 0.12, 0.04), (0.12, 0.42, 0.16)),
                S("Box", col(0.62, 0.52, 0.3), (0.14, 0.12, 0.04), (-0.12, 0.42, 0.16)),
                S("Box", col(0.45, 0.5, 0.3), (0.36, 0.44, 0.18), (0, 0.4, -0.24)),
                S("Cylinder", col(0.8, 0.75, 0.6), (0.12, 0.38, 0.12), (0, 0.66, -0.24)),
                S("Sphere", col(0.9, 0.83, 0.62), (0.44, 0.28, 0.46), (0, 1.11, -0.02)),
                S("Cylinder", col(0.86, 0.78, 0.56), (0.64, 0.03, 0.66), (0, 1.05, -0.02)),
                S("Cylinder", col(0.5, 0.35, 0.2), (0.45, 0.05, 0.47), (0, 1.07, -0.02))])),
            O("MuseumOutfit", active=False, kids=torso(col(0.14, 0.2, 0.45), col(0.2, 0.22, 0.3), [
                S("Box", WHITE, (0.14, 0.5, 0.02), (0, 0.42, 0.16)),
                S("Box", RUBY, (0.06, 0.3, 0.025), (0, 0.45, 0.165)),
                S("Box", GOLD, (0.08, 0.1, 0.03), (0.14, 0.52, 0.16)),
                S("Cylinder", col(0.12, 0.18, 0.4), (0.42, 0.16, 0.42), (0, 1.1, -0.02)),
                S("Box", col(0.08, 0.1, 0.2), (0.3, 0.03, 0.18), (0, 1.03, 0.2)),
                S("Box", GOLD, (0.12, 0.06, 0.02), (0, 1.12, 0.2))])),
        ]),
        # The costume holder: hidden while the player rides in the car.
        O("Costume", kids=[
            O("Explorer", kids=[O("Pouch", pos=(0.27, 0.88, 0.05), comps=[
                S("Box", col(0.45, 0.3, 0.18), (0.1, 0.16, 0.16)),
                S("Cylinder", SILVER, (0.06, 0.2, 0.06), (0.02, 0.1, -0.1))])]),
            O("Museum", active=False, kids=[O("Keys", pos=(0.27, 0.86, 0.05), comps=[
                S("Cylinder", GOLD, (0.1, 0.02, 0.1)),
                S("Box", SILVER, (0.02, 0.1, 0.03), (0, -0.05, 0))])]),
        ]),
        O("Stack", pos=(0, 1.05, 0.55), comps=[
            C("FindsStack", maxShown=STACK_SHOWN, countText=p + "/Stack/Count/Text")], kids=[
            world_label("Count", (0, STACK_SHOWN * BOX_HEIGHT + 0.45, 0), (190, 86), "Text", "\u00d725", 60,
                        color=GOLD, active=True)]),
        O("MoneyPlace", pos=(0, 1.3, 0)),
        O("WorkerPlace", pos=(0, 0, -1.8)),
        O("DigEffect", pos=(0, 0.1, 0.8), active=False, comps=[
            effect(looping=True, rateOverTime=24, burstCount=6, lifetime=0.6, startSpeed=2.4,
                   startSize=0.1, color=DIRT, gravity=1.0, spread=35.0, radius=0.2, maxParticles=60)]),
        O("MoneyEffect", pos=(0, 1.3, 0), comps=[
            effect(duration=0.3, burstCount=14, lifetime=0.6, startSpeed=2.0, startSize=0.08, color=GOLD,
                   gravity=0.5, spread=70.0, simulationSpace="Local", maxParticles=40)]),
    ])


# The camera hangs above and behind (towards -Z) the player, at a fixed pitch that puts the
# player at CAMERA_PLAYER_AT of the screen's height from the top on a phone held upright,
# so that more of the way ahead shows than of the road behind. A landscape screen sees far
# more to the sides: there the camera comes nearer by CAMERA_LANDSCAPE.
# The carried column shows at most this many boxes (a count label says how many more).
STACK_SHOWN = 10
BOX_HEIGHT = 0.48

CAMERA_FOV = 58.0
CAMERA_OFFSET = (0.0, 22.0, 15.0)   # up, and back towards -Z
CAMERA_PLAYER_AT = 0.6
CAMERA_LANDSCAPE = 0.8
CAMERA_SPEED = 4.0                  # per second of the share covered per physics step


def camera():
    y, z = CAMERA_OFFSET[1], CAMERA_OFFSET[2]
    below = math.degrees(math.atan((2 * CAMERA_PLAYER_AT - 1) * math.tan(math.radians(CAMERA_FOV / 2))))
    pitch = math.degrees(math.atan2(y, z)) - below
    return O("Main Camera", tag="MainCamera",
             pos=(PLAYER_START[0], PLAYER_START[1] + y, PLAYER_START[2] - z), rot=(pitch, 0, 0), comps=[
                 C("Camera", fieldOfView=CAMERA_FOV, nearClip=0.3, farClip=300,
                   backgroundColor=col(0.55, 0.78, 0.95)),
                 C("CamFollower", _typeCam="Vector", Target="Player", _speedVector=CAMERA_SPEED, _vectorY=y,
                   _vectorZ=z, _vectorX=0, _vectorXFrom0=False, _landscapeDistance=CAMERA_LANDSCAPE,
                   _lookAtTarget=False, _dropTarget=True,
                   _particleWin="Main Camera/Confetti"),
             ], kids=[
                 O("Confetti", pos=(0, 2, 6), comps=[
                     effect(burstCount=80, lifetime=2.0, startSpeed=4.0, startSize=0.12,
                            color=col(1.0, 0.5, 0.7), gravity=0.4, spread=50.0, radius=1.5,
                            maxParticles=100)])])


def sun():
    return O("Sun", pos=(0, 30, 40), rot=(52, -35, 0), comps=[
        C("Light", color=col(1.0, 0.96, 0.88), intensity=1.05, ambient=0.55, shadows=True)])


def scenery():
    return O("Scenery", comps=[
        # Grass to the horizon all round, so no view of the world shows its end.
        S("Box", GRASS, (260, 0.02, 220), (0, -0.3, 70)),
        S("Box", GRASS_DARK, (18, 0.03, 30), (0, -0.28, 62)),
        S("Sphere", GRASS_DARK, (6, 3, 5), (0, -0.5, 70)),
        S("Sphere", GRASS_DARK, (5, 2.5, 4), (-3, -0.5, 55))])


def navigation():
    (dx0, dz0), (dx1, dz1) = DIG_MIN, DIG_MAX
    (mx0, _), _ = MUSEUM_AREA_MIN, MUSEUM_AREA_MAX
    width = dx1 - mx0
    return O("Navigation", pos=((dx1 + mx0) / 2, 0, (dz0 + dz1) / 2), comps=[
        C("NavSurface", cellSize=1.0, agentRadius=0.4, agentHeight=1.8, agentClimb=0.4,
          size=[num(width), num(dz1 - dz0)], includeTriggers=False, childrenOnly=False),
        C("NavMeshSettings", _isUpdate=True, _timeUpdate=10.0)])


# --------------------------------------------------------------------------------------
# The HUD
# --------------------------------------------------------------------------------------


def ui(name, amin=(0.5, 0.5), amax=None, pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), comps=(),
       kids=(), active=True, rotation=0):
    amax = amin if amax is None else amax
    t = C("UiTransform", anchorMin=vec(amin), anchorMax=vec(amax), anchoredPosition=vec(pos),
          sizeDelta=vec(size), pivot=vec(pivot))
    if rotation:
        t["rotation"] = num(rotation)
    return O(name, active=active, comps=[t] + list(comps), kids=kids)


def stretch(name, comps=(), kids=(), active=True):
    return ui(name, (0, 0), (1, 1), (0, 0), (0, 0), comps=comps, kids=kids, active=active)


def label(name, text, font, color=WHITE, amin=(0.5, 0.5), pos=(0, 0), size=(600, 100), active=True,
          align="MiddleCenter"):
    return ui(name, amin, amin, pos, size, comps=[C("Text", text=text, fontSize=font, color=color,
                                                    alignment=align)], active=active)


def button(name, text, pos, size, color, calls, amin=(0.5, 0.5), font=64):
    return ui(name, amin, amin, pos, size, comps=[
        C("Image", color=color),
        C("Button", onClick=calls)], kids=[
        stretch("Label", comps=[C("Text", text=text, fontSize=font, color=WHITE)])])


def call(target, component, operation, argument=None):
    d = {"target": target, "component": component, "operation": operation}
    if argument is not None:
        d["argument"] = argument
    return d


def panel_menu():
    return stretch("PanelMenu", active=False, comps=[C("Image", color=col(0.05, 0.08, 0.12, 0.45))], kids=[
        label("Title", "RELIC ROAD", 150, GOLD, (0.5, 0.75), size=(1000, 200)),
        label("Subtitle", "Dig up treasures, fill the museum", 54, WHITE, (0.5, 0.66), size=(1000, 100)),
        button("StartButton", "PLAY", (0, -220), (560, 170), col(0.95, 0.55, 0.15),
               [call("Canvas", "CanvasControl", "LevelStart")]),
    ])


def gauges():
    """The ready HUD displays of InGameUI, hidden until a control shows them."""
    pic = lambda n, s: ui(n, size=(10, 10), comps=[C("Image", sprite=s)])
    return ui("Gauges", (0.5, 1), (0.5, 1), (0, -300), (900, 300), kids=[
        ui("LineBar", (0.5, 0.5), pos=(0, 90), size=(600, 60), active=False, kids=[
            stretch("Back", comps=[C("Image", sprite="bar_back")]),
            stretch("Fill", comps=[C("Image", sprite="bar_fill", color=col(0.3, 0.8, 0.35),
                                     fillMethod="Horizontal")]),
            ui("Knob", pos=(-250, 0), size=(70, 70), comps=[C("Image", sprite="bar_knob")])]),
        ui("StageBar", (0.5, 0.5), pos=(0, 0), size=(420, 100), active=False, kids=[
            ui("Stage%d" % i, pos=(-140 + 140 * (i - 1), 0), size=(90, 90),
               comps=[C("Image", sprite="stage_back")], kids=[
                stretch("Done", active=False, comps=[C("Image", sprite="stage_mark")])]) for i in (1, 2, 3)]),
        ui("RadialBar", (0.5, 0.5), pos=(0, -60), size=(240, 240), active=False, kids=[
            stretch("Arrow", kids=[
                stretch("Back", comps=[C("Image", sprite="gauge_back")]),
                stretch("Needle", comps=[C("Image", sprite="gauge_arrow")])]),
            stretch("Simple", active=False, comps=[C("Animator", controller="")], kids=[
                stretch("Back", comps=[C("Image", sprite="gauge_back")]),
                stretch("Fill", comps=[C("Image", sprite="gauge_ring", color=col(1, 0.8, 0.2),
                                         fillMethod="Radial360", fillOrigin=2)]),
                ui("Smiley", size=(130, 130), comps=[C("Image", sprite="smiley_default")])]),
            stretch("Losing", active=False, kids=[
                stretch("Back", comps=[C("Image", sprite="gauge_back")]),
                stretch("Fill", comps=[C("Image", sprite="gauge_ring", color=col(1, 0.4, 0.3),
                                         fillMethod="Radial360", fillOrigin=2)]),
                ui("Smiley", size=(130, 130), comps=[C("Image", sprite="smiley_losing")]),
                O("Good", comps=[effect(burstCount=20, color=col(0.4, 1.0, 0.4))]),
                O("Bad", comps=[effect(burstCount=20, color=col(1.0, 0.3, 0.3))])])]),
        ui("Pictures", active=False, kids=[
            pic("SmileyDefault", "smiley_default"), pic("SmileyHappy", "smiley_happy"),
            pic("SmileyGood", "smiley_good"), pic("SmileyStart", "smiley_start"),
            pic("SmileyBead", "smiley_bead"), pic("SmileyLosing", "smiley_losing")]),
        label("Level", "", 44, WHITE, (0.5, 1), (0, -20), (400, 60), active=False),
    ])


def in_game_ui_component(p):
    g = p + "/Gauges"
    return C("InGameUI", NumLevel=g + "/Level", RegionLineBar=g + "/LineBar", Fill=g + "/LineBar/Fill",
             ImageLineKnob=g + "/LineBar/Knob", _regionStageBar=g + "/StageBar",
             _stageComplete1=g + "/StageBar/Stage1/Done", _stageComplete2=g + "/StageBar/Stage2/Done",
             _stageComplete3=g + "/StageBar/Stage3/Done", RegionRadialBar=g + "/RadialBar",
             ImageRadialKnob=g + "/RadialBar/Arrow/Needle", _regionRadialBarArrow=g + "/RadialBar/Arrow",
             _regionRadialBarSimple=g + "/RadialBar/Simple", _fillBarSimple=g + "/RadialBar/Simple/Fill",
             _smileySimple=g + "/RadialBar/Simple/Smiley", _smileySimpleDefault=g + "/Pictures/SmileyDefault",
             _smileySimpleHappy=g + "/Pictures/SmileyHappy", _colorSimpleStart=col(1, 0.8, 0.2),
             _colorSimpleDone=col(0.3, 0.85, 0.35), _regionRadialBarLosing=g + "/RadialBar/Losing",
             _fillBarLosing=g + "/RadialBar/Losing/Fill", _smileyLosing=g + "/RadialBar/Losing/Smiley",
             _smileyLosingLosing=g + "/Pictures/SmileyLosing", _smileyLosingBead=g + "/Pictures/SmileyBead",
             _smileyLosingStart=g + "/Pictures/SmileyStart", _smileyLosingGood=g + "/Pictures/SmileyGood",
             _smileyLosingHappy=g + "/Pictures/SmileyHappy", _colorLosingStart=col(1, 0.8, 0.2),
             _colorLosingDone=col(0.3, 0.85, 0.35), _colorLosingLost=col(0.9, 0.25, 0.2),
             _particleGood=g + "/RadialBar/Losing/Good", _particleBead=g + "/RadialBar/Losing/Bad")


def hint(name, text):
    # Under the money panel, clear of the player (a little below the middle) and the thumb.
    return ui(name, (0.5, 1), pos=(0, -330), size=(960, 170), active=False, comps=[
        C("Image", color=col(0.05, 0.08, 0.12, 0.8))], kids=[
        stretch("Text", comps=[C("Text", text=text, fontSize=50, color=WHITE)])])


def wow(name, text, color, size):
    return ui(name, (0.5, 0.62), size=(900, 220), active=False, kids=[
        stretch("Text", comps=[C("Text", text=text, fontSize=size, color=color)])])


def panel_in_game():
    p = "Canvas/PanelInGame"
    return stretch("PanelInGame", active=False, kids=[
        # The joystick: the whole screen under the other controls takes the drag.
        stretch("JoystickArea", comps=[C("Image", color=col(1, 1, 1, 0)), C("EventData", Speed=0.2)]),
        # Solid, and wide enough for nine digits with their commas ("999,999,999").
        ui("Money", (0, 1), pos=(40, -60), size=(600, 120), pivot=(0, 1), comps=[
            C("Image", sprite="panel", color=col(0.1, 0.13, 0.2, 1.0))], kids=[
            ui("Coin", (0, 0.5), pos=(65, 0), size=(84, 84), comps=[C("Image", sprite="bar_knob", color=GOLD)]),
            ui("Amount", (0, 0), (1, 1), pos=(60, 0), size=(-150, 0), comps=[
                C("Text", text=str(MONEY_ON_START), fontSize=68, color=WHITE)])]),
        ui("Hud", (0, 0), (1, 1), size=(0, 0), comps=[in_game_ui_component(p + "/Hud")], kids=[gauges()]),
        ui("Tutorial", (0, 0), (1, 1), size=(0, 0), comps=[
            C("Tutorial", _tutor1=p + "/Tutorial/" + GUIDE_STEPS[0][0],
              _tutor2=p + "/Tutorial/" + GUIDE_STEPS[2][0])],
           kids=[hint(name, text) for name, _, text in GUIDE_STEPS]),
        income_floater(),
        ui("Wow", (0, 0), (1, 1), size=(0, 0), comps=[
            C("Wow", TimeWaitWow=1.2, ListSmallWow=[p + "/Wow/Nice", p + "/Wow/Good"],
              ListBigWow=[p + "/Wow/Awesome", p + "/Wow/Amazing"], ObjWow=p + "/Wow/WowText")], kids=[
            wow("Nice", "Nice!", WHITE, 110), wow("Good", "Good find!", WHITE, 110),
            wow("Awesome", "AWESOME!", GOLD, 150), wow("Amazing", "AMAZING!", GOLD, 150),
            wow("WowText", "WOW!", col(1, 0.5, 0.7), 170)]),
        button("HelpButton", "?", (-70, -70), (110, 110), col(0.2, 0.45, 0.8),
               [call("Guide", "Guidance", "ShowHint")], amin=(1, 1), font=72),
        settings_gear(),
    ])


# --------------------------------------------------------------------------------------
# The guidance: the goal marker, the ground arrow, the hints of the first round of play and
# the moments that earn a pop-up
# --------------------------------------------------------------------------------------

# The steps of the first round: the hint's object name, the goal, the hint's text.
GUIDE_STEPS = [
    ("Hint1", "FirstSite", "Walk into the marked sand patch to pay for your first dig site"),
    ("Hint2", "Find", "Stand in your site to dig, then pick up the find from the tent"),
    ("Hint3", "CarStop", "Carry your finds to the car stop and ride to the museum"),
    ("Hint4", "Stand", "Bump into the marked stand to put your find on show"),
    ("Hint5", "CashPile", "Visitors buy tickets: bump into the cash pile to collect"),
    ("Hint6", "Worker", "Hire a worker at the dig: workers dig for you"),
    ("Hint7", "NextSite", "Save up for the next dig site"),
]
GUIDE_REPEAT_FROM = 1          # later rounds: find, car, stand, cash, worker, site
LARGE_COLLECTION = 100


def income_floater():
    """The "+N" that drops out of the money panel and fades when money comes in."""
    return ui("Income", (0, 1), pos=(150, -185), size=(420, 90), pivot=(0, 1), active=False, comps=[
        C("Text", text="+0", fontSize=64, color=col(0.55, 1.0, 0.45), alignment="MiddleLeft")])


def guide():
    hud = "Canvas/PanelInGame"
    sites = ["DigArea/Site_" + r for r in ("FirstRoom", "SecondRoom", "ThirdRoom")]
    stands = ["Museum/Room%d/%s" % (1 if s[1] == "FirstRoom" else 2, s[0]) for s in STANDS]
    wow = lambda kind: [call(hud + "/Wow", "Wow", "ShoveWow", kind)]
    marker = O("Marker", comps=[
        S("Cone", ARROW_YELLOW, (0.9, 1.0, 0.9), (0, 0.2, 0)),
        S("Cylinder", ARROW_YELLOW, (0.4, 0.7, 0.4), (0, 1.0, 0)),
        S("Sphere", WHITE, (0.3, 0.3, 0.3), (0, 1.45, 0))], rot=(180, 0, 0))
    # A flat arrow on the ground, its head towards +Z (the cone lies along Z, flattened).
    arrow = O("Arrow", kids=[
        O("Shaft", comps=[S("Box", ARROW_YELLOW, (0.34, 0.04, 0.8), (0, 0, -0.1))]),
        O("Head", pos=(0, 0, 0.55), rot=(90, 0, 0), comps=[S("Cone", ARROW_YELLOW, (0.95, 0.6, 0.05))])])
    return O("Guide", comps=[
        C("Moments", sites=sites, stands=stands, cashPile="Museum/CashPile",
          largeCollection=LARGE_COLLECTION, onSiteOpened=wow("big"), onPieceLit=wow("small"),
          onWorkerHired=wow("obj"), onLargeCollection=wow("big"),
          onTripDeparts=[call("Canvas/Fade", "InGameUIController", "FadeOut")],
          onTripCrosses=[call("Canvas/Fade", "InGameUIController", "FadeIn")],
          floater=hud + "/Income", floaterRise=-70, floaterSeconds=1.2),
        C("Guidance", steps=[{"goal": goal, "hint": hud + "/Tutorial/" + name} for name, goal, _ in GUIDE_STEPS],
          repeatFrom=GUIDE_REPEAT_FROM, moments="Guide", player="Player", sites=sites, stands=stands,
          cashPile="Museum/CashPile", stops=["DigArea/CarStop", "MuseumArea/CarStop"],
          museumWay=["Guide/MuseumDoor", "Guide/MuseumWayIn"],
          marker="Guide/Marker", markerHeight=4.3, bounceHeight=0.6, bounceRate=1.4,
          arrow="Guide/Arrow", arrowDistance=1.8, hintSeconds=5.0),
    ], kids=[marker, arrow,
             O("MuseumDoor", pos=(MUSEUM_X1 + 3.5, 0, (DOOR_Z[0] + DOOR_Z[1]) / 2)),
             O("MuseumWayIn", pos=(MUSEUM_X1 - 3.0, 0, (DOOR_Z[0] + DOOR_Z[1]) / 2))])


def panel_end(name, title, subtitle, button_text, color, calls):
    return stretch(name, active=False, comps=[C("Image", color=col(0.05, 0.08, 0.12, 0.55))], kids=[
        label("Title", title, 120, GOLD, (0.5, 0.66), size=(1000, 180)),
        label("Subtitle", subtitle, 54, WHITE, (0.5, 0.58), size=(1000, 100)),
        button("Button", button_text, (0, -200), (560, 170), color, calls),
    ])


def canvas():
    return O("Canvas", comps=[
        C("Canvas", renderMode="Screen", referenceSize=[1080, 1920], matchWidthOrHeight=0.5),
        C("CanvasControl", _panelMenu="Canvas/PanelMenu", _panelInGame="Canvas/PanelInGame",
          _panelWin="Canvas/PanelWin", _panelLost="Canvas/PanelLost"),
    ], kids=[
        panel_menu(),
        panel_in_game(),
        panel_end("PanelWin", "WELL DONE!", "The museum is proud of you", "NEXT",
                  col(0.3, 0.7, 0.3), [call("Canvas", "CanvasControl", "LoadNextLevel")]),
        panel_end("PanelLost", "OOPS!", "You fell out of the world", "RESTART",
                  col(0.85, 0.3, 0.25), [call("GameManager", "Restart", "RestartScene")]),
        settings_panel(),
        # The screen fade, over everything else.
        stretch("Fade", comps=[C("Image", color=col(0, 0, 0, 0)),
                               C("InGameUIController", backoutUI="Canvas/Fade", fadeoutTime=FADE_TIME,
                                 fadeOutDelay=CAR_MOVE_DURATION - FADE_TIME, fadeInDelay=FADE_HOLD)]),
    ])


def game_manager():
    return O("GameManager", comps=[
        C("LevelManager", LevelLoader="$LevelLoader", _timeWaitWin=1.5, _timeWaitLose=1.5),
        C("Restart"),
        C("CharacterStatus"),
        C("Economics"),
    ])


# --------------------------------------------------------------------------------------
# The settings panel (the pause panel too), its gear button, and the buttons' click sound
# --------------------------------------------------------------------------------------

SETTINGS = "Canvas/Settings"
SETTINGS_BOX = SETTINGS + "/Panel/Box"
SWITCH_COLOR = col(0.2, 0.45, 0.8)


def settings_gear():
    """The HUD's gear button, top right beside "?": it opens the settings panel."""
    return ui("SettingsButton", (1, 1), pos=(-200, -70), size=(110, 110), comps=[
        C("Image", color=col(0.3, 0.32, 0.38)),
        C("Button", onClick=[call(SETTINGS, "SettingsPanel", "Open")])], kids=[
        ui("Gear", size=(84, 84), comps=[C("Image", sprite="gear")])])


def settings_switch(name, text, y, operation):
    return button(name, text, (0, y), (660, 140), SWITCH_COLOR, [call(SETTINGS, "SettingsPanel", operation)],
                  font=56)


def settings_confirm():
    """The question before a restart, over the panel's box."""
    return stretch("Confirm", active=False, comps=[C("Image", color=col(0.02, 0.03, 0.05, 0.6))], kids=[
        ui("Box", size=(880, 600), comps=[C("Image", color=col(0.16, 0.19, 0.25))], kids=[
            label("Question", "Start this level again?", 62, WHITE, pos=(0, 190), size=(820, 90)),
            label("Note", "All your progress stays.", 44, col(0.8, 0.85, 0.9), pos=(0, 105),
                  size=(820, 70)),
            button("YesButton", "RESTART", (0, -40), (600, 140), col(0.85, 0.3, 0.25),
                   [call(SETTINGS, "SettingsPanel", "Close"), call("GameManager", "Restart", "RestartScene")],
                   font=56),
            button("NoButton", "NO", (0, -200), (600, 120), col(0.45, 0.45, 0.5),
                   [call(SETTINGS, "SettingsPanel", "CancelRestart")], font=52)])])


def settings_panel():
    """The settings panel: switches, restart behind a question, resume. Opening it stops
    the clock. A full-resolution switch of the page would go between VIBRATION and RESTART."""
    return stretch("Settings", comps=[
        C("SettingsPanel", panel=SETTINGS + "/Panel", confirm=SETTINGS + "/Panel/Confirm",
          soundLabel=SETTINGS_BOX + "/SoundButton/Label", musicLabel=SETTINGS_BOX + "/MusicButton/Label",
          vibrationLabel=SETTINGS_BOX + "/VibrationButton/Label", music="Music")], kids=[
        stretch("Panel", active=False, comps=[C("Image", color=col(0.05, 0.08, 0.12, 0.7))], kids=[
            ui("Box", size=(860, 1160), comps=[C("Image", color=col(0.2, 0.25, 0.34))], kids=[
                label("Title", "PAUSED", 110, GOLD, pos=(0, 460), size=(800, 150)),
                settings_switch("SoundButton", "SOUND: ON", 270, "ToggleSound"),
                settings_switch("MusicButton", "MUSIC: ON", 100, "ToggleMusic"),
                settings_switch("VibrationButton", "VIBRATION: ON", -70, "ToggleVibration"),
                button("RestartButton", "RESTART", (0, -250), (660, 130), col(0.45, 0.45, 0.5),
                       [call(SETTINGS, "SettingsPanel", "AskRestart")], font=52),
                button("ResumeButton", "RESUME", (0, -430), (660, 150), col(0.3, 0.7, 0.3),
                       [call(SETTINGS, "SettingsPanel", "Close")], font=64)]),
            settings_confirm()])])


def with_click_sounds(objects):
    """Every button of the scene plays the click sound."""
    def visit(o):
        for comp in o.get("components", []):
            if comp.get("type") == "Button":
                comp["clickSound"] = "ButtonPress"
        for kid in o.get("children", []):
            visit(kid)
    for o in objects:
        visit(o)
    return objects


# --------------------------------------------------------------------------------------
# Output
# --------------------------------------------------------------------------------------


def level1():
    return {"objects": with_click_sounds([
        game_manager(),
        sun(),
        camera(),
        canvas(),
        scenery(),
        road(),
        car(),
        dig_area(),
        museum_area(),
        museum(),
        navigation(),
        player(),
        guide(),
    ])}


def templates():
    out = {"Box": box_template(), "Banknote": banknote_template(), "Worker": worker_template()}
    for name in sorted(VISITORS):
        out[name] = visitor_template(name)
    for cat in FINDS:
        out["Find_" + cat] = find_template(cat)
    return out


# Every file this script writes says so first, so that whoever opens it learns where to
# make a change that lasts; the game's loader accepts the note and ignores it.
GENERATED_NOTE = "written by tools/make_world.py: edit the script and run it again, not this file"


def write(path, data):
    data = {"generated": GENERATED_NOTE, **data}
    text = json.dumps(data, indent=1, ensure_ascii=False) + "\n"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(assets=os.path.join(ROOT, "assets")):
    scene_dir = os.path.join(assets, "scenes")
    template_dir = os.path.join(assets, "templates")
    data_dir = os.path.join(assets, "data")
    write(os.path.join(scene_dir, "Level1.json"), level1())
    made = templates()
    for name, data in made.items():
        write(os.path.join(template_dir, name + ".json"), data)
    # Templates this script no longer makes are removed, so the folder is exactly its output.
    for file in sorted(os.listdir(template_dir)):
        if file.endswith(".json") and file[:-5] not in made:
            os.remove(os.path.join(template_dir, file))
    # The scene list: the game has one scene, played over and over.
    write(os.path.join(data_dir, "LevelLoader.json"), {"type": "LevelLoader", "NameScene": ["Level1"]})


if __name__ == "__main__":
    # An optional argument writes the assets into another folder (a copy to try things on).
    main(*sys.argv[1:2])
