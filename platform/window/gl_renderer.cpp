/*
 * Draws a video sphere and flat or bent interface quads into the current GL context with two
 * shader programs. The sphere is one triangle over the viewport whose pixels are turned into view
 * directions and looked up in the video's three planes; quads go through a matrix set beforehand,
 * which stays in force until the next one. There is no depth test, so later draws cover earlier
 * ones. Matrices are stored column by column. Text textures are cached and dropped once a frame
 * passes without them, while pictures stay until the renderer goes.
 */
#include "platform/window/gl_renderer.h"

// Has to precede the GL headers, which otherwise leave out the prototypes of the newer functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace engine::window {

namespace {

constexpr float kPi = 3.14159265358979f;

// Makes its corners from the vertex number, without a buffer: 0, 1 and 2 give (-1, -1), (3, -1)
// and (-1, 3), one triangle that covers the whole viewport.
const char* kSkyVs = R"(#version 330 core
out vec2 ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  ndc = p;
  gl_Position = vec4(p, 0.0, 1.0);
})";

// BT.601 limited range, as H.264 clips of cameras and of ffmpeg's encoders are.
const char* kSkyFs = R"(#version 330 core
in vec2 ndc;
out vec4 o;
uniform mat3 uRot;
uniform vec2 uTan;
uniform vec4 uTint;
uniform int uVideo;
uniform sampler2D uY, uU, uV;
void main() {
  vec3 d = normalize(uRot * vec3(ndc.x * uTan.x, ndc.y * uTan.y, 1.0));
  vec4 c = uTint;
  if (uVideo == 1) {
    float lon = atan(d.x, d.z);
    float lat = asin(clamp(d.y, -1.0, 1.0));
    vec2 uv = vec2(0.5 + lon / 6.2831853, 0.5 - lat / 3.14159265);
    float y = (texture(uY, uv).r - 16.0 / 255.0) * (255.0 / 219.0);
    float u = (texture(uU, uv).r - 0.5) * (255.0 / 224.0);
    float v = (texture(uV, uv).r - 0.5) * (255.0 / 224.0);
    vec3 rgb = vec3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);
    c = vec4(clamp(rgb, 0.0, 1.0), 1.0) * uTint;
  }
  o = c;
})";

// With a curve radius, x is taken as arc length along a cylinder, so widths are kept. At radius
// 1000, x = 500 is an angle of 0.5 and lands at about x = 479, z = -122, while the middle stays in
// place.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uMvp;
uniform float uCurve;
out vec2 vUv;
void main() {
  vec3 p = vec3(aPos, 0.0);
  if (uCurve > 0.0) {
    float a = aPos.x / uCurve;
    p = vec3(uCurve * sin(a), aPos.y, -uCurve * (1.0 - cos(a)));
  }
  vUv = aUv;
  gl_Position = uMvp * vec4(p, 1.0);
})";

const char* kUiFs = R"(#version 330 core
in vec2 vUv;
out vec4 o;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform int uCoverage;
uniform float uFill;
uniform int uRadial;
uniform float uRing;
void main() {
  vec4 t = texture(uTex, vUv);
  vec4 c = uCoverage == 1 ? vec4(uColor.rgb, uColor.a * t.r) : uColor * t;
  vec2 q = vUv * 2.0 - 1.0;
  if (uRing > 0.0) {
    float r = length(q);
    if (r > 1.0 || r < uRing) discard;
  }
  if (uRadial == 1) {
    float ang = atan(q.x, -q.y);
    if (ang < 0.0) ang += 6.2831853;
    if (ang > uFill * 6.2831853) discard;
  } else if (uFill < 1.0 && vUv.x > uFill) {
    discard;
  }
  o = c;
})";

unsigned Compile(GLenum kind, const char* src) {
  unsigned s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  int ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("the graphics driver cannot compile a shader: ") + log);
  }
  return s;
}

// Leaves the new texture bound to the active unit. Null data reserves storage to be filled later.
unsigned MakeTexture(int w, int h, GLenum internal, GLenum format, const void* data, GLenum wrapS) {
  unsigned t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Rows are packed without padding. At the default alignment of 4, a one-byte texture 5 wide
  // would be read as rows of 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE, data);
  // The default filter expects mipmaps; with level 0 alone the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Video repeats sideways so that filtering joins the left and right edges behind the viewer;
  // vertically it clamps, which keeps the poles from mixing.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

}  // namespace

// The product applies b first, then a.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

Mat4 Ortho(float l, float r, float b, float t) {
  // Maps l to -1 and r to 1: with 0 and 360, x = 90 gives -0.5. Equal bounds would divide by zero.
  return {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0, -(r + l) / (r - l), -(t + b) / (t - b), 0, 1};
}

// Left-handed: the camera looks along +z, which maps to depth increasing into the screen.
Mat4 Perspective(float fovY, float aspect, float n, float f) {
  // Dividing by 360 both halves the angle and converts it from degrees: 90 gives t = 1. The
  // result's w is z itself, so after the division the near plane lands at -1 and the far one at 1.
  float t = 1.0f / std::tan(fovY * kPi / 360.0f);
  return {t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (f - n), 1, 0, 0, -2 * f * n / (f - n), 0};
}

namespace {
void Basis(Quaternion q, Vector3& x, Vector3& y, Vector3& z) {
  x = q * Vector3{1, 0, 0};
  y = q * Vector3{0, 1, 0};
  z = q * Vector3{0, 0, 1};
}
}  // namespace

// Inverse of the camera's placement: its axes become rows, and the dot products move the eye to
// the origin. A point 5 ahead of the eye comes out as (0, 0, 5). This relies on a unit rotation.
Mat4 View(Vector3 eye, Quaternion rotation) {
  Vector3 x, y, z;
  Basis(rotation, x, y, z);
  return {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0,
          -Vector3::Dot(x, eye), -Vector3::Dot(y, eye), -Vector3::Dot(z, eye), 1};
}

// Scales first, then rotates, then moves.
Mat4 Model(Vector3 p, Quaternion rotation, Vector3 s) {
  Vector3 x, y, z;
  Basis(rotation, x, y, z);
  return {x.x * s.x, x.y * s.x, x.z * s.x, 0, y.x * s.y, y.y * s.y, y.z * s.y, 0,
          z.x * s.z, z.y * s.z, z.z * s.z, 0, p.x, p.y, p.z, 1};
}

VideoTexture::VideoTexture() = default;
VideoTexture::~VideoTexture() {
  // The three planes are created together, so the first stands for all. The context must still be
  // current.
  if (tex_[0]) glDeleteTextures(3, tex_);
}

void VideoTexture::Upload(const VideoFrame& f) {
  // The same frame is not sent twice. The number says nothing about the clip, so a texture must
  // not be reused for another video.
  if (f.index == shown_ && f.width == w_ && f.height == h_) return;
  if (f.width != w_ || f.height != h_ || !tex_[0]) {
    if (tex_[0]) glDeleteTextures(3, tex_);
    for (int i = 0; i < 3; ++i) {
      // Colour planes are half size, rounded up: a 5 by 3 frame has planes of 3 by 2.
      int w = i == 0 ? f.width : (f.width + 1) / 2, h = i == 0 ? f.height : (f.height + 1) / 2;
      tex_[i] = MakeTexture(w, h, GL_R8, GL_RED, nullptr, GL_REPEAT);
    }
    w_ = f.width;
    h_ = f.height;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    int w = i == 0 ? f.width : (f.width + 1) / 2, h = i == 0 ? f.height : (f.height + 1) / 2;
    glBindTexture(GL_TEXTURE_2D, tex_[i]);
    // Decoded rows may be padded, so the stride is given; at one byte per pixel, bytes and pixels
    // agree.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, f.strides[i]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, f.planes[i]);
  }
  // Left set, this stride would skew the text and picture uploads that follow.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  shown_ = f.index;
}

unsigned GlRenderer::Program(const char* vs, const char* fs) {
  unsigned p = glCreateProgram();
  unsigned v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader still attached is just marked here and freed along with its program.
  glDeleteShader(v);
  glDeleteShader(f);
  int ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("the graphics driver cannot link a program: ") + log);
  }
  return p;
}

GlRenderer::GlRenderer() {
  sky_ = Program(kSkyVs, kSkyFs);
  ui_ = Program(kUiVs, kUiFs);
  // A core profile context draws nothing without a vertex array.
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  // Each vertex is four floats, position then texture coordinate. The call records the buffer
  // bound at this moment, so the binding above must come first.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  uint8_t white[4] = {255, 255, 255, 255};
  // Stands in for a missing texture: multiplied by white, the colour stays as it is, and one
  // shader serves both cases.
  white_ = MakeTexture(1, 1, GL_RGBA8, GL_RGBA, white, GL_CLAMP_TO_EDGE);
  glEnable(GL_BLEND);
  // Alpha is blended separately so that opaque stays opaque: half over full gives 0.5 + 0.5 = 1,
  // where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

// Needs the context. Pictures that failed to load have id 0, which GL ignores.
GlRenderer::~GlRenderer() {
  for (auto& [k, c] : texts_) glDeleteTextures(1, &c.tex.id);
  for (auto& [k, c] : pictures_) glDeleteTextures(1, &c.tex.id);
  glDeleteTextures(1, &white_);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(sky_);
  glDeleteProgram(ui_);
}

void GlRenderer::Viewport(int x, int y, int w, int h) { glViewport(x, y, w, h); }

void GlRenderer::Clear(Color c) {
  // The scissor box limits clearing, the viewport does not; with it off, the whole target is
  // cleared, whatever view is set.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(c.r, c.g, c.b, c.a);
  glClear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::DrawSphere(Quaternion rot, float fovY, float aspect, Color tint, const VideoTexture* video) {
  glUseProgram(sky_);
  Vector3 x, y, z;
  Basis(rot, x, y, z);
  // The camera's axes as columns, turning a direction seen by the camera into one in the world.
  // Straight ahead along +z reads the middle of the picture, +x reads u = 0.75, and straight up
  // the top row.
  float m[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
  glUniformMatrix3fv(glGetUniformLocation(sky_, "uRot"), 1, GL_FALSE, m);
  float t = std::tan(fovY * kPi / 360.0f);
  glUniform2f(glGetUniformLocation(sky_, "uTan"), t * aspect, t);
  glUniform4f(glGetUniformLocation(sky_, "uTint"), tint.r, tint.g, tint.b, tint.a);
  // Without a picture the sphere is filled with the tint alone.
  bool hasVideo = video && !video->empty();
  glUniform1i(glGetUniformLocation(sky_, "uVideo"), hasVideo ? 1 : 0);
  if (hasVideo) {
    const char* names[3] = {"uY", "uU", "uV"};
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, video->plane(i));
      glUniform1i(glGetUniformLocation(sky_, names[i]), i);
    }
    // Back to unit 0, because the texture uploads bind on whichever unit is active.
    glActiveTexture(GL_TEXTURE0);
  }
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GlRenderer::SetUiTransform(const Mat4& mvp, float curveRadius) {
  glUseProgram(ui_);
  glUniformMatrix4fv(glGetUniformLocation(ui_, "uMvp"), 1, GL_FALSE, mvp.data());
  glUniform1f(glGetUniformLocation(ui_, "uCurve"), curveRadius);
  // Kept here as well, since Draw needs it to choose the number of columns.
  curve_ = curveRadius;
}

// Uses the matrix and curve of the last SetUiTransform, which must therefore have been called.
void GlRenderer::Draw(const Quad& q) {
  glUseProgram(ui_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, q.texture ? q.texture->id : white_);
  glUniform1i(glGetUniformLocation(ui_, "uTex"), 0);
  glUniform4f(glGetUniformLocation(ui_, "uColor"), q.color.r, q.color.g, q.color.b, q.color.a);
  glUniform1i(glGetUniformLocation(ui_, "uCoverage"), q.coverage ? 1 : 0);
  glUniform1f(glGetUniformLocation(ui_, "uFill"), q.fill);
  glUniform1i(glGetUniformLocation(ui_, "uRadial"), q.radialFill ? 1 : 0);
  glUniform1f(glGetUniformLocation(ui_, "uRing"), q.ring);
  // Bent canvases need columns narrow enough to follow the curve.
  int columns = 1;
  // A column spans at most 0.05 radians: a quad 480 wide at radius 1000 gives 9.6, so 10 columns.
  // An empty width still gives one.
  if (curve_ > 0) columns = std::max(1, static_cast<int>(std::ceil((q.x1 - q.x0) / (curve_ * 0.05f))));
  std::vector<float> v;
  v.reserve(static_cast<size_t>(columns) * 24);
  for (int c = 0; c < columns; ++c) {
    float a = static_cast<float>(c) / columns, b = static_cast<float>(c + 1) / columns;
    float xa = q.x0 + (q.x1 - q.x0) * a, xb = q.x0 + (q.x1 - q.x0) * b;
    // Two triangles of three vertices, four floats each. The y0 edge gets v = 1 because row 0 of
    // an image is its top. Columns share edges and u values, so the texture runs on without a gap.
    float quad[24] = {xa, q.y0, a, 1, xb, q.y0, b, 1, xb, q.y1, b, 0, xa, q.y0, a, 1, xb, q.y1, b, 0, xa, q.y1, a, 0};
    v.insert(v.end(), quad, quad + 24);
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, columns * 6);
}

void GlRenderer::Scissor(bool on, int x, int y, int w, int h) {
  if (!on) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  // GL rejects a negative size and would keep the previous box; zero hides everything, as an empty
  // intersection should.
  glScissor(x, y, std::max(w, 0), std::max(h, 0));
}

// The pointer is good until an EndFrame finds the text unused; other insertions do not move map
// entries.
const Texture* GlRenderer::TextTexture(TextRaster& raster, const std::string& text, int pixelSize, int wrapWidth) {
  auto key = std::make_tuple(text, pixelSize, wrapWidth);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    TextBitmap bm = raster.Render(text, pixelSize, wrapWidth);
    Cached c;
    c.tex.id = MakeTexture(bm.width, bm.height, GL_R8, GL_RED, bm.coverage.data(), GL_CLAMP_TO_EDGE);
    c.tex.width = bm.width;
    c.tex.height = bm.height;
    it = texts_.emplace(key, c).first;
  }
  it->second.used = true;
  return &it->second.tex;
}

// A file that cannot be read is remembered with id 0, so it is not tried again every frame, and
// null is returned for it.
const Texture* GlRenderer::PictureTexture(const std::string& path) {
  auto it = pictures_.find(path);
  if (it == pictures_.end()) {
    Picture p;
    Cached c;
    // An empty string from ReadPng means success.
    if (ReadPng(path, p).empty()) {
      c.tex.id = MakeTexture(p.width, p.height, GL_RGBA8, GL_RGBA, p.rgba.data(), GL_CLAMP_TO_EDGE);
      c.tex.width = p.width;
      c.tex.height = p.height;
    }
    it = pictures_.emplace(path, c).first;
  }
  it->second.used = true;
  return it->second.tex.id ? &it->second.tex : nullptr;
}

// Call once after drawing: it deletes texts not asked for since the last call and clears the marks
// on the rest. Text that changes every frame thus does not pile up.
void GlRenderer::EndFrame() {
  for (auto* cache : {&texts_}) {
    for (auto it = cache->begin(); it != cache->end();) {
      if (!it->second.used) {
        glDeleteTextures(1, &it->second.tex.id);
        it = cache->erase(it);
      } else {
        it->second.used = false;
        ++it;
      }
    }
  }
}

Picture GlRenderer::ReadPixels(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  p.rgba.resize(raw.size());
  size_t row = static_cast<size_t>(width) * 4;
  // GL delivers the bottom row first, pictures begin at the top: for height 640, output row 0
  // comes from row 639.
  for (int y = 0; y < height; ++y)
    std::copy_n(raw.data() + static_cast<size_t>(height - 1 - y) * row, row, p.rgba.data() + static_cast<size_t>(y) * row);
  // What blending left in the alpha channel would make the saved picture partly transparent.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

}  // namespace engine::window
