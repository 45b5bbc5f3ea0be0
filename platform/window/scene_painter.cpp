/*
 * Paints a frame back to front: for each eye the spheres, the world canvases and the dropdown
 * lists open on them, then the screen canvases with their own lists. PaintCanvas sets up a root
 * canvas's transform and PaintElement walks its objects, each drawn before its children. Nested
 * canvases of a higher order are put off as Layers, which PaintLayers works through afterwards.
 * Open dropdowns are only noted in lists_ during the walk and drawn once the canvases are done, so
 * nothing in those canvases covers them. The noted rectangles are also what OpenList uses to turn
 * a point into a row.
 */
#include "platform/window/scene_painter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/curved_canvas.h"
#include "platform/device.h"
#include "platform/media.h"
#include "platform/widgets.h"

namespace engine::window {

namespace {

constexpr float kPi = 3.14159265358979f;
// Applied to both sides, so the two eyes stand 0.064 apart.
constexpr float kEyeOffset = 0.032f;  // metres from the middle of the head
const Color kInk{0.196f, 0.196f, 0.196f, 1};

// The colour tint a control's picture takes in each state, as engine users know it by default:
// a control that cannot be worked reads as greyed out, a pressed one darker. A control's picture
// is its target graphic, or without one the image on its object (else its text). On the frame's
// path: no lists are made.
Color StateTint(const GameObject& o, const Graphic& g) {
  // Stays null unless a control is found that draws through exactly this graphic; other graphics
  // on the same object keep their plain colour.
  const Selectable* owner = nullptr;
  if (auto* s = o.GetComponent<Selectable>(); s && s->enabled()) {
    const Graphic* own = s->targetGraphic;
    if (!own) own = o.GetComponent<Image>();
    if (!own) own = o.GetComponent<Graphic>();
    if (own == &g) owner = s;
  }
  // A control may draw through a child. Here the parent must name the graphic itself, with no
  // fallback to an Image, and objects further up are not asked.
  if (!owner && o.parent())
    if (auto* s = o.parent()->GetComponent<Selectable>(); s && s->enabled() && s->targetGraphic == &g) owner = s;
  if (!owner) return {1, 1, 1, 1};
  switch (owner->currentState()) {
    case Selectable::State::Disabled: return {0.784f, 0.784f, 0.784f, 0.5f};
    case Selectable::State::Pressed: return {0.784f, 0.784f, 0.784f, 1};
    case Selectable::State::Highlighted: return {0.961f, 0.961f, 0.961f, 1};
    case Selectable::State::Normal: break;
  }
  return {1, 1, 1, 1};
}

// Alpha is multiplied too, so the Disabled tint's 0.5 turns an opacity of 0.8 into 0.4.
Color Tinted(Color c, Color t) { return {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a}; }

// Walks to the top without stopping at the first match, so the outermost enabled canvas wins.
// Disabled canvases do not count, and the result is null when there is none.
Canvas* RootCanvas(const GameObject& o) {
  Canvas* root = nullptr;
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* c = p->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

// Lives only within one PaintSpheres call. A null player means the sphere shows its colour alone.
struct Sphere {
  const Renderer* renderer;
  const VideoPlayer* player;
  float radius;
};

}  // namespace

// What the walk through one canvas carries along. Each Layer takes a copy, so a canvas put off
// resumes under the transform and clip it was met with.
struct ScenePainter::Frame {
  const PaintTarget* target;
  Mat4 mvp;
  bool world = false;
  float pixelsPerUnit = 1;  // window pixels per canvas unit (text sharpness)
  Vector2 origin{};         // canvas units that map to 0, 0 of the transform
  float curve = 0;           // world canvases: the radius they are bent to, canvas units (0: flat)
  // The clip bounds mean something only while this is true. They are pixels counted from viewX,
  // viewY, not canvas units.
  bool clip = false;
  float clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // screen canvases: the viewport's scissor
  int viewX = 0, viewY = 0;                              // where the interface's viewport starts
  // A nested canvas of a higher sorting order waits here, to be drawn in that order after the
  // rest of its root canvas, as the raycasts order it; order is the one being drawn.
  std::vector<Layer>* layers = nullptr;
  int order = 0;
  const GameObject* drawing = nullptr;  // the layer's own object, drawn now rather than put off
};

// The arguments of a PaintElement call kept for later. The centre, scale and alpha are the
// parent's, because PaintElement applies the object's own again when it resumes.
struct ScenePainter::Layer {
  int order;
  GameObject* object;
  Vector2 parentCentre, parentScale;
  float alpha;
  Frame frame;
};

ScenePainter::ScenePainter(GlRenderer& gl, TextRaster& text, VideoLookup video, SpritePath sprite)
    : gl_(gl), text_(text), video_(std::move(video)), sprite_(std::move(sprite)) {}

// The camera's position is not needed: a sphere is drawn around the eye wherever its object
// stands, and its scale serves only to sort it.
void ScenePainter::PaintSpheres(const Runtime& rt, Quaternion camRot, float fov, float aspect) {
  std::vector<Sphere> spheres;
  for (Renderer* r : rt.FindObjectsOfType<Renderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    const VideoPlayer* p = r->GetComponent<VideoPlayer>();
    if (!p && r->gameObject().parent()) p = r->gameObject().parent()->GetComponent<VideoPlayer>();
    // An inactive player counts as none. The parent is asked only when the object has no player at
    // all, so an inactive one of its own still hides the parent's.
    if (p && !p->isActiveAndEnabled()) p = nullptr;
    Vector3 s = r->transform().lossyScale();
    // Half the largest axis, without its sign because a mirrored sphere has a negative scale:
    // (-10, 10, 10) gives 5.
    spheres.push_back({r, p, std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) * 0.5f});
  }
  // Render queue decides first, then sorting order, then size with the larger first, so that an
  // inner sphere covers an outer one. Full ties keep the order they were found in.
  std::stable_sort(spheres.begin(), spheres.end(), [](const Sphere& a, const Sphere& b) {
    if (a.renderer->renderQueue != b.renderer->renderQueue) return a.renderer->renderQueue < b.renderer->renderQueue;
    if (a.renderer->sortingOrder != b.renderer->sortingOrder) return a.renderer->sortingOrder < b.renderer->sortingOrder;
    return a.radius > b.radius;
  });
  for (auto& s : spheres) {
    const VideoTexture* tex = s.player ? video_(*s.player) : nullptr;
    Color c = s.renderer->color();
    if (c.a <= 0) continue;
    gl_.DrawSphere(camRot, fov, aspect, c, tex);
  }
}

// A screen list is measured in the same units as the screen point. A world list first needs the
// pointer's ray to meet its canvas; a miss gives -1, as a point outside the rows does.
int OpenList::RowAtScreen(Vector2 screenPoint) const {
  if (!canvas) return RowAt(screenPoint);
  auto* settings = canvas->GetComponent<CurvedCanvas>();
  std::optional<Ray> ray = PointerRay(settings, screenPoint);
  std::optional<CanvasHit> hit = ray ? RayOnCanvas(*canvas, *ray) : std::nullopt;
  return hit ? RowAt(hit->point) : -1;
}

int OpenList::RowAt(Vector2 p) const {
  if (rows <= 0 || rowHeight <= 0 || p.x < x0 || p.x > x1 || p.y > top || p.y < top - rowHeight * static_cast<float>(rows))
    return -1;
  // Rows count downwards. With top 100, height 20 and 3 rows, y = 75 gives row 1; the lowest edge,
  // y = 40, would give 3 and is held to 2.
  return std::min(rows - 1, static_cast<int>((top - p.y) / rowHeight));
}

void ScenePainter::Paint(const Runtime& rt, const PaintTarget& t) {
  lists_.clear();
  gl_.Viewport(0, 0, t.width, t.height);
  gl_.Clear({0, 0, 0, 1});
  Camera* cam = Camera::main();
  // Without a main camera the frame is still painted, from the origin, unturned, with a 60 degree
  // view.
  Quaternion camRot = cam ? cam->transform().rotation() : Quaternion{};
  Vector3 camPos = cam ? cam->transform().position() : Vector3{};
  float fov = cam ? cam->fieldOfView : 60;

  std::vector<GameObject*> screenCanvases, worldCanvases;
  for (auto& s : rt.openScenes())
    for (auto& r : s->roots()) {
      std::vector<Canvas*> all;
      r->GetComponentsInChildren<Canvas>(all, false);
      for (Canvas* c : all) {
        if (!c->isActiveAndEnabled()) continue;
        // Only root canvases: a nested one is drawn with its parent.
        bool nested = false;
        // Only enabled ancestors make a canvas nested; one below a disabled canvas is a root of
        // its own.
        for (GameObject* p = c->gameObject().parent(); p && !nested; p = p->parent())
          if (auto* pc = p->GetComponent<Canvas>(); pc && pc->enabled()) nested = true;
        if (nested) continue;
        (c->renderMode == Canvas::RenderMode::WorldSpace ? worldCanvases : screenCanvases).push_back(&c->gameObject());
      }
    }
  // The Canvas pointers need no check, since each object came into these lists through its Canvas.
  std::stable_sort(screenCanvases.begin(), screenCanvases.end(), [](GameObject* a, GameObject* b) {
    return a->GetComponent<Canvas>()->sortingOrder < b->GetComponent<Canvas>()->sortingOrder;
  });
  // By sorting order, then far to near as seen from the camera, as their raycasts order them.
  std::stable_sort(worldCanvases.begin(), worldCanvases.end(), [&](GameObject* a, GameObject* b) {
    int oa = a->GetComponent<Canvas>()->sortingOrder, ob = b->GetComponent<Canvas>()->sortingOrder;
    if (oa != ob) return oa < ob;
    // Measured from the head, not from either eye, so both eyes draw the canvases in the same
    // order.
    return (a->transform().position() - camPos).Length() > (b->transform().position() - camPos).Length();
  });

  int eyes = t.stereo ? 2 : 1;
  int eyeW = t.width / eyes;
  for (int e = 0; e < eyes; ++e) {
    gl_.Viewport(e * eyeW, 0, eyeW, t.height);
    float aspect = static_cast<float>(eyeW) / static_cast<float>(std::max(1, t.height));
    PaintSpheres(rt, camRot, fov, aspect);
    Vector3 eye = camPos;
    // The offset is turned with the camera to stay on the head's own left and right. The spheres
    // get no offset and look the same to both eyes.
    if (t.stereo) eye = eye + camRot * Vector3{e == 0 ? -kEyeOffset : kEyeOffset, 0, 0};
    Mat4 vp = Multiply(Perspective(fov, aspect, cam ? cam->nearClipPlane : 0.3f, cam ? cam->farClipPlane : 1000),
                       View(eye, camRot));
    // The nested canvases of a higher order go over every world canvas of a lower one.
    std::vector<Layer> layers;
    // Each eye notes the open lists afresh; kept from the first eye, they would be drawn twice in
    // the second.
    lists_.clear();
    for (GameObject* c : worldCanvases) {
      // A world canvas has no fixed size in pixels, so its text is made at 2 pixels per canvas
      // unit.
      Frame f{&t, vp, true, 2, {}};
      PaintCanvas(*c, f, &layers);
    }
    PaintLayers(layers);
    PaintOpenLists(t, 2, true);
    if (t.stereo) {
      // Each eye sees the whole screen's interface, fitted to its width: its centre, where the
      // gaze points, is the eye's centre.
      int uiH = eyeW * t.screenHeight / std::max(1, t.screenWidth);
      // For an eye 960 wide and 1080 high and a 1920 x 1080 screen, uiH is 540 and the interface
      // starts 270 pixels up.
      PaintScreenUi(screenCanvases, t, e * eyeW, (t.height - uiH) / 2, eyeW, uiH);
      // PaintScreenUi left its own, smaller viewport; the pointer is placed in pixels of the whole
      // eye.
      gl_.Viewport(e * eyeW, 0, eyeW, t.height);
      // The gaze pointer: a ring at the centre of the eye.
      float px = static_cast<float>(eyeW) / 2, py = static_cast<float>(t.height) / 2, r = 6;
      gl_.SetUiTransform(Ortho(0, static_cast<float>(eyeW), 0, static_cast<float>(t.height)), 0);
      Quad q{px - r, py - r, px + r, py + r, {1, 1, 1, 0.9f}, nullptr};
      q.ring = 0.55f;
      gl_.Draw(q);
    }
  }
  // Without stereo the interface fills the window. It comes after the loop, over all that is in
  // the world.
  if (!t.stereo) PaintScreenUi(screenCanvases, t, 0, 0, t.width, t.height);
  gl_.Viewport(0, 0, t.width, t.height);
}

void ScenePainter::PaintScreenUi(const std::vector<GameObject*>& canvases, const PaintTarget& t, int x, int y, int w,
                                 int h) {
  gl_.Viewport(x, y, w, h);
  // Drops the screen lists of an earlier call before they are noted again. World lists, known by
  // their canvas, stay so that they can still be hit.
  std::erase_if(lists_, [](const OpenList& l) { return !l.canvas; });
  for (GameObject* c : canvases) {
    Frame f{&t, Ortho(0, static_cast<float>(t.screenWidth), 0, static_cast<float>(t.screenHeight)), false,
            static_cast<float>(w) / static_cast<float>(std::max(1, t.screenWidth)), {}};
    f.viewX = x;
    f.viewY = y;
    PaintCanvas(*c, f);
  }
  // An open list may reach past the scroll viewport its dropdown sits in, so lists are drawn
  // unclipped.
  gl_.Scissor(false);
  PaintOpenLists(t, static_cast<float>(w) / static_cast<float>(std::max(1, t.screenWidth)), false);
}

// Draws either the world lists or the screen lists, as the flag says; ppu is the pixels per canvas
// unit used for their text.
void ScenePainter::PaintOpenLists(const PaintTarget& t, float ppu, bool world) {
  gl_.SetUiTransform(Ortho(0, static_cast<float>(t.screenWidth), 0, static_cast<float>(t.screenHeight)), 0);
  for (auto& l : lists_) {
    Dropdown* d = l.dropdown;
    if (!d || (l.canvas != nullptr) != world) continue;
    if (world) gl_.SetUiTransform(l.mvp, l.curve);
    float bottom = l.top - l.rowHeight * static_cast<float>(l.rows);
    // The ink backing shows 2 units at the sides and bottom as a border; at the top the list meets
    // its control.
    gl_.Draw({l.x0 - 2, bottom - 2, l.x1 + 2, l.top, kInk, nullptr});
    for (int i = 0; i < l.rows; ++i) {
      float y1 = l.top - l.rowHeight * static_cast<float>(i), y0 = y1 - l.rowHeight;
      Color back = i == d->value() ? Color{0.8f, 0.88f, 1, 1} : Color{1, 1, 1, 1};
      // Stopping one unit short of the top lets the backing show through as a line between rows.
      gl_.Draw({l.x0, y0, l.x1, y1 - 1, back, nullptr});
      // Text is made in pixels and then divided back into canvas units: a row 40 high at ppu 0.5
      // gives 40 * 0.45 * 0.5 = 9 pixels.
      int px = std::max(1, static_cast<int>(std::lround(l.rowHeight * 0.45f * ppu)));
      const Texture* tex = gl_.TextTexture(text_, d->options()[static_cast<size_t>(i)], px, 0);
      float w = static_cast<float>(tex->width) / ppu, h = static_cast<float>(tex->height) / ppu;
      float cx = (l.x0 + l.x1) / 2, cy = (y0 + y1) / 2;
      gl_.Draw({cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, kInk, tex, true});
    }
  }
}

void ScenePainter::PaintToggleBox(const Toggle& t, float x0, float y0, float x1, float y1, float alpha) {
  Color ink = kInk, white{1, 1, 1, 1};
  ink.a *= alpha;
  white.a *= alpha;
  // A 60 x 40 toggle counts as button-like (60 < 80), a 100 x 40 one gets a box.
  if (x1 - x0 < 2 * (y1 - y0)) {
    // A button-like toggle (a number to choose, say): a box at its left would cover what it
    // shows, so it is framed while on instead.
    if (!t.isOn()) return;
    float b = std::min(x1 - x0, y1 - y0) * 0.1f;
    gl_.Draw({x0, y0, x1, y0 + b, ink, nullptr});
    gl_.Draw({x0, y1 - b, x1, y1, ink, nullptr});
    // The side bars stop short of the top and bottom ones, since a translucent ink would look
    // darker where two overlap.
    gl_.Draw({x0, y0 + b, x0 + b, y1 - b, ink, nullptr});
    gl_.Draw({x1 - b, y0 + b, x1, y1 - b, ink, nullptr});
    return;
  }
  // For a height of 40 the box is 24 wide and starts 4.8 from the left; its border is 2.4, and the
  // mark, inset by 6, is 12 wide.
  float side = std::min(x1 - x0, y1 - y0) * 0.6f, cy = (y0 + y1) / 2, bx = x0 + side * 0.2f;
  gl_.Draw({bx, cy - side / 2, bx + side, cy + side / 2, ink, nullptr});
  float b = side * 0.1f;
  gl_.Draw({bx + b, cy - side / 2 + b, bx + side - b, cy + side / 2 - b, white, nullptr});
  if (t.isOn()) {
    float m = side * 0.25f;
    gl_.Draw({bx + m, cy - side / 2 + m, bx + side - m, cy + side / 2 - m, ink, nullptr});
  }
}

void ScenePainter::PaintCanvas(GameObject& root, Frame& f, std::vector<Layer>* shared) {
  const Transform& t = root.transform();
  // A world canvas's own scale is in its model transform, not in its layout.
  Vector2 scale = f.world ? Vector2{1, 1} : Vector2{t.localScale.x, t.localScale.y};
  Vector2 size = root.GetComponent<Canvas>()->RootSize();
  // The anchored position is the lower left corner here: an unscaled 1920 x 1080 canvas at 0, 0
  // has its centre at 960, 540.
  Vector2 centre = t.anchoredPosition + Vector2{size.x * scale.x, size.y * scale.y} * 0.5f;
  if (f.world) {
    // Canvas units around the canvas's centre, placed by its object in the world.
    f.origin = centre;
    // The model matrix stands on the right so that it applies first, taking canvas units into the
    // world before the camera sees them.
    f.mvp = Multiply(f.mvp, Model(t.position(), t.rotation(), t.lossyScale()));
    if (auto* cc = root.GetComponent<CurvedCanvas>(); cc && cc->enabled()) f.curve = cc->Radius();
  }
  gl_.SetUiTransform(f.mvp, f.curve);
  float alpha = 1;
  // The root's own group is read here because PaintElement skips the group of a top element.
  if (auto* g = root.GetComponent<CanvasGroup>(); g && g->enabled()) alpha = g->alpha();
  // The root canvas itself is laid out like the raycast's, then its children from its centre.
  std::vector<Layer> own;
  // World canvases share one list, so a nested canvas can rise above other roots; a screen canvas
  // settles its nested ones before the next root is drawn.
  f.layers = shared ? shared : &own;
  f.order = root.GetComponent<Canvas>()->sortingOrder;
  PaintElement(root, centre, {1, 1}, alpha, true, f);
  PaintLayers(own);
}

void ScenePainter::PaintLayers(std::vector<Layer>& layers) {
  // The nested canvases put off, lowest order first, each in the clip it was met in.
  while (!layers.empty()) {
    // Of equal orders the first is taken, so they keep the order they were met in.
    auto next = std::min_element(layers.begin(), layers.end(),
                                 [](const Layer& a, const Layer& b) { return a.order < b.order; });
    // Taken out before it is painted: PaintElement may add deeper nested canvases to this same
    // vector, which could move its elements.
    Layer layer = std::move(*next);
    layers.erase(next);
    Frame lf = layer.frame;
    lf.layers = &layers;
    lf.order = layer.order;
    lf.drawing = layer.object;
    // Whatever was drawn in between may have set another canvas's transform or clip, so both are
    // set again from the layer's copy.
    gl_.SetUiTransform(lf.mvp, lf.curve);
    if (lf.clip)
      gl_.Scissor(true, lf.viewX + static_cast<int>(lf.clipX0), lf.viewY + static_cast<int>(lf.clipY0),
                  static_cast<int>(lf.clipX1 - lf.clipX0), static_cast<int>(lf.clipY1 - lf.clipY0));
    else
      gl_.Scissor(false);
    PaintElement(*layer.object, layer.parentCentre, layer.parentScale, layer.alpha, false, lf);
  }
  gl_.Scissor(false);
}

// Draws picture, text, toggle box and then children, handing down the centre, scale and alpha it
// worked out. An inactive object takes its whole subtree with it.
void ScenePainter::PaintElement(GameObject& o, Vector2 parentCentre, Vector2 parentScale, float alpha, bool top,
                                Frame& f) {
  if (!o.activeInHierarchy()) return;
  if (!top && f.layers && &o != f.drawing) {
    // Only a strictly higher order is put off; a nested canvas of an equal or lower one is drawn
    // in place among its siblings.
    if (auto* c = o.GetComponent<Canvas>(); c && c->enabled() && c->sortingOrder > f.order) {
      f.layers->push_back({c->sortingOrder, &o, parentCentre, parentScale, alpha, f});
      return;
    }
  }
  const Transform& t = o.transform();
  Vector2 scale = top && f.world ? Vector2{1, 1} : Vector2{parentScale.x * t.localScale.x, parentScale.y * t.localScale.y};
  Vector2 size{t.sizeDelta.x * scale.x, t.sizeDelta.y * scale.y};
  if (top) {
    // A root canvas's own picture covers it as its raycasts do (a screen one left at the default
    // size, the screen).
    Vector2 root = o.GetComponent<Canvas>()->RootSize();
    size = {root.x * scale.x, root.y * scale.y};
  }
  // The offset is scaled by the parent, not by the object itself: 100 units under a parent scaled
  // by 2 move it by 200.
  Vector2 centre = top ? parentCentre
                       : Vector2{parentCentre.x + t.anchoredPosition.x * parentScale.x,
                                 parentCentre.y + t.anchoredPosition.y * parentScale.y};
  if (!top) {
    // Groups multiply downwards, 0.5 within 0.5 giving 0.25, unless a group ignores its parents
    // and starts again from its own alpha.
    if (auto* g = o.GetComponent<CanvasGroup>(); g && g->enabled()) alpha = g->ignoreParentGroups ? g->alpha() : alpha * g->alpha();
  }
  if (alpha <= 0.001f) return;
  // The origin comes off only for drawing; children are placed from centre, which still includes
  // it.
  float x0 = centre.x - size.x / 2 - f.origin.x, x1 = centre.x + size.x / 2 - f.origin.x;
  float y0 = centre.y - size.y / 2 - f.origin.y, y1 = centre.y + size.y / 2 - f.origin.y;

  if (auto* img = o.GetComponent<Image>(); img && img->enabled()) {
    Color c = Tinted(img->color(), StateTint(o, *img));
    c.a *= alpha;
    Quad q{x0, y0, x1, y1, c, nullptr};
    if (Sprite* s = img->sprite()) {
      std::string path = sprite_(*s);
      if (!path.empty()) q.texture = gl_.PictureTexture(path);
    }
    q.fill = img->fillAmount();
    // The shape picks the kind of fill: a 64 x 64 picture fills around its centre, a 200 x 20 bar
    // from the left.
    q.radialFill = std::fabs(size.x - size.y) < 0.5f;
    if (c.a > 0.001f && q.fill > 0) gl_.Draw(q);
  }
  if (auto* txt = o.GetComponent<Text>(); txt && txt->enabled() && !txt->text().empty()) {
    Color c = Tinted(txt->color(), StateTint(o, *txt));
    c.a *= alpha;
    float ppu = f.pixelsPerUnit * std::max(scale.y, 0.01f);
    // Font size 20 at scale 1.5 and 0.5 pixels per unit gives 15 pixels. Dividing by pixelsPerUnit
    // alone then gives 30 units, as the scale is already in the pixels.
    int px = std::max(1, static_cast<int>(std::lround(static_cast<float>(txt->fontSize()) * ppu)));
    // An object left at the default size has no width of its own to wrap to, so 0 is passed
    // instead.
    bool sized = t.sizeDelta != Transform::kDefaultSizeDelta;
    int wrap = sized ? static_cast<int>(size.x * f.pixelsPerUnit) : 0;
    if (c.a > 0.001f) {
      const Texture* tex = gl_.TextTexture(text_, txt->text(), px, wrap);
      float w = static_cast<float>(tex->width) / f.pixelsPerUnit;
      float h = static_cast<float>(tex->height) / f.pixelsPerUnit;
      float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
      Quad q{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, c, tex, true};
      gl_.Draw(q);
    }
  }

  if (auto* tg = o.GetComponent<Toggle>(); tg && tg->enabled() && !tg->graphic) PaintToggleBox(*tg, x0, y0, x1, y1, alpha);
  if (auto* dd = o.GetComponent<Dropdown>(); dd && dd->enabled() && dd->isExpanded() && !dd->options().empty()) {
    OpenList l;
    l.dropdown = dd;
    l.x0 = x0;
    l.x1 = x1;
    l.top = y0;
    // Rows are as high as the control itself, and at least 1, so an open list has rows that can be
    // drawn and hit.
    l.rowHeight = std::max(1.0f, y1 - y0);
    l.rows = static_cast<int>(dd->options().size());
    if (f.world) {
      l.canvas = RootCanvas(o);
      l.mvp = f.mvp;
      l.curve = f.curve;
    }
    lists_.push_back(l);
  }

  bool clipHere = false;
  Frame saved = f;
  // The scissor is an upright window rectangle and cannot follow a canvas turned or bent in the
  // world, so only screen canvases clip.
  if (auto* sr = o.GetComponent<ScrollRect>(); sr && sr->enabled() && !f.world) clipHere = true;
  for (auto& ch : o.children()) {
    bool isViewport = false;
    if (clipHere) {
      auto* sr = o.GetComponent<ScrollRect>();
      isViewport = sr->viewport == ch.get();
    }
    if (isViewport) {
      const Transform& vt = ch->transform();
      Vector2 vs{vt.sizeDelta.x * scale.x * vt.localScale.x, vt.sizeDelta.y * scale.y * vt.localScale.y};
      Vector2 vc{centre.x + vt.anchoredPosition.x * scale.x, centre.y + vt.anchoredPosition.y * scale.y};
      float k = f.pixelsPerUnit;
      f.clip = true;
      // The new clip is cut with the one around it: 300 to 800 inside 0 to 500 leaves 300 to 500.
      f.clipX0 = std::max(saved.clip ? saved.clipX0 : -1e9f, (vc.x - vs.x / 2) * k);
      f.clipY0 = std::max(saved.clip ? saved.clipY0 : -1e9f, (vc.y - vs.y / 2) * k);
      f.clipX1 = std::min(saved.clip ? saved.clipX1 : 1e9f, (vc.x + vs.x / 2) * k);
      f.clipY1 = std::min(saved.clip ? saved.clipY1 : 1e9f, (vc.y + vs.y / 2) * k);
      gl_.Scissor(true, f.viewX + static_cast<int>(f.clipX0), f.viewY + static_cast<int>(f.clipY0),
                  static_cast<int>(f.clipX1 - f.clipX0), static_cast<int>(f.clipY1 - f.clipY0));
    }
    PaintElement(*ch, centre, scale, alpha, false, f);
    if (isViewport) {
      // The outer clip returns before the next sibling, so a scrollbar beside the viewport is not
      // cut off.
      f = saved;
      if (f.clip)
        gl_.Scissor(true, f.viewX + static_cast<int>(f.clipX0), f.viewY + static_cast<int>(f.clipY0),
                    static_cast<int>(f.clipX1 - f.clipX0), static_cast<int>(f.clipY1 - f.clipY0));
      else
        gl_.Scissor(false);
    }
  }
}

void ScenePainter::PaintOverlay(const PaintTarget& t, const std::string& text) {
  gl_.Viewport(0, 0, t.width, t.height);
  gl_.Scissor(false);
  gl_.SetUiTransform(Ortho(0, static_cast<float>(t.width), 0, static_cast<float>(t.height)), 0);
  const Texture* tex = gl_.TextTexture(text_, text, 14, t.width - 20);
  float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
  // The text hangs from 10 pixels below the top edge, y growing upwards. In a window 600 high,
  // text 40 high spans 550 to 590 and its backing 545 to 595.
  float top = static_cast<float>(t.height) - 10;
  gl_.Draw({5, top - h - 5, 15 + w, top + 5, {0, 0, 0, 0.75f}, nullptr});
  gl_.Draw({10, top - h, 10 + w, top, {1, 1, 1, 1}, tex, true});
}

}  // namespace engine::window
