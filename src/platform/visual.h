// What the renderer draws for a scene object: solid shapes, the sun, and the look of
// animated figures.
//
// `Shape` gives its object a simple solid in a colour: a box, sphere, cylinder, capsule,
// cone or plane. Every kind fills the box of `size` (object units, default 1 x 1 x 1)
// centred on `offset` in the object's own space, so the object's Transform places, turns
// and scales it: a sphere of size 1 has a diameter of 1; cylinders, capsules and cones
// stand along Y (a cone's tip points up); a plane lies flat in XZ and faces +Y. A capsule's
// ends are half spheres when its height is twice its width, and stretch with it otherwise.
// A colour whose alpha is below 1 is drawn see-through and casts no shadow. An object may
// carry several Shapes; each is drawn while the object is active in the hierarchy and the
// Shape is enabled. `kind` reads its name in any letter case ("Box" or "box").
//
// `Light` is the directional light of the scene, the sun: it shines along its object's
// forward axis (+Z) with `color` times `intensity`, casts shadows when `shadows` is set,
// and `ambient` sets how bright the sky lights the sides that face away from it. The
// first active, enabled Light in scene order is the one used; a scene without one is lit
// by a default sun from above and behind the camera's usual view.
//
// Figures: an object with an Animator is drawn as a figure whose parts are posed by the
// animator each frame. A part that exists as an object below the animator's object, at
// the part's path ("body", "Body/ArmR"), is drawn with its own Shapes and children at the
// pose, with the part object's local placement as the rest values for the channels no
// clip keys. A standard part (body, head, armL, armR, legL, legR, tool) that has no such
// object is drawn from the built-in figure: a person about 1.7 units tall standing on the
// object's origin and facing +Z, in the colours of the object's `Figure` component
// (defaults without one). The clips turn the arm called armL outwards with positive Z
// angles, so the built-in armL and legL hang on the figure's +X side. Costumes and other
// dressing are ordinary child objects with Shapes, shown and hidden by their active flags.
//
// These components hold data only: nothing here runs per frame, and the renderer only
// reads them.
//
// It does NOT load meshes, textures or materials from files, or light a scene with more
// than one light: every Shape is a built-in solid in a flat colour.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string_view>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace relic {

enum class ShapeKind : int32_t { Box = 0, Sphere = 1, Cylinder = 2, Capsule = 3, Cone = 4, Plane = 5 };

template <>
struct EnumNames<ShapeKind> {
  static constexpr std::array<std::string_view, 6> names{"Box", "Sphere", "Cylinder", "Capsule",
                                                         "Cone", "Plane"};
};

// Reads a shape kind by name in any letter case.
void ReadValue(const Json& j, ShapeKind& out, LoadContext& ctx);

class Shape : public Component {
 public:
  ShapeKind kind = ShapeKind::Box;
  Color color{0.8f, 0.8f, 0.8f, 1.0f};
  glm::vec3 size{1.0f};    // extent in the object's own units
  glm::vec3 offset{0.0f};  // centre in the object's own space

  // The shape's unit mesh space (centred, extent 1) to the object's own space.
  glm::mat4 MeshToObject() const;

  static void Reflect(TypeBuilder<Shape>& t);
};

class Light : public Component {
 public:
  Color color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;
  float ambient = 0.5f;  // sky light on the shaded sides, 0..1
  bool shadows = true;

  static void Reflect(TypeBuilder<Light>& t);
};

// The colours of the built-in figure drawn for an object with an Animator.
class Figure : public Component {
 public:
  Color skinColor{0.96f, 0.76f, 0.6f, 1.0f};
  Color shirtColor{0.22f, 0.52f, 0.9f, 1.0f};
  Color trousersColor{0.25f, 0.27f, 0.38f, 1.0f};
  Color shoeColor{0.3f, 0.2f, 0.14f, 1.0f};
  Color hairColor{0.35f, 0.22f, 0.12f, 1.0f};
  Color toolColor{0.6f, 0.42f, 0.25f, 1.0f};
  // While this object is inactive the figure and its part objects are not drawn (the
  // player's costume holder, hidden while the player rides in the car). Unset: always drawn.
  Ref<SceneObject> hideWith;

  static void Reflect(TypeBuilder<Figure>& t);
};

}  // namespace relic
