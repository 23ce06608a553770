/*
 * Holds the shape of the built-in person as data: a table of solid pieces per part, plus the rest
 * place and parent of each part. A caller turns a clip's part name into a FigurePart, chains the
 * rest places through the parents, and gets the pieces through ForEachFigurePiece, which reads the
 * table by way of Pieces, PieceMatrix and PaintColor. Both the pieces and the joints are
 * multiplied by kFigureScale, so the two must keep using the same factor or the parts would drift
 * off their joints.
 */
#include "render/figure.h"

#include <array>
#include <glm/gtc/matrix_transform.hpp>

namespace relic {
namespace {

// The table below is written for a figure about 1.9 units tall; this brings it to 1.7.
constexpr float kFigureScale = 0.9f;

using figure_detail::Paint;
using figure_detail::PieceLayout;
using K = ShapeKind;
using P = FigurePart;

// Offsets and sizes in the part's space before kFigureScale. The +X side is armL's and
// legL's (see platform/visual.h).
constexpr std::array<PieceLayout, 20> kPieces{{
    {P::Body, K::Capsule, {0.0f, 0.33f, 0.0f}, {0.48f, 0.74f, 0.32f}, Paint::Shirt},
    {P::Body, K::Cylinder, {0.0f, 0.03f, 0.0f}, {0.44f, 0.18f, 0.3f}, Paint::Trousers},
    {P::Head, K::Sphere, {0.0f, 0.2f, 0.0f}, {0.4f, 0.4f, 0.38f}, Paint::Skin},
    {P::Head, K::Sphere, {0.0f, 0.3f, -0.03f}, {0.42f, 0.28f, 0.4f}, Paint::Hair},
    {P::Head, K::Sphere, {0.08f, 0.21f, 0.17f}, {0.06f, 0.075f, 0.04f}, Paint::Eye},
    {P::Head, K::Sphere, {-0.08f, 0.21f, 0.17f}, {0.06f, 0.075f, 0.04f}, Paint::Eye},
    {P::ArmL, K::Capsule, {0.0f, -0.12f, 0.0f}, {0.16f, 0.32f, 0.16f}, Paint::Shirt},
    {P::ArmL, K::Capsule, {0.0f, -0.38f, 0.0f}, {0.13f, 0.34f, 0.13f}, Paint::Skin},
    {P::ArmL, K::Sphere, {0.0f, -0.55f, 0.0f}, {0.14f, 0.14f, 0.14f}, Paint::Skin},
    {P::ArmR, K::Capsule, {0.0f, -0.12f, 0.0f}, {0.16f, 0.32f, 0.16f}, Paint::Shirt},
    {P::ArmR, K::Capsule, {0.0f, -0.38f, 0.0f}, {0.13f, 0.34f, 0.13f}, Paint::Skin},
    {P::ArmR, K::Sphere, {0.0f, -0.55f, 0.0f}, {0.14f, 0.14f, 0.14f}, Paint::Skin},
    {P::LegL, K::Capsule, {0.0f, -0.37f, 0.0f}, {0.19f, 0.76f, 0.2f}, Paint::Trousers},
    {P::LegL, K::Box, {0.0f, -0.76f, 0.04f}, {0.18f, 0.09f, 0.28f}, Paint::Shoe},
    {P::LegR, K::Capsule, {0.0f, -0.37f, 0.0f}, {0.19f, 0.76f, 0.2f}, Paint::Trousers},
    {P::LegR, K::Box, {0.0f, -0.76f, 0.04f}, {0.18f, 0.09f, 0.28f}, Paint::Shoe},
    {P::Tool, K::Cylinder, {0.0f, -0.8f, 0.0f}, {0.05f, 0.9f, 0.05f}, Paint::Tool},
    {P::Tool, K::Box, {0.0f, -1.28f, 0.0f}, {0.22f, 0.28f, 0.03f}, Paint::Metal},
    {P::Tool, K::Box, {0.0f, -0.36f, 0.0f}, {0.14f, 0.04f, 0.04f}, Paint::Tool},
    {P::Body, K::Cylinder, {0.0f, 0.12f, 0.0f}, {0.5f, 0.06f, 0.34f}, Paint::Shoe},
}};

}  // namespace

namespace figure_detail {

// The table is a constant with static storage, so the pointer stays valid for the whole run.
// Readers pick rows by their part, so a row's position affects only the order of emission.
const PieceLayout* Pieces(int& count) {
  count = static_cast<int>(kPieces.size());
  return kPieces.data();
}

glm::mat4 PieceMatrix(const PieceLayout& layout) {
  // The mesh is sized about its own centre first and then moved, so the offset is not stretched by
  // the size. The head's first sphere ends up 0.18 above the neck and 0.36 wide for a mesh one
  // unit across.
  return glm::scale(glm::translate(glm::mat4(1.0f), layout.offset * kFigureScale), layout.size * kFigureScale);
}

Color PaintColor(Paint paint, const Figure& figure) {
  switch (paint) {
    case Paint::Skin: return figure.skinColor;
    case Paint::Shirt: return figure.shirtColor;
    case Paint::Trousers: return figure.trousersColor;
    case Paint::Shoe: return figure.shoeColor;
    case Paint::Hair: return figure.hairColor;
    case Paint::Tool: return figure.toolColor;
    // Metal and eyes have fixed colours; the Figure component has no say in them.
    case Paint::Metal: return {0.72f, 0.74f, 0.78f, 1.0f};
    case Paint::Eye: return {0.1f, 0.08f, 0.08f, 1.0f};
  }
  // Reached only by a value outside the enum.
  return figure.shirtColor;
}

}  // namespace figure_detail

bool FigurePartFromName(std::string_view name, FigurePart& out) {
  // The order must match FigurePart, because the index is cast straight to it: "armR" is at 3,
  // which is ArmR. Matching is case-sensitive, and `out` is left untouched when nothing matches.
  constexpr std::array<std::string_view, 7> names{"body", "head", "armL", "armR", "legL", "legR", "tool"};
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) {
      out = static_cast<FigurePart>(i);
      return true;
    }
  return false;
}

FigurePart FigurePartParent(FigurePart part) {
  switch (part) {
    case P::Head:
    case P::ArmL:
    case P::ArmR:
    case P::Tool: return P::Body;
    // The body and both legs land here, so a leaning body does not carry the legs along.
    default: return P::Count;
  }
}

glm::vec3 FigurePartRest(FigurePart part) {
  glm::vec3 rest(0.0f);
  switch (part) {
    case P::Body: rest = {0.0f, 0.8f, 0.0f}; break;
    case P::Head: rest = {0.0f, 0.72f, 0.0f}; break;
    case P::ArmL: rest = {0.31f, 0.6f, 0.0f}; break;
    case P::ArmR: rest = {-0.31f, 0.6f, 0.0f}; break;
    case P::LegL: rest = {0.12f, 0.8f, 0.0f}; break;
    case P::LegR: rest = {-0.12f, 0.8f, 0.0f}; break;
    case P::Tool: rest = {0.0f, 0.6f, 0.18f}; break;
    case P::Count: break;
  }
  // Scaled once per joint, in the parent's space: the hips rest at 0.72 and the neck 0.648 above
  // them, so at 1.368 from the origin. Count gives zero.
  return rest * kFigureScale;
}

}  // namespace relic
