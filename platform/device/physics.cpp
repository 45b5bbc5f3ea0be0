/*
 * Finds where rays enter the enabled colliders and moves characters over them. Colliders put
 * themselves on one shared list when enabled and leave it when disabled; RaycastAll normalises the
 * ray, asks each listed collider for its entry point and sorts the hits, and Raycast takes the
 * first. SimpleMove casts such a ray downwards to find the ground. The list holds plain pointers,
 * so a collider has to be disabled before it is destroyed.
 */
#include "platform/device/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/runtime.h"

namespace engine {

namespace {

std::vector<Collider*>& Enabled() {
  static std::vector<Collider*> list;
  return list;
}

Vector3 Divide(Vector3 a, Vector3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
// A zero on any axis would make Divide produce infinities or NaN, so such a box is never hit.
bool Degenerate(Vector3 s) { return s.x == 0 || s.y == 0 || s.z == 0; }
float Axis(Vector3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

Transform& RaycastHit::transform() const { return collider->transform(); }

void Collider::OnEnable() { Enabled().push_back(this); }
void Collider::OnDisable() { std::erase(Enabled(), this); }
const std::vector<Collider*>& Collider::enabledColliders() { return Enabled(); }

std::optional<RaycastHit> BoxCollider::Intersect(const Ray& ray) const {
  const Transform& t = transform();
  Vector3 scale = t.lossyScale();
  if (Degenerate(scale)) return std::nullopt;
  Quaternion inv = t.rotation().Inverse();
  // In the box's own space the ray's parameter is still the world distance.
  Vector3 o = Divide(inv * (ray.origin - t.position()), scale) - center;
  // Not normalised again: under a scale of 2 a unit direction becomes 0.5 long, and that keeps the
  // parameter equal to the world distance.
  Vector3 d = Divide(inv * ray.direction, scale);
  Vector3 half = size * 0.5f;
  if (std::fabs(o.x) <= half.x && std::fabs(o.y) <= half.y && std::fabs(o.z) <= half.z) return std::nullopt;
  // Slab test: each axis gives the stretch of the ray between two opposite faces, tmin keeps the
  // latest entry and tmax the earliest exit. For a unit box at the origin and a ray from z = -5
  // along +z, the z axis gives 4.5 and 5.5, so the hit is at 4.5 with a normal towards -z.
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  int hitAxis = -1;
  float hitSign = 0;
  for (int i = 0; i < 3; ++i) {
    float oi = Axis(o, i), di = Axis(d, i), hi = std::fabs(Axis(half, i));
    // A ray parallel to these faces is either outside them for its whole length or not limited by
    // them; dividing by di is ruled out.
    if (di == 0) {
      if (std::fabs(oi) > hi) return std::nullopt;
      continue;
    }
    float t1 = (-hi - oi) / di, t2 = (hi - oi) / di;
    float near = std::min(t1, t2), far = std::max(t1, t2);
    if (near > tmin) {
      tmin = near;
      hitAxis = i;
      hitSign = di > 0 ? -1.0f : 1.0f;
    }
    tmax = std::min(tmax, far);
  }
  // No entry face was found, the three stretches do not overlap, or the box lies behind the
  // origin.
  if (hitAxis < 0 || tmin > tmax || tmin < 0) return std::nullopt;
  Vector3 n{hitAxis == 0 ? hitSign : 0, hitAxis == 1 ? hitSign : 0, hitAxis == 2 ? hitSign : 0};
  RaycastHit h;
  h.collider = const_cast<BoxCollider*>(this);
  h.distance = tmin;
  h.point = ray.GetPoint(tmin);
  // n has a single component, so the division changes its length, which Normalized undoes, and its
  // sign on a mirrored axis, which the local space had reversed.
  h.normal = (t.rotation() * Divide(n, scale)).Normalized();
  return h;
}

std::optional<RaycastHit> SphereCollider::Intersect(const Ray& ray) const {
  const Transform& t = transform();
  Vector3 scale = t.lossyScale();
  // The sphere stays round under uneven scale by taking the largest axis: radius 0.5 with scale
  // (1, 3, 2) becomes 1.5.
  float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  float r = radius * s;
  if (r <= 0) return std::nullopt;
  Vector3 c = t.position() + t.rotation() * Vector3::Scale(center, scale);
  Vector3 oc = ray.origin - c;
  float cc = Vector3::Dot(oc, oc) - r * r;
  if (cc <= 0) return std::nullopt;  // starts inside
  // Nearer root of t² + 2bt + cc = 0, which holds only for a unit direction. From 5 units away,
  // aimed at the centre of a sphere of radius 1: b = -5, cc = 24, disc = 1, dist = 4.
  float b = Vector3::Dot(oc, ray.direction);
  float disc = b * b - cc;
  if (disc < 0) return std::nullopt;
  float dist = -b - std::sqrt(disc);
  if (dist < 0) return std::nullopt;
  RaycastHit h;
  h.collider = const_cast<SphereCollider*>(this);
  h.distance = dist;
  h.point = ray.GetPoint(dist);
  h.normal = (h.point - c).Normalized();
  return h;
}

void BoxCollider::Bind(ClassBuilder<BoxCollider>& c) {
  // Collider declares no Bind, so each shape lists the inherited isTrigger itself.
  c.Base("Collider");
  c.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size).Field("isTrigger", &BoxCollider::isTrigger);
}
void SphereCollider::Bind(ClassBuilder<SphereCollider>& c) {
  c.Base("Collider");
  c.Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius)
      .Field("isTrigger", &SphereCollider::isTrigger);
}

namespace Physics {

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance) {
  std::vector<RaycastHit> hits;
  // Both Intersect methods rely on a unit direction for their distances, and maxDistance is
  // compared in the same units.
  Ray r{ray.origin, ray.direction.Normalized()};
  if (r.direction.Length() == 0) return hits;
  for (auto* c : Enabled())
    if (auto h = c->Intersect(r); h && h->distance <= maxDistance) hits.push_back(*h);
  // Stable, so colliders at equal distance stay in the order they were enabled and Raycast picks
  // the earliest.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) {
  auto hits = RaycastAll(ray, maxDistance);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

}  // namespace Physics

bool CharacterController::SimpleMove(Vector3 speed) {
  float dt = Runtime::Current().deltaTime();
  Transform& t = transform();
  // grounded_ is still the last call's result. After walking off an edge at dt = 0.1, the first
  // frame drops 0; the next reaches -0.981 and drops 0.0981.
  fallSpeed_ = grounded_ ? 0.0f : fallSpeed_ + Physics::gravity.y * dt;
  Vector3 pos = t.position() + Vector3{speed.x, 0, speed.z} * dt;
  float drop = -fallSpeed_ * dt;  // downwards this frame, >= 0 while falling
  // Ground: the first collider below the controller's bottom within this frame's fall.
  constexpr float kSkin = 0.02f;
  Vector3 bottom = pos + center - Vector3{0, height * 0.5f, 0};
  // Starts a skin above the bottom, since a ray starting inside the floor would miss it. The
  // length makes up for that and reaches one skin beyond the fall: a drop of 0.0981 looks 0.1181
  // below the bottom, so small steps down keep contact.
  auto ground = Physics::Raycast({bottom + Vector3{0, kSkin, 0}, {0, -1, 0}}, std::max(drop, 0.0f) + 2 * kSkin);
  if (ground) {
    // Puts the bottom exactly on the hit point, up or down, in place of the computed drop.
    pos.y += ground->point.y - bottom.y;
    grounded_ = true;
    fallSpeed_ = 0;
  } else {
    pos.y -= drop;
    grounded_ = false;
  }
  t.SetPosition(pos);
  velocity_ = {speed.x, grounded_ ? 0.0f : fallSpeed_, speed.z};
  return grounded_;
}

void CharacterController::Bind(ClassBuilder<CharacterController>& c) {
  c.Field("center", &CharacterController::center)
      .Field("radius", &CharacterController::radius)
      .Field("height", &CharacterController::height);
}

ENGINE_REGISTER_COMPONENT(BoxCollider, "BoxCollider")
ENGINE_REGISTER_COMPONENT(SphereCollider, "SphereCollider")
ENGINE_REGISTER_COMPONENT(CharacterController, "CharacterController")

}  // namespace engine
