#pragma once
// Colliders, the physics raycast and the character controller. A ray that starts inside a
// collider does not hit that collider (the spheres around the camera do not block its rays).
// Triggers are hit too, as by default in engines.
#include <limits>
#include <optional>
#include <vector>

#include "platform/device/camera.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace engine {

class Collider;

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Transform& transform() const;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  // Where the ray enters this collider, if it does (a ray starting inside never does).
  virtual std::optional<RaycastHit> Intersect(const Ray& ray) const = 0;

  void OnEnable() override;
  void OnDisable() override;
  // Colliders active and enabled now, in the order they were enabled.
  static const std::vector<Collider*>& enabledColliders();
};

class BoxCollider : public Collider {
 public:
  Vector3 center{};
  Vector3 size{1, 1, 1};
  std::optional<RaycastHit> Intersect(const Ray& ray) const override;
  static void Bind(ClassBuilder<BoxCollider>& c);
};

class SphereCollider : public Collider {
 public:
  Vector3 center{};
  float radius = 0.5f;
  std::optional<RaycastHit> Intersect(const Ray& ray) const override;
  static void Bind(ClassBuilder<SphereCollider>& c);
};

namespace Physics {
inline Vector3 gravity{0, -9.81f, 0};
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The nearest hit within maxDistance.
std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity);
// Every hit within maxDistance, nearest first.
std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity);
}  // namespace Physics

// Moves its object as a walking body: SimpleMove takes a horizontal speed (units per second,
// vertical part ignored) and adds gravity, landing on the first collider below. It does not slide
// along walls. It is not itself a target of raycasts.
class CharacterController : public Component {
 public:
  Vector3 center{};
  float radius = 0.5f;
  float height = 2;

  // Returns whether it stands on ground after the move.
  bool SimpleMove(Vector3 speed);
  bool isGrounded() const { return grounded_; }
  Vector3 velocity() const { return velocity_; }

  static void Bind(ClassBuilder<CharacterController>& c);

 private:
  bool grounded_ = false;
  float fallSpeed_ = 0;
  Vector3 velocity_{};
};

}  // namespace engine
