/*
 * Holds the GLSL text for the renderer's passes and turns it into linked GL programs. Each source
 * is a shared part plus a body. Program::Build compiles a vertex and a fragment source through
 * Compile, which puts GlslPrefix() in front of both parts, then links them and keeps only the
 * program's id. A failure at any stage comes back as false, with the driver's log in the error
 * text. Building and destroying a Program both call GL, so its context must be current each time.
 */
#include "render/shaders.h"

#include <vector>

namespace relic {
namespace shaders {

namespace {

// What every instanced shape's vertex brings, in the shape buffers' attribute locations: its
// mesh position and its instance's model matrix, one column per attribute.
constexpr const char* kInstanceInputs = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
mat4 InstanceModel() { return mat4(aModel0, aModel1, aModel2, aModel3); }
)";

}  // namespace

// Normals go through a matrix of their own, so they can stay square to the surface when the model
// matrix stretches a shape unevenly. The attribute locations here must keep clear of 0 and 2 to 5,
// which the shared inputs take.
const Source kLitVertex = {kInstanceInputs, R"(
layout(location = 1) in vec3 aNormal;
layout(location = 6) in vec3 aNormal0;
layout(location = 7) in vec3 aNormal1;
layout(location = 8) in vec3 aNormal2;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
uniform float uShadowNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vShadow;
void main() {
  vec4 world = InstanceModel() * vec4(aPosition, 1.0);
  vec3 normal = normalize(mat3(aNormal0, aNormal1, aNormal2) * aNormal);
  vWorld = world.xyz;
  vNormal = normal;
  vColor = aColor;
  // Looking the shadow up a little off the surface keeps it from shadowing itself.
  vShadow = uLightViewProjection * vec4(world.xyz + normal * uShadowNormalOffset, 1.0);
  gl_Position = uViewProjection * world;
}
)"};

// Sunlight is the average of four shadow comparisons; points outside the map or past its far plane
// count as lit. Full shadow still leaves 0.3 of the sun. Fog grows with the square of the distance
// share, so halfway through the range it covers a quarter, and the 0.001 floor avoids dividing by
// zero when both ends of the range are equal.
const Source kLitFragment = {"", R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vShadow;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform float uAmbient;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uShadowOn;
uniform vec2 uShadowTexel;
uniform sampler2DShadow uShadowMap;
layout(location = 0) out vec4 fragColor;

float SunVisible() {
  if (uShadowOn < 0.5) return 1.0;
  vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float lit = 0.0;
  lit += texture(uShadowMap, vec3(p.xy + vec2(-0.7, -0.3) * uShadowTexel, p.z));
  lit += texture(uShadowMap, vec3(p.xy + vec2(0.3, -0.7) * uShadowTexel, p.z));
  lit += texture(uShadowMap, vec3(p.xy + vec2(0.7, 0.3) * uShadowTexel, p.z));
  lit += texture(uShadowMap, vec3(p.xy + vec2(-0.3, 0.7) * uShadowTexel, p.z));
  return lit * 0.25;
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float facing = dot(n, uToSun);
  // Shadows keep a little of the sun, so they read as shade rather than holes.
  float sun = max(facing, 0.0) * mix(0.3, 1.0, SunVisible());
  vec3 ambient = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5) * uAmbient;
  vec3 toEye = normalize(uEye - vWorld);
  float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0);
  // The sun gives way as the sky brightens, so a surface facing both stays below white.
  vec3 color = vColor.rgb * (ambient + uSunColor * sun * (1.0 - 0.6 * uAmbient)) + rim * 0.12 * uSkyColor;
  float fog = clamp((distance(uEye, vWorld) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  fragColor = vec4(mix(color, uFogColor, fog * fog), vColor.a);
}
)"};

// Must place vertices with the same matrices as the lit shader's shadow lookup, or the stored
// depths would not match the surfaces compared with them.
const Source kDepthVertex = {kInstanceInputs, R"(
uniform mat4 uLightViewProjection;
void main() {
  gl_Position = uLightViewProjection * InstanceModel() * vec4(aPosition, 1.0);
}
)"};

// Depth is written without any colour output, but OpenGL ES does not link a program that lacks a
// fragment shader.
const Source kDepthFragment = {"", R"(
void main() {}
)"};

// Needs no vertex buffer: vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3). Depth comes out
// at exactly 1, the far plane, so a strict less-than test against a buffer cleared to 1 would
// reject the sky.
const Source kSkyVertex = {"", R"(
out vec2 vNdc;
void main() {
  // One triangle that covers the screen.
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)"};

// With a view, the gradient follows the height of the pixel's ray and reaches the full zenith
// colour at 0.625, about 39 degrees up. Without one it follows screen height, so the top edge gets
// 0.8 of the zenith.
const Source kSkyFragment = {"", R"(
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uEye;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform float uHasView;
layout(location = 0) out vec4 fragColor;
void main() {
  float up = vNdc.y * 0.5;
  if (uHasView > 0.5) {
    vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    up = normalize(far.xyz / far.w - uEye).y;
  }
  fragColor = vec4(mix(uHorizon, uZenith, clamp(up * 1.6, 0.0, 1.0)), 1.0);
}
)"};

const Source kParticleVertex = {"", R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPositionSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec3 world = aPositionSize.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * aPositionSize.w;
  vCorner = aCorner * 2.0;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)"};

const Source kParticleFragment = {"", R"(
in vec2 vCorner;
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
  float r = length(vCorner);
  float alpha = vColor.a * (1.0 - smoothstep(0.55, 1.0, r));
  if (alpha <= 0.003) discard;
  fragColor = vec4(vColor.rgb * (1.0 + 0.35 * (1.0 - r)), alpha);
}
)"};

// Parameters are interpolated, yet the fragment shader rounds them to whole codes, so a triangle's
// vertices must all carry the same ones.
const Source kUiVertex = {"", R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aParams;
uniform mat4 uTransform;
out vec2 vUv;
out vec2 vLocal;
out vec4 vColor;
out vec4 vParams;
void main() {
  vUv = aUv;
  vLocal = aLocal;
  vColor = aColor;
  vParams = aParams;
  gl_Position = uTransform * vec4(aPosition, 1.0);
}
)"};

// Parameters hold kind, fill method, fill share, and origin plus 4 for clockwise: 6 means
// clockwise from the top. A radial fill of 0.25 from origin 0 keeps the quarter turn from bottom
// to right. Kinds 1 and up read a distance field whose edge is at 0.5, softened by its
// screen-space rate of change; kind 2 adds a dark rim out to 0.5 minus uOutline.
const Source kUiFragment = {"", R"(
in vec2 vUv;
in vec2 vLocal;
in vec4 vColor;
in vec4 vParams;
uniform sampler2D uAtlas;
uniform float uOutline;
layout(location = 0) out vec4 fragColor;
const float kTurn = 6.2831853;
void main() {
  int method = int(vParams.y + 0.5);
  bool clockwise = vParams.w > 3.5;
  int origin = int(vParams.w - (clockwise ? 4.0 : 0.0) + 0.5);
  if (method == 1) {
    float u = origin == 1 ? 1.0 - vLocal.x : vLocal.x;
    if (u > vParams.z) discard;
  } else if (method == 2) {
    // Angles from the origin's side: 0 bottom, 1 right, 2 top, 3 left.
    vec2 d = vLocal - 0.5;
    float angle = atan(d.y, d.x) - radians(-90.0 + 90.0 * float(origin));
    if (clockwise) angle = -angle;
    angle = mod(angle + 2.0 * kTurn, kTurn);
    if (angle > vParams.z * kTurn) discard;
  }
  vec4 color = vColor;
  int kind = int(vParams.x + 0.5);
  if (kind >= 1) {
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.001);
    float inside = smoothstep(0.5 - w, 0.5 + w, d);
    if (kind == 2) {
      float edge = 0.5 - uOutline;
      float outline = smoothstep(edge - w, edge + w, d);
      color = vec4(mix(vec3(0.09, 0.07, 0.12), color.rgb, inside), color.a * outline);
    } else {
      color.a *= inside;
    }
  }
  if (color.a <= 0.002) discard;
  fragColor = color;
}
)"};

}  // namespace shaders

namespace {

// The log of a shader or a program, read with that kind's two query functions.
template <class GetInteger, class GetLog>
std::string InfoLog(GLuint id, GetInteger getInteger, GetLog getLog) {
  GLint length = 0;
  getInteger(id, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the closing null and is 0 for an empty log, so one zeroed
  // character is the least that still reads as a string.
  std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1));
  getLog(id, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return text.data();
}

// Returns 0 and fills the log on failure; otherwise the caller owns the shader and must delete it.
GLuint Compile(GLenum stage, const shaders::Source& source, std::string& log) {
  const GLuint shader = glCreateShader(stage);
  // Order matters, since a body may use what the shared part declares, such as InstanceModel().
  const char* parts[3] = {GlslPrefix(), source.shared, source.body};
  glShaderSource(shader, 3, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Program::~Program() {
  if (id_) glDeleteProgram(id_);
}

bool Program::Build(const char* name, const shaders::Source& vertex, const shaders::Source& fragment,
                    std::string& error) {
  std::string log;
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
  if (!vs) {
    error = std::string("the ") + name + " vertex shader does not compile: " + log;
    return false;
  }
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, log);
  if (!fs) {
    glDeleteShader(vs);
    error = std::string("the ") + name + " fragment shader does not compile: " + log;
    return false;
  }
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
  // GL keeps attached shaders alive until the program goes, so from here id_ is the only handle
  // left to release.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = std::string("the ") + name + " program does not link: " +
            InfoLog(id_, glGetProgramiv, glGetProgramInfoLog);
    // The log has to be read before this, and clearing id_ keeps the destructor from deleting the
    // program again.
    glDeleteProgram(id_);
    id_ = 0;
    return false;
  }
  return true;
}

}  // namespace relic
