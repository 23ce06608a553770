// The unit meshes of the shape kinds, built on the CPU once.
//
// Each mesh fills the box from -0.5 to 0.5 on every axis (the plane: y = 0), as
// platform/visual.h describes, with outward normals and triangles wound counter-clockwise
// when seen from outside in a right-handed frame ((b - a) x (c - a) points out). The
// capsule's ends are half ellipsoids a quarter of its height tall, so a capsule twice as
// tall as it is wide has round ends; its normals are those of the unit mesh, and the
// renderer's normal matrix carries them through any scale.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/visual.h"

namespace relic {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle
  size_t TriangleCount() const { return indices.size() / 3; }
};

// Number of shape kinds, for tables indexed by kind.
inline constexpr int kShapeKindCount = 6;

// The unit mesh of a shape kind.
MeshData BuildMesh(ShapeKind kind);

}  // namespace relic
