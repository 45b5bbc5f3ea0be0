#!/usr/bin/env python3
"""Writes the demo's catalog viewer scene (scenes/CatalogViewer.scene.json).

The scenes are committed; run this after changing it (from the repository's root):
    python3 content/demo/tools/catalog_viewer.py
"""
import json
import math
import os

SRC = os.path.join(os.path.dirname(__file__), "..", "src", "scenes")
LANGS = ("English", "Spanish", "Chinese")


def obj(name, components=(), children=(), active=True, rect=None):
    o = {"name": name}
    if not active:
        o["active"] = False
    if rect:
        o["rect"] = dict(zip("xywh", rect))
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def comp(type_, **fields):
    c = {"type": type_}
    if fields:
        c["fields"] = fields
    return c


def ref(path):
    return {"ref": path}


LIGHT = [0.96, 0.96, 0.96, 1]  # texts straight on the black of the view

# The catalog's canvases lie on one cylinder around the cameras (at the origin), so that a
# viewer sees every part at one distance and turning the catalog's root swings it around them:
# a 1080-unit width spans ARC degrees at RADIUS metres. Their layout is in units of the portrait
# screen (1080 x 1920, the centre at 0, 0), as the flat view shows it.
ARC = 40
RADIUS = 1.5
UNITS = 1080 / math.radians(ARC)  # the cylinder's radius in canvas units
METRES = RADIUS / UNITS


def on_cylinder(o, sorting=0):
    """Makes o (an object with a rect on the portrait screen) a curved world canvas on the
    cylinder, centred where its rect's centre was."""
    x, y, w, h = (o["rect"][k] for k in "xywh")
    turn = x / UNITS
    canvas = comp("Canvas", renderMode="WorldSpace", **({"sortingOrder": sorting} if sorting else {}))
    o["components"] = [canvas, comp("CurvedCanvas", angle=max(1, round(math.degrees(w / UNITS)))),
                       *o.get("components", [])]
    o["rect"] = dict(zip("xywh", (0, 0, w, h)))
    o["position"] = [round(RADIUS * math.sin(turn), 4), round(y * METRES, 4), round(RADIUS * math.cos(turn), 4)]
    o["rotation"] = [0, round(math.degrees(turn), 3), 0]
    o["scale"] = [round(METRES, 7)] * 3
    return o


# In the viewer the eyes are at the height of the line between the title and the first card:
# the title a little above, the cards below, and straight ahead nothing to choose, so that a
# catalog that opens (or comes back) in front of the user opens nothing by itself.
VR_EYE_HEIGHT = 700  # canvas units


def vr_rig(o):
    o["position"] = [0, round(VR_EYE_HEIGHT * METRES, 4), 0]
    return o


def flat_view_fov():
    """The flat camera's vertical field of view that shows the whole portrait layout."""
    edge = math.radians(ARC / 2)
    up = 960 / UNITS / math.cos(edge)  # the top corners are the nearest
    side = math.tan(edge) / (1080 / 1920)  # the sides, at the portrait screen's aspect
    return round(math.degrees(2 * math.atan(max(up, side) * 1.03)), 1)


def text(name, words, size=36, rect=None, active=True, extra=(), pointable=True, color=None):
    """A text in three languages: words is one string or (en, es, zh)."""
    fields = {} if pointable else {"raycastTarget": False}
    if color:
        fields["color"] = color
    if isinstance(words, str):
        return obj(name, [comp("Text", text=words, fontSize=size, **fields), *extra], rect=rect, active=active)
    return obj(name, [comp("Text", text=words[0], fontSize=size, **fields), comp("TextLangItem", langs=list(words)),
                      *extra], rect=rect, active=active)


def button(name, words, rect, on_click=None, active=True, size=32):
    fields = {"onClick": on_click} if on_click else {}
    # A light blue that stands out on the white dialogs and on the dark views alike.
    return obj(name, [comp("Image", color=[0.78, 0.86, 0.97, 1]), comp("Button", **fields)],
               [text("Label", words, size, (0, 0, rect[2], rect[3]))],
               active=active, rect=rect)


def call(target, component, op, arg=None):
    b = {"target": target, "component": component, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


YES = ("Yes", "Sí", "是")
NO = ("No", "No", "否")
CLOSE = ("Close", "Cerrar", "关闭")


def item(name, title, label, scene, picture, y):
    """One content: its card, its detail view with the size, download and delete dialogs."""
    p = f"/Canvas/Items/{name}"
    d = f"{p}/Detail"
    fields = {
        "LabelForBundleDown": label, "BundleName": label,
        "scene_content_level": {"asset": scene},
        "catalogprefab_ui": ref(f"{p}/Card"), "CatalogDetailUI": ref(d),
        "catalog_desc_ui": ref(f"{d}/Description"),
        "UpdatableSizeWarningUI": ref(f"{d}/SizeDialog"), "RemainSpaceSizeUI": ref(f"{d}/FreeSpaceWarning"),
        "DownLoadingShowUI": ref(f"{d}/Downloading"), "DeleteAlertUI": ref(f"{d}/DeleteDialog"),
        "DeleteWaitingUI": ref(f"{d}/Deleting"), "DeleteCompletedUI": ref(f"{d}/Deleted"),
        "LoadingUI": ref(f"{p}/Loading"), "blacksphere": ref("/BlackSphere"), "redsphere_background": ref("/RedSphere"),
        "RedLineObject": ref(f"{p}/Card/RedLine"),
        "PlayButton": ref(f"{d}/Play"), "DownLoadButton": ref(f"{d}/Download"),
        "CataLogSelectButton": ref(f"{p}/Card/Select"), "CatalogCloseButton": ref(f"{d}/Close"),
        "CatalogDeleteButton": ref(f"{d}/Delete"),
        "YesDownLoadButton": ref(f"{d}/SizeDialog/Yes"), "NoDownLoadButton": ref(f"{d}/SizeDialog/No"),
        "YesDeleteButton": ref(f"{d}/DeleteDialog/Yes"), "NoDeleteButton": ref(f"{d}/DeleteDialog/No"),
        "ReturnButton": ref(f"{d}/Deleted/Return"), "RetryButton": ref(f"{d}/FreeSpaceWarning/Retry"),
        "DownsizeText": ref(f"{d}/Description/DownSize"), "required_text": ref(f"{d}/SizeDialog/Required"),
        "DownSizeButtontext": ref(f"{p}/Card/Size"),
        "RemainSpaceWarningText": ref(f"{d}/FreeSpaceWarning/Available"),
        "percentText": ref(f"{d}/Downloading/Percent"), "DownRemainTimeText": ref(f"{d}/Downloading/RemainTime"),
        "DeleteRemainTimeText": ref(f"{d}/Deleting/RemainTime"), "deletePercentBarstatus": ref(f"{d}/Deleting/Bar"),
        "sceneLoadingPercent": ref(f"{p}/Loading/Percent"),
        "discspace_text": ref(f"{d}/Description/FreeSpace"), "subtitiles_text": ref(f"{d}/Description/Captions"),
        "CatalogImage": ref(f"{p}/Card/Picture"), "DescriptionImage": ref(f"{d}/Description"),
        "failureText": ref(f"{d}/Failure"),
    }
    if picture:
        fields["imageSpriteRef"] = {"asset": picture}
    card = obj("Card", [comp("Image")], [
        obj("Picture", [comp("Image")], rect=(-380, 0, 240, 120)),
        text("Title", title, 34, (60, 30, 560, 60)),
        text("Size", "", 28, (60, -30, 560, 50)),
        obj("RedLine", [comp("Image", color=[0.8, 0.1, 0.1, 1])], rect=(0, -75, 1000, 6)),
        # The whole card is its button, so that a gaze anywhere on it opens it; clear, so that
        # the picture and the texts under it show, with its word at the right.
        obj("Select", [comp("Image", color=[1, 1, 1, 0]), comp("Button")],
            [text("Label", ("Open", "Abrir", "打开"), 32, (400, 0, 160, 160))], rect=(0, 0, 1000, 160)),
    ], rect=(0, y, 1000, 160))
    # The detail view and the loading panel cover the screen: their own canvases draw them (and
    # take clicks) over the items and buttons that come after them.
    detail = obj("Detail", [comp("Canvas", sortingOrder=1), comp("Image", color=[0.1, 0.15, 0.25, 1])], [
        obj("Description", [comp("Image")], [
            # A shade under the texts, so that they read over any picture.
            obj("Shade", [comp("Image", color=[1, 1, 1, 0.93], raycastTarget=False)], rect=(0, 175, 960, 350)),
            text("Title", title, 44, (0, 300, 900, 80)),
            # Each value beside what it is.
            text("DownSizeLabel", ("Download size", "Tamaño de la descarga", "下载大小"), 32, (-230, 180, 440, 60)),
            text("DownSize", "", 32, (230, 180, 440, 60)),
            text("FreeSpaceLabel", ("Free space", "Espacio libre", "可用空间"), 32, (-230, 110, 440, 60)),
            text("FreeSpace", "", 32, (230, 110, 440, 60)),
            text("CaptionsLabel", ("Captions", "Subtítulos", "字幕"), 32, (-230, 40, 440, 60)),
            text("Captions", "", 32, (230, 40, 440, 60)),
        ], rect=(0, 200, 960, 700)),
        text("Failure", "", 34, (0, -220, 900, 140), active=False, color=LIGHT),
        button("Play", ("Play", "Reproducir", "播放"), (-250, -420, 300, 110), active=False),
        button("Download", ("Download", "Descargar", "下载"), (-250, -420, 300, 110)),
        button("Delete", ("Delete", "Eliminar", "删除"), (250, -420, 300, 110), active=False),
        button("Close", CLOSE, (0, -580, 300, 100)),
        obj("SizeDialog", [comp("Image")], [
            text("Question", ("Download this content?", "¿Descargar este contenido?", "下载此内容？"), 36,
                 (0, 120, 800, 80)),
            text("Required", "", 32, (0, 20, 800, 120)),
            button("Yes", YES, (-180, -140, 260, 100)),
            button("No", NO, (180, -140, 260, 100)),
        ], active=False, rect=(0, 200, 900, 500)),
        obj("FreeSpaceWarning", [comp("Image")], [
            text("Message", ("Not enough free space on this phone", "No hay espacio libre suficiente en este teléfono",
                             "手机可用空间不足"), 34, (0, 120, 800, 100)),
            text("Available", "", 32, (0, 20, 800, 60)),
            button("Retry", ("Retry", "Reintentar", "重试"), (0, -140, 300, 100)),
        ], active=False, rect=(0, 200, 900, 500)),
        obj("Downloading", [comp("Image")], [
            text("Title", ("Downloading…", "Descargando…", "下载中…"), 36, (0, 120, 800, 80)),
            text("Percent", "", 40, (0, 20, 800, 80)),
            text("RemainTime", "", 32, (0, -80, 800, 60)),
        ], active=False, rect=(0, 200, 900, 500)),
        obj("DeleteDialog", [comp("Image")], [
            text("Question", ("Delete this content from the phone?", "¿Eliminar este contenido del teléfono?",
                              "从手机中删除此内容？"), 36, (0, 120, 800, 100)),
            button("Yes", YES, (-180, -140, 260, 100)),
            button("No", NO, (180, -140, 260, 100)),
        ], active=False, rect=(0, 200, 900, 500)),
        obj("Deleting", [comp("Image")], [
            text("Title", ("Deleting…", "Eliminando…", "删除中…"), 36, (0, 120, 800, 80)),
            text("RemainTime", "", 32, (0, 20, 800, 60)),
            # The bar on a track of its own: white on the white panel it could not be seen.
            obj("BarTrack", [comp("Image", color=[0.85, 0.85, 0.85, 1])], rect=(0, -80, 700, 30)),
            obj("Bar", [comp("Image", fillAmount=0, color=[0.3, 0.75, 0.45, 1])], rect=(0, -80, 700, 30)),
        ], active=False, rect=(0, 200, 900, 500)),
        obj("Deleted", [comp("Image")], [
            text("Done", ("The content was deleted", "El contenido se eliminó", "内容已删除"), 36, (0, 80, 800, 100)),
            button("Return", ("Back", "Volver", "返回"), (0, -120, 300, 100)),
        ], active=False, rect=(0, 200, 900, 500)),
    ], active=False, rect=(0, 0, 1080, 1920))
    loading = obj("Loading", [comp("Canvas", sortingOrder=1), comp("Image", color=[0, 0, 0, 1])], [
        text("Title", ("Loading…", "Cargando…", "加载中…"), 40, (0, 60, 800, 80)),
        text("Percent", "", 40, (0, -40, 800, 80)),
    ], active=False, rect=(0, 0, 1080, 1920))
    return obj(name, [comp("CatalogPrefab", **fields)], [card, detail, loading])


CONTENTS = [
    # name, title, label, scene, picture
    ("WardRound", ("Ward round", "Pase de sala", "查房"), "wardround", "WardRound", "thumb_ward_round"),
    ("Handover", ("Shift handover", "Cambio de turno", "交接班"), "handover", "Handover", "thumb_feedback"),
    ("ContentA", ("Hand hygiene", "Higiene de manos", "手部卫生"), "content_a", "ContentA", "thumb_content_a"),
    # No picture: the card works without one.
    ("ContentAB", ("Hand hygiene, part two", "Higiene de manos, segunda parte", "手部卫生（第二部分）"),
     "content_ab", "ContentAB", None),
    ("TakeHome", ("Take-home cards", "Tarjetas para llevar", "要点卡片"), "takehome", "TakeHome", "thumb_intro"),
    ("Legacy", ("Airway scenario", "Escenario de vía aérea", "气道情景"), "legacy", "Legacy", "thumb_ward_round"),
]


# The ward round's scenes by the video each begins at: scene 1 at video 1 (the first segment),
# scenes 2 to 4 at videos 4, 5 and 6 (the second segment and its two later videos). Its list
# holds videos 0 to 6, so the row's other places (5 to 9) have no buttons; their entries name
# video 0, as entry 0 does.
WARD_ROUND_SCENES = [0, 1, 4, 5, 6]


def scene_buttons():
    """The ward round's scene buttons, one for each scene of WARD_ROUND_SCENES."""
    base = "/Canvas/SceneButtons"
    shown = range(len(WARD_ROUND_SCENES))
    nums, locks = [], []
    for k in shown:
        x = -440 + (k % 5) * 220
        y = 80 - (k // 5) * 120
        nums.append(button(f"Scene{k}", str(k), (x, y, 180, 100),
                           [call(base, "SceneMenuButtonAction", "GotospecialScene", k)], active=k > 0))
        locks.append(obj(f"Locked{k}", [comp("Image", color=[0.4, 0.4, 0.4, 1]),
                                         comp("Button", onClick=[call(f"{base}/Locked{k}", "LockButtonAction",
                                                                      "clickEvents")]),
                                         comp("LockButtonAction")],
                         # Wider than its button: a gaze shows two lines of how to unlock it, at size 70.
                         [text("Label", "🔒", 40, (0, 0, 800, 100), pointable=False, color=LIGHT)], active=False,
                         rect=(x, y, 180, 100)))
    # The row reads ten entries of each list (places 0 to 9).
    empty = [None] * (10 - len(WARD_ROUND_SCENES))
    fields = {
        "sceneNumber": WARD_ROUND_SCENES + [0] * len(empty),
        "numBtns": [ref(f"{base}/Scene{k}") for k in shown] + empty,
        "lockBtns": [ref(f"{base}/Locked{k}") for k in shown] + empty,
        "scene_content_level": {"asset": "WardRound"},
        "failureText": ref(f"{base}/Failure"),
    }
    # Clear of the last card above it, its title over the buttons.
    return on_cylinder(obj("SceneButtons", [comp("SceneMenuButtonAction", **fields)],
                           [text("Title", ("Ward round scenes", "Escenas del pase de sala", "查房场景"), 32,
                                 (0, 190, 900, 50), color=LIGHT),
                            *nums, *locks, text("Failure", "", 30, (0, -200, 900, 80), active=False, color=LIGHT)],
                           rect=(0, -620, 1080, 420)))


def settings_menu():
    m = "/Canvas/Menu"
    menu = f"{m}/HiddenMenu"
    return on_cylinder(obj("Menu", [
        comp("CatalogViewHiddenMenu",
             catalogprefabs=[ref(f"/Canvas/Items/{c[0]}") for c in CONTENTS] + [ref("/Canvas/SceneButtons")],
             hiddenMenu=ref(menu), blacsphere=ref("/BlackSphere"), redsphere=ref("/RedSphere"),
             catalog_subtitles=[ref(f"{menu}/Language/Current")], tiptog=ref(f"{menu}/TipsToggle")),
        comp("BoxCollider"),
    ], [
        button("MenuButton", ("Settings", "Ajustes", "设置"), (420, 880, 200, 90), [
            call(m, "CatalogViewHiddenMenu", "SelectAnyButton"),
            call(menu, "GameObject", "SetActive", True),
            call(m, "CatalogViewHiddenMenu", "tipClick"),
        ]),
        obj("HiddenMenu", [comp("Image", color=[0.1, 0.1, 0.15, 1])], [
            text("Title", ("Settings", "Ajustes", "设置"), 48, (0, 500, 900, 100), color=LIGHT),
            obj("Language", [], [
                text("Caption", ("Caption language", "Idioma de los subtítulos", "字幕语言"), 34, (0, 60, 900, 60),
                     color=LIGHT),
                obj("Dropdown", [comp("Image"), comp("Dropdown", options=list(LANGS),
                                                     captionText=ref(f"{menu}/Language/Dropdown/Label"))],
                    [text("Label", "English", 36, (0, 0, 600, 100))], rect=(0, -40, 600, 100)),
                text("Current", "", 30, (0, -130, 900, 60), color=LIGHT),
                button("Select", ("Apply", "Aplicar", "应用"), (0, -230, 300, 90),
                       [call(m, "CatalogViewHiddenMenu", "selectbtn_click", ref(f"{menu}/Language/Dropdown"))]),
            ], rect=(0, 200, 900, 500)),
            obj("CaptionsToggle", [comp("Toggle", isOn=False, onValueChanged=[
                call(m, "CatalogViewHiddenMenu", "subTitleClick", ref(f"{menu}/CaptionsToggle"))])],
                [text("Label", ("Show captions", "Mostrar subtítulos", "显示字幕"), 34, (0, 0, 900, 90), color=LIGHT)],
                rect=(0, -160, 900, 90)),
            obj("TipsToggle", [comp("Toggle", isOn=False, onValueChanged=[
                call("/App", "Tips", "ToggleChangedEvent")])],
                [text("Label", ("Show tips", "Mostrar consejos", "显示提示"), 34, (0, 0, 900, 90), color=LIGHT)],
                rect=(0, -280, 900, 90)),
            button("Accept", ("Save", "Guardar", "保存"), (0, -420, 300, 90),
                   [call("/App", "Tips", "EUnableTip")], active=False),
            button("Close", CLOSE, (0, -560, 300, 90), [
                call(m, "CatalogViewHiddenMenu", "CloseMenubtn_click"),
                call(menu, "GameObject", "SetActive", False),
            ]),
        ], active=False, rect=(0, 0, 1080, 1920)),
    ], rect=(0, 0, 1080, 1920)))


TIP_TEXTS = [
    ("Tap a content to see its size", "Toque un contenido para ver su tamaño", "点击内容查看其大小"),
    ("Download it, then press Play", "Descárguelo y pulse Reproducir", "下载后点击播放"),
    ("Turn the phone to use a VR viewer", "Gire el teléfono para usar un visor de RV", "旋转手机以使用VR眼镜"),
]


def tips():
    t = "/Canvas/Tips"
    cards = [obj(f"Card{i + 1}", [comp("CanvasGroup")], [text("Text", words, 40, (0, 0, 900, 200), color=LIGHT)],
                 active=i == 0, rect=(0, 200, 900, 300)) for i, words in enumerate(TIP_TEXTS)]
    return on_cylinder(obj("Tips", [comp("Image", color=[0, 0, 0, 0.6])], [
        # A box for the cards' words, which the list behind would otherwise show through.
        obj("Box", [comp("Image", color=[0.1, 0.15, 0.25, 0.95], raycastTarget=False)], rect=(0, 200, 960, 320)),
        *cards,
        # Right under the words, where the eyes are (in the viewer as on the screen).
        button("Next", ("Next", "Siguiente", "下一个"), (170, -30, 300, 110),
               [call("/App", "Tips", "RightArrowButtonClick")], size=36),
        button("Close", CLOSE, (-170, -30, 300, 110), [call("/App", "Tips", "CloseBtn_Click")], size=36),
    ], active=False, rect=(0, 0, 1080, 1920)))


def tip_fields():
    t = "/Canvas/Tips"
    # Card 0 is never shown; card 1 is the state before the first advance (the first text, shown
    # by the scene); card k shows its own text and hides the one before it.
    cards = [{"shows_go": [], "hides_go": []}, {"shows_go": [], "hides_go": []}]
    for i in range(2, len(TIP_TEXTS) + 1):
        cards.append({"shows_go": [ref(f"{t}/Card{i}")], "hides_go": [ref(f"{t}/Card{i - 1}")]})
    return {"TipGO": ref(t), "tipCards": cards, "redBackGo": ref("/RedSphere"),
            "toggleBtn": ref("/Canvas/Menu/HiddenMenu/TipsToggle"), "acceptBtn": ref("/Canvas/Menu/HiddenMenu/Accept"),
            "closeBtn": ref("/Canvas/Menu/HiddenMenu/Close"), "nextBtn": ref(f"{t}/Next"),
            "isCatalogViewer": True, "tipNumsArr": [len(TIP_TEXTS) - 1]}


CURVED = ["Title", "Guide", "Warning", "Items", "SceneButtons", "Menu", "Tips", "QuitButton"]


def catalog_viewer():
    viewer = {
        "warningUI": ref("/Canvas/Warning"), "warningUILand": ref("/Main Camera/WarningLand"),
        "GuideUI": ref("/Canvas/Guide"), "xrInitObject": ref("/XRInit"), "GVRcamera": ref("/GVRCamera"),
        "EyeRaycasterObject": ref("/Gaze"), "NormalCamera": ref("/Main Camera"),
        "curvedUISettings": [ref(f"/Canvas/{name}") for name in CURVED],
        "cardboardIcon": ref("/Main Camera/WarningLand/Icon"),
        "invertedCardboardIcon": ref("/Main Camera/WarningLand/IconInverted"),
        "AllsceneObj": ref("/Canvas"), "tips": ref("/App"), "tipGO": ref("/Canvas/Tips"),
    }
    # The catalog's root, where the cameras are: turning it swings its canvases around the user.
    canvas = obj("Canvas", [], [
        on_cylinder(text("Title", ("Training contents", "Contenidos de formación", "培训内容"), 48, (0, 860, 620, 100),
                         color=LIGHT)),
        on_cylinder(text("Guide", ("Turn the phone to landscape to use a VR viewer",
                                   "Gire el teléfono en horizontal para usar un visor de RV", "将手机横置以使用VR眼镜"),
                         30, (0, 780, 1000, 60), active=False, color=LIGHT)),
        on_cylinder(obj("Warning", [], [text("Text", ("Choose a content, or turn the phone and put it in your viewer",
                                                      "Elija un contenido, o gire el teléfono y colóquelo en su visor",
                                                      "选择内容，或旋转手机并放入VR眼镜"), 30, (0, 0, 1000, 80),
                                             color=LIGHT)],
                        active=False, rect=(0, 720, 1000, 80))),
        on_cylinder(obj("Items", [], [item(name, title, label, scene, pic, 600 - i * 170)
                                      for i, (name, title, label, scene, pic) in enumerate(CONTENTS)],
                        rect=(0, 0, 1080, 1920))),
        scene_buttons(),
        settings_menu(),
        tips(),
        on_cylinder(button("QuitButton", ("Quit", "Salir", "退出"), (-420, 880, 200, 90),
                           [call("/App", "Quitfromapp", "Quitapp")])),
    ])
    # Over the flat view only, for the lead-in in landscape: it goes with the flat camera when VR
    # starts. Covers the screen.
    warning_land = obj("WarningLand", [comp("Canvas", sortingOrder=1),
                                       comp("Image", color=[0, 0, 0, 0.8], raycastTarget=False)], [
        text("Text", ("Put the phone in your viewer", "Coloque el teléfono en su visor", "请将手机放入VR眼镜"), 44,
             (0, 90, 1000, 100), pointable=False, color=LIGHT),
        obj("Icon", [comp("Image", sprite={"asset": "cardboard_icon"}, raycastTarget=False)], rect=(0, -90, 240, 150)),
        obj("IconInverted", [comp("Image", sprite={"asset": "cardboard_icon_inverted"}, raycastTarget=False)],
            active=False, rect=(0, -90, 240, 150)),
    ], active=False)
    sphere = lambda name: obj(name, [comp("Renderer", color=[0, 0, 0, 0] if name == "BlackSphere" else [0.6, 0, 0, 0])],
                              active=False)
    return {"scene": "CatalogViewer", "objects": [
        obj("Main Camera", [comp("Camera", isMain=True, fieldOfView=flat_view_fov())], [warning_land]),
        vr_rig(obj("GVRCamera", [comp("Camera"),
                                 comp("HeadSetRotDetector", vrcamera=ref("/GVRCamera"),
                                      innerObject=[ref("/Canvas/Items"), ref("/Canvas/SceneButtons")]),
                                 comp("TouchPadAction", camplayer=ref("/GVRCamera"), sceneAllObjects=ref("/Canvas"))],
                   active=False)),
        obj("XRInit", [comp("CardboardStartup2", cardBoardSceneNumber=0), comp("CardBoardInitializeByManual")],
            active=False),
        obj("Gaze", [comp("EyeRaycaster", m_loadingTime=1.5)], active=False),
        # UILanguagesv2 publishes the language number ("deviceLang") the items' words are chosen by.
        obj("App", [comp("KillAllCoroutineWithQuit"), comp("StaticValors"), comp("Quitfromapp"),
                    comp("Tips", **tip_fields()), comp("CatalogViewer", **viewer), comp("UILanguagesv2")]),
        canvas,
        sphere("BlackSphere"),
        sphere("RedSphere"),
    ]}


def write(name, scene):
    with open(os.path.join(SRC, f"{name}.scene.json"), "w", encoding="utf-8") as f:
        json.dump(scene, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("CatalogViewer", catalog_viewer())
