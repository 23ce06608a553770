// The unit meshes: each fills its unit box, faces outwards, and closes around the volume
// of the solid it stands for.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "render/meshes.h"

namespace relic::testing {
namespace {

TEST(MeshesTest, EveryKindFillsItsBoxFacesOutwardsAndEnclosesItsVolume) {
  const float pi = glm::pi<float>();
  struct Case {
    ShapeKind kind;
    glm::vec3 min, max;
    float volume;  // of the ideal solid; 0 for the open plane
  } cases[] = {
      {ShapeKind::Box, glm::vec3(-0.5f), glm::vec3(0.5f), 1.0f},
      {ShapeKind::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f), pi / 6.0f},
      {ShapeKind::Cylinder, glm::vec3(-0.5f), glm::vec3(0.5f), pi / 4.0f},
      // A straight part of half the height and two half ellipsoids a quarter tall.
      {ShapeKind::Capsule, glm::vec3(-0.5f), glm::vec3(0.5f), pi * 0.25f * 0.5f + 4.0f / 3.0f * pi * 0.5f * 0.5f * 0.25f},
      {ShapeKind::Cone, glm::vec3(-0.5f), glm::vec3(0.5f), pi / 12.0f},
      {ShapeKind::Plane, {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumName(c.kind)));
    const MeshData mesh = BuildMesh(c.kind);
    ASSERT_FALSE(mesh.indices.empty());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const MeshVertex& v : mesh.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f) << "axis " << axis;
      EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f) << "axis " << axis;
    }
    float volume = 0.0f;
    int inward = 0;
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
      const glm::vec3 a = mesh.vertices[mesh.indices[i]].position;
      const glm::vec3 b = mesh.vertices[mesh.indices[i + 1]].position;
      const glm::vec3 d = mesh.vertices[mesh.indices[i + 2]].position;
      const glm::vec3 face = glm::cross(b - a, d - a);
      EXPECT_GT(glm::length(face), 0.0f) << "a degenerate triangle";
      // Every solid here is convex around its centre, and the plane faces up.
      const glm::vec3 out = c.volume > 0.0f ? (a + b + d) / 3.0f : glm::vec3(0, 1, 0);
      if (glm::dot(face, out) <= 0.0f) ++inward;
      volume += glm::dot(a, glm::cross(b, d)) / 6.0f;
    }
    EXPECT_EQ(inward, 0) << "triangles facing inwards";
    if (c.volume > 0.0f) {
      EXPECT_NEAR(volume, c.volume, 0.03f * c.volume) << "a hole or a missing face";
    }
  }
}

}  // namespace
}  // namespace relic::testing
