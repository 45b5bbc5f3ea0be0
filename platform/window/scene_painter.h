#pragma once
// Draws the open scenes as the main camera sees them.
//
// - Spheres: every active, enabled Renderer is a sphere around the camera, seen from inside, in
//   its colour (its alpha is the material alpha: the black and red spheres). A Renderer shows
//   the picture of a VideoPlayer on its own object, else on its parent, mapped equirectangularly
//   (the frame's centre straight ahead). Order: renderQueue, then sortingOrder, then the larger
//   sphere first; later ones are drawn over earlier ones.
// - Canvases: world-space ones in the view (flat, or bent by a CurvedCanvas of its arc) by
//   sortingOrder, then far to near, a nested canvas of a higher order over all world canvases of
//   a lower one; then screen-space ones by sortingOrder over everything. The layout is the event system's, so a
//   click lands on what is drawn: an element's centre is its parent's plus its anchored
//   position, its size its sizeDelta. Images show their sprite or colour and fill (square ones
//   radially, from the top, clockwise: rings; others from the left: bars); texts are centred in
//   their rectangle, wrapped to its width (a text left at the default 100 x 100 size takes the
//   width it needs). CanvasGroup alphas multiply down (ignoreParentGroups starts afresh), and a
//   ScrollRect's viewport clips its content. A nested canvas of a higher sortingOrder than its
//   parent's is drawn after the rest of its root canvas, as its raycasts take it as nearer.
//   A control's picture takes the tint of its state (greyed while it cannot be worked).
//   An open dropdown's options are listed below it, over everything; a toggle whose scene gives
//   it no check graphic gets a box at its left, ticked while on.
// - Viewer mode: the view twice side by side, one per eye: the spheres and world canvases seen
//   from the eye's own place beside the camera, the screen's interface fitted to its width, and
//   the gaze pointer at its centre.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/window/gl_renderer.h"

namespace engine {
class VideoPlayer;
class Sprite;
class Dropdown;
class Toggle;
class Canvas;
}  // namespace engine

namespace engine::window {

struct PaintTarget {
  int width = 0, height = 0;  // window pixels
  int screenWidth = 1080, screenHeight = 1920;  // the screen's pixels, as the layout sees them
  bool stereo = false;
};

// An open dropdown's list as last drawn, in screen pixels (bottom left): rows below the
// dropdown, the first at the top.
struct OpenList {
  Ref<Dropdown> dropdown;
  float x0 = 0, x1 = 0, top = 0, rowHeight = 0;
  int rows = 0;
  // On a world canvas: the canvas, its units from its centre, and how it was last drawn.
  Ref<Canvas> canvas;
  Mat4 mvp{};
  float curve = 0;
  // The row under a point in the list's units, or -1.
  int RowAt(Vector2 p) const;
  // The row under a screen point (on a world canvas, where the pointer's ray meets it), or -1.
  int RowAtScreen(Vector2 screenPoint) const;
};

class ScenePainter {
 public:
  // video: the texture of a player's current frame, or null while it has none.
  using VideoLookup = std::function<const VideoTexture*(const VideoPlayer&)>;
  using SpritePath = std::function<std::string(const Sprite&)>;
  ScenePainter(GlRenderer& gl, TextRaster& text, VideoLookup video, SpritePath sprite);

  void Paint(const Runtime& rt, const PaintTarget& target);
  // Lines of text over everything, top left (the key help).
  void PaintOverlay(const PaintTarget& target, const std::string& text);
  const std::vector<OpenList>& openLists() const { return lists_; }

 private:
  struct Frame;
  struct Layer;
  void PaintSpheres(const Runtime& rt, Quaternion camRot, float fov, float aspect);
  // shared: where nested canvases of a higher order wait (none: drawn after the root canvas).
  void PaintCanvas(GameObject& root, Frame& f, std::vector<Layer>* shared = nullptr);
  void PaintLayers(std::vector<Layer>& layers);
  void PaintElement(GameObject& o, Vector2 parentCentre, Vector2 parentScale, float alpha, bool top, Frame& f);
  void PaintToggleBox(const Toggle& t, float x0, float y0, float x1, float y1, float alpha);
  void PaintScreenUi(const std::vector<GameObject*>& canvases, const PaintTarget& t, int x, int y, int w, int h);
  // The open lists of world canvases, or of the screen's.
  void PaintOpenLists(const PaintTarget& t, float pixelsPerUnit, bool world);
  GlRenderer& gl_;
  TextRaster& text_;
  VideoLookup video_;
  SpritePath sprite_;
  std::vector<OpenList> lists_;
};

}  // namespace engine::window
