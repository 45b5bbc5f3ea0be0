#pragma once
// OpenGL 3.3 core drawing: spheres around the camera seen from inside (a colour, or a video frame
// mapped equirectangularly), and interface quads (colour, picture, text coverage, a radial fill)
// in a canvas's own units under a transform, flat or bent onto a cylinder. A current GL context
// is needed while one lives.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/engine/math.h"
#include "platform/window/png_io.h"
#include "platform/window/text_raster.h"
#include "platform/window/video_decoder.h"

namespace engine::window {

using Mat4 = std::array<float, 16>;  // column-major
Mat4 Multiply(const Mat4& a, const Mat4& b);
Mat4 Ortho(float left, float right, float bottom, float top);
Mat4 Perspective(float fovYDegrees, float aspect, float nearZ, float farZ);
// World to camera, for a left-handed Y-up world whose camera looks along +z.
Mat4 View(Vector3 eye, Quaternion rotation);
Mat4 Model(Vector3 position, Quaternion rotation, Vector3 scale);

struct Texture {
  unsigned id = 0;
  int width = 0, height = 0;
};

// A video's three planes, uploaded when the frame changes.
class VideoTexture {
 public:
  VideoTexture();
  ~VideoTexture();
  VideoTexture(const VideoTexture&) = delete;
  VideoTexture& operator=(const VideoTexture&) = delete;
  void Upload(const VideoFrame& f);
  bool empty() const { return shown_ < 0; }
  int64_t shownIndex() const { return shown_; }
  unsigned plane(int i) const { return tex_[i]; }

 private:
  unsigned tex_[3] = {0, 0, 0};
  int w_ = 0, h_ = 0;
  int64_t shown_ = -1;
};

struct Quad {
  float x0, y0, x1, y1;      // canvas units
  Color color;               // alpha already multiplied by the groups above
  const Texture* texture;    // null: the colour alone
  bool coverage = false;     // the texture is text coverage (one channel)
  float fill = 1;            // 0..1
  bool radialFill = false;   // clockwise from the top; else from the left
  float ring = 0;            // > 0: only a ring of this inner radius (0..1 of the half size)
};

class GlRenderer {
 public:
  // Compiles the programs; throws std::runtime_error with the driver's log.
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  void Viewport(int x, int y, int w, int h);
  void Clear(Color c);
  // A sphere around the eye: cameraRotation turns view directions into world ones.
  void DrawSphere(Quaternion cameraRotation, float fovYDegrees, float aspect, Color tint, const VideoTexture* video);
  // Interface quads: transform from canvas units to clip space; curveRadius > 0 bends x onto a
  // cylinder of that radius (canvas units) that faces the viewer.
  void SetUiTransform(const Mat4& mvp, float curveRadius);
  void Draw(const Quad& q);
  // Pixels, or off.
  void Scissor(bool on, int x = 0, int y = 0, int w = 0, int h = 0);

  // Textures made once and kept while used (a frame not using one lets it go).
  const Texture* TextTexture(TextRaster& raster, const std::string& text, int pixelSize, int wrapWidth);
  const Texture* PictureTexture(const std::string& path);
  void EndFrame();  // frees what this frame did not use

  // The drawn pixels of the whole window, top row first.
  Picture ReadPixels(int width, int height);

 private:
  struct Cached {
    Texture tex;
    bool used = true;
  };
  unsigned Program(const char* vs, const char* fs);
  unsigned sky_ = 0, ui_ = 0, vao_ = 0, vbo_ = 0;
  unsigned white_ = 0;
  float curve_ = 0;
  std::map<std::tuple<std::string, int, int>, Cached> texts_;
  std::map<std::string, Cached> pictures_;
};

}  // namespace engine::window
