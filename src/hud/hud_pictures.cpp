/*
 * Builds the shape lists of the HUD pictures once and serves them by name. Small helpers fill in
 * single shapes, the library struct groups these into one array per picture, and a table pairs
 * each name with a view of its array. Both public functions read that table from one shared
 * constant library, built on the first call. What they return points into the library and owns
 * nothing. Shapes are painted in array order, so a later shape covers an earlier one.
 */
#include "hud/hud_pictures.h"

#include <array>

namespace relic {

namespace {

const Color kFaceYellow{1.0f, 0.82f, 0.25f, 1.0f};
const Color kFaceOrange{1.0f, 0.62f, 0.2f, 1.0f};
const Color kFaceRed{0.93f, 0.36f, 0.27f, 1.0f};
const Color kRim{0.8f, 0.45f, 0.1f, 1.0f};
const Color kFeature{0.29f, 0.17f, 0.06f, 1.0f};
const Color kTear{0.35f, 0.7f, 1.0f, 1.0f};
const Color kWhite{1.0f};
const Color kTrack{0.2f, 0.2f, 0.2f, 0.45f};
const Color kNeedle{0.15f, 0.15f, 0.18f, 1.0f};
const Color kDone{0.3f, 0.78f, 0.35f, 1.0f};

const glm::vec2 kCentre{0.5f, 0.5f};

PictureShape Disc(glm::vec2 centre, float radius, Color color) {
  PictureShape s;
  s.kind = PictureShapeKind::Disc;
  s.color = color;
  s.a = centre;
  s.radius = radius;
  return s;
}

PictureShape Arc(glm::vec2 centre, float radius, float thickness, float startDegrees,
                 float endDegrees, Color color) {
  PictureShape s;
  s.kind = PictureShapeKind::Ring;
  s.color = color;
  s.a = centre;
  s.radius = radius;
  s.thickness = thickness;
  s.startDegrees = startDegrees;
  s.endDegrees = endDegrees;
  return s;
}

PictureShape Stroke(glm::vec2 from, glm::vec2 to, float thickness, Color color) {
  PictureShape s;
  s.kind = PictureShapeKind::Stroke;
  s.color = color;
  s.a = from;
  s.b = to;
  s.thickness = thickness;
  return s;
}

PictureShape Triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, Color color) {
  PictureShape s;
  s.kind = PictureShapeKind::Triangle;
  s.color = color;
  s.a = a;
  s.b = b;
  s.c = c;
  return s;
}

// A face of one colour with its rim; the features follow.
PictureShape Face(Color color) { return Disc(kCentre, 0.48f, color); }
// Shares the face's outer radius of 0.48 and covers its outermost 0.04, so it must follow the face
// in the list or the face would paint over it.
PictureShape FaceRim() { return Arc(kCentre, 0.48f, 0.04f, 0.0f, 360.0f, kRim); }
PictureShape LeftEye() { return Disc({0.35f, 0.62f}, 0.06f, kFeature); }
PictureShape RightEye() { return Disc({0.65f, 0.62f}, 0.06f, kFeature); }

struct Library {
  // Smiles are arcs of the lower half of a circle (180..360 degrees), frowns arcs of the
  // upper half of a circle centred below the mouth.
  std::array<PictureShape, 5> smileyDefault{Face(kFaceYellow), FaceRim(), LeftEye(), RightEye(),
                                            Arc({0.5f, 0.45f}, 0.2f, 0.05f, 210.0f, 330.0f, kFeature)};
  // The eyes are arcs from 20 to 160 degrees, the upper part of a circle, which makes them arch
  // upwards.
  std::array<PictureShape, 5> smileyHappy{
      Face(kFaceYellow), FaceRim(), Arc({0.35f, 0.6f}, 0.08f, 0.035f, 20.0f, 160.0f, kFeature),
      Arc({0.65f, 0.6f}, 0.08f, 0.035f, 20.0f, 160.0f, kFeature),
      Arc({0.5f, 0.48f}, 0.27f, 0.1f, 190.0f, 350.0f, kFeature)};
  std::array<PictureShape, 5> smileyGood{Face(kFaceYellow), FaceRim(), LeftEye(), RightEye(),
                                         Arc({0.5f, 0.47f}, 0.24f, 0.055f, 200.0f, 340.0f, kFeature)};
  std::array<PictureShape, 5> smileyStart{Face(kFaceYellow), FaceRim(), LeftEye(), RightEye(),
                                          Stroke({0.33f, 0.3f}, {0.67f, 0.3f}, 0.05f, kFeature)};
  // The mouth's circle is centred at y 0.1 with radius 0.24, so its outer edge peaks at 0.34 and
  // drops to about 0.31 at the ends, which turns the corners down.
  std::array<PictureShape, 5> smileyBead{Face(kFaceOrange), FaceRim(), LeftEye(), RightEye(),
                                         Arc({0.5f, 0.1f}, 0.24f, 0.05f, 60.0f, 120.0f, kFeature)};
  std::array<PictureShape, 6> smileyLosing{Face(kFaceRed), FaceRim(), LeftEye(), RightEye(),
                                           Arc({0.5f, 0.08f}, 0.26f, 0.06f, 40.0f, 140.0f, kFeature),
                                           Disc({0.3f, 0.48f}, 0.045f, kTear)};
  std::array<PictureShape, 1> gaugeBack{Arc(kCentre, 0.5f, 0.14f, 0.0f, 360.0f, kTrack)};
  // Has the same geometry as the track behind it, so a full fill covers the track exactly; change
  // the two together.
  std::array<PictureShape, 1> gaugeRing{Arc(kCentre, 0.5f, 0.14f, 0.0f, 360.0f, kWhite)};
  // The hub comes second to cover the flat base of the needle. The tip lies 0.45 from the centre,
  // within the ring's band of 0.36 to 0.5.
  std::array<PictureShape, 2> gaugeArrow{
      Triangle({0.46f, 0.5f}, {0.54f, 0.5f}, {0.5f, 0.95f}, kNeedle), Disc(kCentre, 0.07f, kNeedle)};
  // The band runs the full width of the square, so a horizontal fill of 0.25 shows exactly a
  // quarter of the image's width.
  std::array<PictureShape, 1> barBack{Stroke({0.0f, 0.5f}, {1.0f, 0.5f}, 0.6f, kTrack)};
  std::array<PictureShape, 1> barFill{Stroke({0.0f, 0.5f}, {1.0f, 0.5f}, 0.6f, kWhite)};
  std::array<PictureShape, 2> barKnob{Disc(kCentre, 0.48f, kWhite),
                                      Arc(kCentre, 0.48f, 0.08f, 0.0f, 360.0f, kNeedle)};
  std::array<PictureShape, 1> stageBack{Disc(kCentre, 0.45f, kTrack)};
  // The two strokes of the tick meet at (0.44, 0.36); move that point in both or the tick breaks
  // apart.
  std::array<PictureShape, 3> stageMark{Disc(kCentre, 0.45f, kDone),
                                        Stroke({0.28f, 0.52f}, {0.44f, 0.36f}, 0.08f, kWhite),
                                        Stroke({0.44f, 0.36f}, {0.74f, 0.66f}, 0.08f, kWhite)};

  // Each entry views an array above, so the arrays must stay members of the same object; a copied
  // library would still view the arrays of its source. The size must match the number of entries:
  // a missing one would leave an entry with an empty name and no shapes.
  std::array<HudPicture, 14> pictures{{
      {"smiley_default", smileyDefault},
      {"smiley_happy", smileyHappy},
      {"smiley_good", smileyGood},
      {"smiley_start", smileyStart},
      {"smiley_bead", smileyBead},
      {"smiley_losing", smileyLosing},
      {"gauge_back", gaugeBack},
      {"gauge_ring", gaugeRing},
      {"gauge_arrow", gaugeArrow},
      {"bar_back", barBack},
      {"bar_fill", barFill},
      {"bar_knob", barKnob},
      {"stage_back", stageBack},
      {"stage_mark", stageMark},
  }};
};

// The library is a local static and is never copied, which keeps the views and the pointers handed
// out valid between calls.
const Library& Pictures() {
  static const Library library;
  return library;
}

}  // namespace

std::span<const HudPicture> HudPictures() { return Pictures().pictures; }

// Compares names exactly, including case, and returns the first match.
const HudPicture* FindHudPicture(std::string_view name) {
  for (const HudPicture& picture : Pictures().pictures)
    if (picture.name == name) return &picture;
  return nullptr;
}

}  // namespace relic
