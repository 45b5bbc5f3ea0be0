/*
 * Checks the geometry behind camera rays, physics hits, head pose and character movement against
 * values worked out by hand. The fixture puts one camera at (0, 1, 0) looking along +z on a 1000 x
 * 500 screen, and Put() adds colliders or bodies around it. Most rays come from that camera and go
 * to Physics, so the near plane at 0.1 is part of the expected distances. Pose and movement tests
 * also depend on rt.Step(), since their state advances frame by frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device.h"

using namespace engine;

namespace {

// The tolerance holds for each axis by itself, not for the distance between the two points.
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class RaysTest : public ::testing::Test {
 protected:
  RaysTest() {
    device.screen().SetSize(1000, 500);
    camObj.transform().localPosition = {0, 1, 0};
    cam.nearClipPlane = 0.1f;
  }
  // The order of these members matters: the scene comes from rt, the camera object from the scene
  // and the camera from its object.
  Runtime rt;
  HeadlessDevice& device = InstallHeadlessDevice();
  Scene& scene = rt.CreateScene("S");
  GameObject& camObj = scene.CreateRoot("Camera");
  Camera& cam = camObj.AddComponent<Camera>();

  // Makes a root object with one component of type C at pos. The reference stays owned by the
  // scene, so tests hold it without freeing it.
  template <class C>
  C& Put(std::string name, Vector3 pos) {
    auto& o = scene.CreateRoot(std::move(name));
    o.transform().localPosition = pos;
    return o.AddComponent<C>();
  }
};

TEST_F(RaysTest, ViewportPointsMapToTheFieldOfView) {
  Ray centre = cam.ViewportPointToRay({0.5f, 0.5f, 0});
  ExpectNear(centre.direction, {0, 0, 1});
  ExpectNear(centre.origin, {0, 1, 0.1f});
  // The top edge is half the vertical field of view up; the right edge follows the aspect.
  Ray top = cam.ViewportPointToRay({0.5f, 1, 0});
  // Half the vertical field of view is 30 degrees, so the camera's default is 60.
  EXPECT_NEAR(std::atan2(top.direction.y, top.direction.z) * 180 / 3.14159265f, 30, 1e-3);
  Ray right = cam.ViewportPointToRay({1, 0.5f, 0});
  // The aspect is 1000 / 500 = 2, so the right edge has a slope of 2 * tan(30) = 1.155, not the
  // tangent of a doubled angle.
  EXPECT_NEAR(right.direction.x / right.direction.z, 2 * std::tan(30 * 3.14159265f / 180), 1e-4);
  // Screen pixels from the bottom left are the same rays.
  Ray px = cam.ScreenPointToRay({1000, 250, 0});
  ExpectNear(px.direction, right.direction);
  // A turned camera turns its rays.
  camObj.transform().SetLocalEulerAngles({0, 90, 0});
  ExpectNear(cam.ViewportPointToRay({0.5f, 0.5f, 0}).direction, {1, 0, 0});
  // The point is 5 units along +x, straight ahead of the turned camera. The z that comes back is
  // the depth from the camera itself, 5, and not from the near plane, which would give 4.9.
  Vector3 vp = cam.WorldToViewportPoint({5, 1, 0});
  ExpectNear(vp, {0.5f, 0.5f, 5});
}

TEST_F(RaysTest, TheMainCameraIsTheMarkedOneElseTheFirstActive) {
  EXPECT_EQ(Camera::main(), &cam);
  auto& vr = Put<Camera>("VR", {});
  EXPECT_EQ(Camera::main(), &cam);
  vr.isMain = true;
  EXPECT_EQ(Camera::main(), &vr);
  // A mark counts only while its object is active, so the choice falls back to the unmarked
  // camera.
  vr.gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(), &cam);
  camObj.SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RaysTest, RaycastFindsTheNearestColliderAndAllInOrder) {
  // The far box is created before the near sphere, so the order of the hits below must come from
  // distance and not from creation.
  auto& far = Put<BoxCollider>("Far", {0, 1, 10});
  auto& near = Put<SphereCollider>("Near", {0, 1, 5});
  Put<BoxCollider>("Aside", {4, 1, 5});
  Ray r = cam.ViewportPointToRay({0.5f, 0.5f, 0});
  auto hit = Physics::Raycast(r);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &near);
  // Centre at 5, less the radius 0.5, less the 0.1 at which the ray starts: 4.4. That is also why
  // a limit of 4.0 finds nothing below.
  EXPECT_NEAR(hit->distance, 5 - 0.5f - 0.1f, 1e-4);
  ExpectNear(hit->point, {0, 1, 4.5f});
  ExpectNear(hit->normal, {0, 0, -1});
  auto all = Physics::RaycastAll(r);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider, &near);
  EXPECT_EQ(all[1].collider, &far);
  EXPECT_EQ(&all[1].transform(), &far.transform());
  EXPECT_FALSE(Physics::Raycast(r, 4.0f));  // beyond the limit
  near.SetEnabled(false);
  EXPECT_EQ(Physics::Raycast(r)->collider, &far);
  far.gameObject().SetActive(false);
  EXPECT_FALSE(Physics::Raycast(r));
}

TEST_F(RaysTest, ARayFromInsideAColliderDoesNotHitIt) {
  // The black sphere around the camera must not block the camera's rays.
  auto& around = Put<SphereCollider>("BlackSphere", {0, 1, 0});
  // The default radius of 0.5 scaled by 20 is 10, and the room reaches 25 each way, so the ray
  // starts inside both. Their far sides must not count as hits either, or RaycastAll-style
  // ordering would still be right but the trigger at z = 3 might not be the sole answer.
  around.gameObject().transform().localScale = {20, 20, 20};
  auto& box = Put<BoxCollider>("Room", {0, 1, 0});
  box.size = {50, 50, 50};
  auto& target = Put<BoxCollider>("Trigger", {0, 1, 3});
  target.isTrigger = true;  // triggers are hit too
  auto hit = Physics::Raycast(cam.ViewportPointToRay({0.5f, 0.5f, 0}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &target);
}

TEST_F(RaysTest, TurnedAndScaledBoxesAndOffsetSpheres) {
  auto& box = Put<BoxCollider>("Box", {0, 1, 10});
  box.transform().SetLocalEulerAngles({0, 45, 0});
  box.transform().localScale = {2, 2, 2};
  // Built by hand from the camera's position, so no near plane offset is taken off the distances
  // here.
  Ray r{{0, 1, 0}, {0, 0, 1}};
  auto hit = Physics::Raycast(r);
  ASSERT_TRUE(hit);
  // A unit box scaled by 2 and turned 45 degrees: its corner faces the ray at sqrt(2) from the centre.
  EXPECT_NEAR(hit->distance, 10 - std::sqrt(2.0f), 1e-3);

  auto& ball = Put<SphereCollider>("Ball", {0, 1, 4});
  ball.center = {0, 0, -1};
  ball.radius = 0.25f;
  // The offset moves the ball's centre from z = 4 to 3, and the radius of 0.25 puts its front at
  // 2.75, ahead of the box at about 8.59.
  EXPECT_NEAR(Physics::Raycast(r)->distance, 2.75f, 1e-4);
  EXPECT_FALSE(Physics::Raycast({{0, 5, 0}, {0, 0, 1}}));
}

TEST_F(RaysTest, TheHeadPoseTurnsTheMainCameraNowAndEveryFrame) {
  camObj.transform().localRotation = {};
  device.SetHeadPose(90, 0, 0);  // yaw right
  ExpectNear(camObj.transform().forward(), {1, 0, 0});
  camObj.transform().localRotation = {};  // something else turned it back
  rt.Step();
  ExpectNear(camObj.transform().forward(), {1, 0, 0});
  // Positive pitch turns the view down: the forward y is -sin(30) = -0.5. No Step is needed, since
  // SetHeadPose acts at once.
  device.SetHeadPose(0, 30, 0);  // pitch: looks down
  Vector3 f = camObj.transform().forward();
  EXPECT_NEAR(f.y, -0.5f, 1e-4);
  device.SetHeadPose(0, 0, 91);
  EXPECT_NEAR(camObj.transform().localEulerAngles().z, 91, 1e-2);
}

TEST_F(RaysTest, TheCharacterControllerWalksFallsAndLands) {
  auto& floor = Put<BoxCollider>("Floor", {0, -0.5f, 0});
  // One unit thick and centred at -0.5, so its top is at y = 0 and a body of height 2 rests with
  // its centre at y = 1.
  floor.size = {100, 1, 100};
  auto& body = Put<CharacterController>("Player", {0, 3, 0});
  body.height = 2;  // its bottom is at y = 2, two units above the floor
  // Sixty frames, 2 s, bound the fall, so a body that never lands fails the assertion below
  // instead of looping forever.
  for (int i = 0; i < 60 && !body.isGrounded(); ++i) {
    rt.Step();
    body.SimpleMove({0, 0, 0});
  }
  ASSERT_TRUE(body.isGrounded());
  EXPECT_NEAR(body.transform().position().y, 1, 1e-3);
  rt.Step();
  body.SimpleMove({3, 7, 0});  // the vertical part is ignored
  // 3 units a second for one frame of 1/30 s is 0.1.
  EXPECT_NEAR(body.transform().position().x, 0.1f, 1e-4);
  EXPECT_NEAR(body.transform().position().y, 1, 1e-3);
  EXPECT_EQ(body.velocity(), (Vector3{3, 0, 0}));
  // With the floor inactive there is nothing to stand on; the two further moves give gravity time
  // to show in the height.
  floor.gameObject().SetActive(false);
  rt.Step();
  body.SimpleMove({});
  rt.Step();
  body.SimpleMove({});
  EXPECT_FALSE(body.isGrounded());
  EXPECT_LT(body.transform().position().y, 1);
}

}  // namespace
