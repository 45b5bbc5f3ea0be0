#!/usr/bin/env python3
"""Lays the demo's content scenes (scenes/*.scene.json, the ward round's first) out for the viewer
as well as the hand.

A scene's content is made by hand in its file; this only places it: each panel under /Canvas
becomes a curved world canvas on the catalog viewer's cylinder around the cameras (its layout in
units of the portrait screen, as before), stacked in the file's order (a later panel over an
earlier one) with the menu, the continue dialog and the loading panel over all. It adds the
viewer's objects, which ContentVRMode turns on when the content opens in VR: the stereo rig
(re-centred by the viewer's button, the menu trigger looked for from it), the gaze pointer with
its dwell ring and, in a scene with a hidden menu (a Main_content), the menu trigger low in front
and the walls that close the menu when looked at. Running it again gives the same files. From the
repository's root:
    python3 content/demo/tools/content_scenes_vr.py
"""
import json
import math
import os

from catalog_viewer import METRES, RADIUS, SRC, UNITS, comp, flat_view_fov, obj, on_cylinder, ref

# The content scenes, and whether each has the hidden menu (its Logic a Main_content).
SCENES = {"WardRound": True, "Handover": True, "ContentA": True, "ContentAB": True, "TakeHome": False,
          "Legacy": False}
# Over the other panels, in this order: what a person opens, or waits behind.
ON_TOP = ["Continue", "HiddenMenu", "Loading"]
MENU_WORDS = ["Menu", "Menú", "菜单"]
# In the viewer the eyes are at the height of the gap between a quiz's question and its answers,
# so that a quiz that appears in front of the user chooses no answer by itself.
VR_EYE_HEIGHT = 210  # canvas units
TRIGGER_Y = VR_EYE_HEIGHT - 780  # 27 degrees down: seen at the foot of the view, and the menu seen from it


def flat_rect(o):
    """The panel's rect on the portrait screen (whole units), read back from the cylinder once placed."""
    r = dict(o.get("rect", {}))
    if "position" in o and any(c["type"] == "CurvedCanvas" for c in o.get("components", [])):
        x, y, z = o["position"]
        r["x"] = round(math.atan2(x, z) * UNITS)
        r["y"] = round(y / METRES)
    return (r.get("x", 0), r.get("y", 0), r.get("w", 100), r.get("h", 100))


def placed(o, sorting):
    rect = flat_rect(o)
    for key in ("position", "rotation", "scale"):
        o.pop(key, None)
    o["components"] = [c for c in o.get("components", []) if c["type"] not in ("Canvas", "CurvedCanvas")]
    o["rect"] = dict(zip("xywh", rect))
    return on_cylinder(o, sorting)


def trigger():
    label = obj("Label", [comp("Text", text=MENU_WORDS[0], fontSize=48, raycastTarget=False),
                          comp("TextLangItem", langs=MENU_WORDS)], rect=(0, 0, 300, 120))
    t = on_cylinder(obj("MenuTrigger", [comp("Image", color=[0.78, 0.86, 0.97, 0.9], raycastTarget=False),
                                        # In the canvas's units, which its scale makes metres.
                                        comp("BoxCollider", size=[300, 120, 40]),
                                        comp("RaycastFormenu")], [label], active=False,
                        rect=(0, TRIGGER_Y, 300, 120)))
    # Tilted back to face the eyes that look down at it.
    t["rotation"][0] = round(math.degrees(math.atan2(VR_EYE_HEIGHT * METRES - t["position"][1], RADIUS)), 3)
    return t


def surround():
    """Walls clear of the front (about 35 degrees each way) and of the trigger below it."""
    def wall(name, at, size):
        return {**obj(name, [comp("BoxCollider", size=size)]), "position": at}
    return obj("Surround", [], [
        wall("Left", [-3, 0, 0], [0.2, 12, 8.4]),
        wall("Right", [3, 0, 0], [0.2, 12, 8.4]),
        wall("Back", [0, 0, -3], [12, 12, 0.2]),
        wall("Up", [0, 3, 0], [12, 0.2, 8.4]),
    ], active=False)


def lay_out(scene, menu=True):
    objects = [o for o in scene["objects"] if o["name"] not in ("GVRCamera", "Gaze", "GazeRing", "XRInit")]
    by_name = {o["name"]: o for o in objects}
    by_name["Main Camera"]["components"] = [comp("Camera", isMain=True, fieldOfView=flat_view_fov())]

    canvas = by_name["Canvas"]
    canvas["components"] = [c for c in canvas.get("components", []) if c["type"] != "Canvas"]
    panels = [p for p in canvas["children"] if p["name"] not in ("MenuTrigger", "Surround")]
    order = [p["name"] for p in panels if p["name"] not in ON_TOP] + ON_TOP
    canvas["children"] = [placed(p, order.index(p["name"])) for p in panels] + ([trigger(), surround()] if menu else [])
    if not canvas["components"]:
        del canvas["components"]
    curved = [ref(f"/Canvas/{p['name']}") for p in canvas["children"] if p["name"] != "Surround"]

    logic = by_name["Logic"]
    logic["components"] = [c for c in logic["components"] if c["type"] != "ContentVRMode"] + [comp(
        "ContentVRMode",
        vrObjects=[ref(p) for p in ("/GVRCamera", "/Gaze", "/GazeRing")] +
        ([ref("/Canvas/MenuTrigger"), ref("/Canvas/Surround")] if menu else []),
        flatObjects=[ref("/Main Camera")], xrInitObject=ref("/XRInit"), curvedCanvases=curved)]

    ring = "/GazeRing/Ring"
    viewer = [
        {**obj("GVRCamera", [comp("Camera"),
                             *([comp("RaycastFormenu", mainscript=ref("/Logic"), cam=ref("/GVRCamera"))] if menu else []),
                             comp("TouchPadAction", camplayer=ref("/GVRCamera"), sceneAllObjects=ref("/Canvas"))],
               active=False), "position": [0, round(VR_EYE_HEIGHT * METRES, 4), 0]},
        obj("XRInit", [comp("CardboardStartup2", cardBoardSceneNumber=0)], active=False),
        obj("Gaze", [comp("EyeRaycaster", m_loadingTime=1.5, m_onLoad=[
            {"target": ring, "component": "Image", "op": "SetFillAmount", "dynamic": True}])], active=False),
        # Over each eye's centre, where the gaze points: it fills while a control is gazed at.
        obj("GazeRing", [comp("Canvas", sortingOrder=10)], [
            obj("Ring", [comp("Image", color=[1, 1, 1, 0.9], fillAmount=0, raycastTarget=False)],
                rect=(0, 0, 90, 90))], active=False),
    ]
    at = objects.index(by_name["Main Camera"]) + 1
    scene["objects"] = objects[:at] + viewer + objects[at:]
    return scene


if __name__ == "__main__":
    for name, menu in SCENES.items():
        path = os.path.join(SRC, name + ".scene.json")
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(lay_out(scene, menu), f, ensure_ascii=False, indent=1)
            f.write("\n")
