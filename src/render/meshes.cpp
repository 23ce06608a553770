#include "render/meshes.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace relic {
namespace {

constexpr int kRoundSegments = 24;  // around the Y axis
constexpr int kSphereStacks = 14;   // pole to pole
constexpr int kCapStacks = 6;       // one capsule end, pole to rim

class Builder {
 public:
  explicit Builder(MeshData& mesh) : mesh_(mesh) {}

  uint32_t Vertex(glm::vec3 position, glm::vec3 normal) {
    mesh_.vertices.push_back({position, glm::normalize(normal)});
    return static_cast<uint32_t>(mesh_.vertices.size() - 1);
  }

  // Adds a triangle facing the way its vertex normals point; a degenerate one is dropped
  // (the collapsed quads at a sphere's poles).
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const MeshVertex& va = mesh_.vertices[a];
    const MeshVertex& vb = mesh_.vertices[b];
    const MeshVertex& vc = mesh_.vertices[c];
    const glm::vec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
    if (glm::dot(face, face) < 1e-14f) return;
    if (glm::dot(face, va.normal + vb.normal + vc.normal) < 0.0f) std::swap(b, c);
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
  }

  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }

  // A grid of rings around Y: ring r at height y(r) with radius radius(r) and normal
  // normal(r, angle). Consecutive rings are joined by quads.
  template <class Ring>
  void Rings(int rings, Ring ring) {
    const uint32_t first = static_cast<uint32_t>(mesh_.vertices.size());
    for (int r = 0; r < rings; ++r)
      for (int s = 0; s <= kRoundSegments; ++s) {
        const float angle = glm::two_pi<float>() * static_cast<float>(s) / kRoundSegments;
        glm::vec3 position;
        glm::vec3 normal;
        ring(r, angle, position, normal);
        Vertex(position, normal);
      }
    const uint32_t stride = kRoundSegments + 1;
    for (int r = 0; r + 1 < rings; ++r)
      for (uint32_t s = 0; s < kRoundSegments; ++s) {
        const uint32_t a = first + static_cast<uint32_t>(r) * stride + s;
        Quad(a, a + 1, a + stride + 1, a + stride);
      }
  }

  // A flat disc at height y facing up (+1) or down (-1).
  void Disc(float y, float facing) {
    const glm::vec3 normal(0.0f, facing, 0.0f);
    const uint32_t centre = Vertex({0.0f, y, 0.0f}, normal);
    const uint32_t first = static_cast<uint32_t>(mesh_.vertices.size());
    for (int s = 0; s <= kRoundSegments; ++s) {
      const float angle = glm::two_pi<float>() * static_cast<float>(s) / kRoundSegments;
      Vertex({0.5f * std::cos(angle), y, 0.5f * std::sin(angle)}, normal);
    }
    for (uint32_t s = 0; s < kRoundSegments; ++s) Triangle(centre, first + s, first + s + 1);
  }

 private:
  MeshData& mesh_;
};

glm::vec3 Around(float angle) { return {std::cos(angle), 0.0f, std::sin(angle)}; }

void BuildBox(Builder& b) {
  // Each face: its normal and two edge directions u, v with u x v = normal.
  const glm::vec3 axes[6][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const auto& face : axes) {
    const glm::vec3 n = face[0];
    const glm::vec3 u = face[1] * 0.5f;
    const glm::vec3 v = face[2] * 0.5f;
    const glm::vec3 c = n * 0.5f;
    b.Quad(b.Vertex(c - u - v, n), b.Vertex(c + u - v, n), b.Vertex(c + u + v, n), b.Vertex(c - u + v, n));
  }
}

void BuildSphere(Builder& b) {
  b.Rings(kSphereStacks + 1, [](int r, float angle, glm::vec3& p, glm::vec3& n) {
    const float polar = glm::pi<float>() * static_cast<float>(r) / kSphereStacks;
    n = Around(angle) * std::sin(polar) + glm::vec3(0.0f, std::cos(polar), 0.0f);
    p = n * 0.5f;
  });
}

void BuildCylinder(Builder& b) {
  b.Rings(2, [](int r, float angle, glm::vec3& p, glm::vec3& n) {
    n = Around(angle);
    p = n * 0.5f + glm::vec3(0.0f, r == 0 ? -0.5f : 0.5f, 0.0f);
  });
  b.Disc(0.5f, 1.0f);
  b.Disc(-0.5f, -1.0f);
}

void BuildCone(Builder& b) {
  // The side's normal leans up by the slope: radius 0.5 over height 1.
  b.Rings(2, [](int r, float angle, glm::vec3& p, glm::vec3& n) {
    n = Around(angle) + glm::vec3(0.0f, 0.5f, 0.0f);
    p = r == 0 ? Around(angle) * 0.5f + glm::vec3(0.0f, -0.5f, 0.0f) : glm::vec3(0.0f, 0.5f, 0.0f);
  });
  b.Disc(-0.5f, -1.0f);
}

void BuildCapsule(Builder& b) {
  // Rings from the top pole to the bottom pole: a top end, the straight side, a bottom end.
  // An end is a half ellipsoid of radius 0.5 across and 0.25 tall, centred at y = +-0.25.
  const int rings = 2 * (kCapStacks + 1);
  b.Rings(rings, [](int r, float angle, glm::vec3& p, glm::vec3& n) {
    const bool top = r <= kCapStacks;
    const int step = top ? r : r - (kCapStacks + 1);
    const float polar = glm::half_pi<float>() * static_cast<float>(top ? step : kCapStacks - step) / kCapStacks;
    const float across = std::sin(polar);
    const float up = std::cos(polar) * (top ? 1.0f : -1.0f);
    p = Around(angle) * (0.5f * across) + glm::vec3(0.0f, (top ? 0.25f : -0.25f) + 0.25f * up, 0.0f);
    // The gradient of (x / 0.5)^2 + (y / 0.25)^2 + (z / 0.5)^2.
    n = Around(angle) * (across / 0.5f) + glm::vec3(0.0f, up / 0.25f, 0.0f);
  });
}

void BuildPlane(Builder& b) {
  const glm::vec3 n(0.0f, 1.0f, 0.0f);
  b.Quad(b.Vertex({-0.5f, 0.0f, -0.5f}, n), b.Vertex({-0.5f, 0.0f, 0.5f}, n), b.Vertex({0.5f, 0.0f, 0.5f}, n),
         b.Vertex({0.5f, 0.0f, -0.5f}, n));
}

}  // namespace

MeshData BuildMesh(ShapeKind kind) {
  MeshData mesh;
  Builder b(mesh);
  switch (kind) {
    case ShapeKind::Box: BuildBox(b); break;
    case ShapeKind::Sphere: BuildSphere(b); break;
    case ShapeKind::Cylinder: BuildCylinder(b); break;
    case ShapeKind::Capsule: BuildCapsule(b); break;
    case ShapeKind::Cone: BuildCone(b); break;
    case ShapeKind::Plane: BuildPlane(b); break;
  }
  return mesh;
}

}  // namespace relic
