/*
 * Describes the Shape, Light and Figure components to the reflection system, field by field and
 * under a type name, reads shape kinds from JSON text, and computes the matrix that places a
 * shape's unit mesh.
 */
#include "platform/visual.h"

#include <cctype>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <nlohmann/json.hpp>

namespace relic {

void ReadValue(const Json& j, ShapeKind& out, LoadContext& ctx) {
  if (!j.is_string()) ctx.Fail("expected a shape kind name, got " + TypeNameOf(j));
  std::string name = j.get<std::string>();
  // "bOX" becomes "Box", the spelling in EnumNames. This works only while each name there is one
  // capital followed by lower-case letters. The unsigned char casts matter because toupper and
  // tolower are undefined for negative char values.
  for (size_t i = 0; i < name.size(); ++i)
    name[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(name[i]))
                                       : std::tolower(static_cast<unsigned char>(name[i])));
  // The message quotes the text as written, not the recased copy; its list of kinds is kept by
  // hand beside EnumNames.
  if (!EnumFromName(name, out))
    ctx.Fail("'" + j.get<std::string>() +
             "' is not a shape kind (Box, Sphere, Cylinder, Capsule, Cone or Plane)");
}

glm::mat4 Shape::MeshToObject() const {
  // Scales first, then moves, so offset is not multiplied by size: with size 2 and offset 1, a
  // mesh edge at 0.5 lands at 2, not 3.
  return glm::scale(glm::translate(glm::mat4(1.0f), offset), size);
}

void Shape::Reflect(TypeBuilder<Shape>& t) {
  t.Field("kind", &Shape::kind)
      .Field("color", &Shape::color)
      .Field("size", &Shape::size)
      .Field("offset", &Shape::offset);
}
static const RegisterType<Shape> registeredShape("Shape");

void Light::Reflect(TypeBuilder<Light>& t) {
  t.Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("ambient", &Light::ambient)
      .Field("shadows", &Light::shadows);
}
static const RegisterType<Light> registeredLight("Light");

void Figure::Reflect(TypeBuilder<Figure>& t) {
  t.Field("skinColor", &Figure::skinColor)
      .Field("shirtColor", &Figure::shirtColor)
      .Field("trousersColor", &Figure::trousersColor)
      .Field("shoeColor", &Figure::shoeColor)
      .Field("hairColor", &Figure::hairColor)
      .Field("toolColor", &Figure::toolColor)
      .Field("hideWith", &Figure::hideWith);
}
static const RegisterType<Figure> registeredFigure("Figure");

}  // namespace relic
