// The built-in figure: the person drawn for an animated object whose parts are not
// objects of their own (platform/visual.h tells the rules).
//
// The figure is made of the standard parts the animation clips key: body, head, armL,
// armR, legL, legR and tool. Each part turns about its joint (hips, neck, shoulders), at
// a rest place in its parent part's space: the legs and the body hang from the figure's
// origin, the head, the arms and the tool from the body, so a body that leans carries the
// head and arms with it. A part is a few solid pieces (a capsule for the torso, a sphere
// for the head with a cap of hair and two eyes, sleeves, hands, trousers, shoes, a spade),
// coloured from the object's Figure component.
#pragma once

#include <glm/glm.hpp>
#include <string_view>

#include "platform/visual.h"

namespace relic {

enum class FigurePart { Body, Head, ArmL, ArmR, LegL, LegR, Tool, Count };

// The part of a clip's part name ("armL"); false for names that are not standard parts.
bool FigurePartFromName(std::string_view name, FigurePart& out);
// The part a part hangs from; Count for those that hang from the figure's origin.
FigurePart FigurePartParent(FigurePart part);
// Where a part's joint rests in its parent's space.
glm::vec3 FigurePartRest(FigurePart part);

// One solid piece of the built-in figure, in its part's space.
struct FigurePiece {
  ShapeKind kind;
  glm::mat4 meshToPart;  // the unit mesh to the part's space
  Color color;
};

// Calls `emit` with every piece of a part, coloured from `figure`.
template <class Emit>
void ForEachFigurePiece(FigurePart part, const Figure& figure, Emit&& emit);

// --- implementation ---------------------------------------------------------------------

namespace figure_detail {
enum class Paint { Skin, Shirt, Trousers, Shoe, Hair, Tool, Metal, Eye };
struct PieceLayout {
  FigurePart part;
  ShapeKind kind;
  glm::vec3 offset;
  glm::vec3 size;
  Paint paint;
};
// Every piece of every part, grouped by part.
const PieceLayout* Pieces(int& count);
// The unit mesh of a piece to its part's space.
glm::mat4 PieceMatrix(const PieceLayout& layout);
Color PaintColor(Paint paint, const Figure& figure);
}  // namespace figure_detail

template <class Emit>
void ForEachFigurePiece(FigurePart part, const Figure& figure, Emit&& emit) {
  int count = 0;
  const figure_detail::PieceLayout* pieces = figure_detail::Pieces(count);
  for (int i = 0; i < count; ++i)
    if (pieces[i].part == part)
      emit(FigurePiece{pieces[i].kind, figure_detail::PieceMatrix(pieces[i]),
                       figure_detail::PaintColor(pieces[i].paint, figure)});
}

}  // namespace relic
