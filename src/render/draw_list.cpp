/*
 * Turns the live scene into the draw lists of one frame. CollectScene clears the list, fixes the
 * camera view, then sends a Collector down from each root; Walk multiplies matrices on the way
 * down and files what it meets, handing a pose table to the objects below an animator. The view
 * has to be set before the walk, because world canvases are filed by their depth from the camera.
 * Only after the walk, when the screen canvases are all known, can world canvases under the HUD be
 * dropped.
 */
#include "render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>

#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/screen.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "platform/world.h"
#include "render/figure.h"

namespace relic {
namespace {

// Parts of one figure that are objects of their own; more parts than this are not posed.
constexpr int kMaxPosedParts = 32;

// The animator whose parts are being walked, and which objects below it are its parts.
struct PoseFrame {
  const Animator* animator = nullptr;
  // Index i here matches index i of the animator's PartNames and Poses. An entry stays null when
  // the part has no object of its own, and IndexOf cannot match it, since it compares with the
  // address of a real object.
  std::array<const SceneObject*, kMaxPosedParts> objects{};
  int count = 0;

  int IndexOf(const SceneObject& object) const {
    for (int i = 0; i < count; ++i)
      if (objects[static_cast<size_t>(i)] == &object) return i;
    return -1;
  }
};

// The scale acts first, then the rotation, then the translation, so an object's own scale and turn
// do not move its origin.
glm::mat4 Compose(glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
  return glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation) *
         glm::scale(glm::mat4(1.0f), scale);
}

// The object at a part path ("Body/ArmR") below a root, or nullptr.
const SceneObject* FindPart(const SceneObject& root, std::string_view path) {
  // Takes one name per turn: "Body/ArmR" looks up "Body", then "ArmR" below it. A missing step
  // makes `at` null and ends the loop.
  const Transform* at = &root.transform;
  while (at && !path.empty()) {
    const size_t slash = path.find('/');
    at = at->Find(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  // An empty path never leaves the root, and the root does not count as its own part.
  return at && at != &root.transform ? &at->Object() : nullptr;
}

// Serves a single collection: sunFound_ starts false with each new Collector, and the target list
// must already be cleared and hold its view.
class Collector {
 public:
  Collector(DrawList& out) : out_(out) {}

  void Walk(const SceneObject& object, const glm::mat4& parent, const PoseFrame* pose) {
    // An inactive object ends the walk for its whole subtree.
    if (!object.ActiveInHierarchy()) return;
    const Transform& t = object.transform;
    glm::mat4 local;
    // `pose` comes from the nearest ancestor whose animator has poses. Objects it does not list
    // use their scene transform.
    const int part = pose ? pose->IndexOf(object) : -1;
    if (part >= 0) {
      const Pose& p = pose->animator->Poses()[static_cast<size_t>(part)];
      local = Compose(p.Position(t.LocalPosition()), p.Rotation(t.LocalRotation()), p.Scale(t.LocalScale()));
    } else {
      local = Compose(t.LocalPosition(), t.LocalRotation(), t.LocalScale());
    }
    const glm::mat4 world = parent * local;

    const Animator* animator = nullptr;
    const Figure* figure = nullptr;
    for (const auto& component : object.Components()) {
      const Component* c = component.get();
      if (const auto* shape = dynamic_cast<const Shape*>(c)) {
        if (shape->enabled) AddShape(shape->kind, world * shape->MeshToObject(), shape->color);
      } else if (const auto* effect = dynamic_cast<const ParticleEffect*>(c)) {
        if (effect->enabled) AddParticles(*effect, world);
      } else if (const auto* light = dynamic_cast<const Light*>(c)) {
        if (light->enabled && !sunFound_) SetSun(*light, world);
      } else if (const auto* a = dynamic_cast<const Animator*>(c)) {
        // Animator and figure are only remembered here and used after the loop, so their order
        // among the components does not matter.
        animator = a;
      } else if (const auto* f = dynamic_cast<const Figure*>(c)) {
        figure = f;
      } else if (const auto* canvas = dynamic_cast<const Canvas*>(c)) {
        if (canvas->enabled) AddCanvas(*canvas, world);
      }
    }

    // Living on this call's stack is enough: the children that receive its address are walked
    // before the call returns.
    PoseFrame own;
    const SceneObject* hideWith = figure ? figure->hideWith.Get() : nullptr;
    const bool figureHidden = hideWith && !hideWith->ActiveInHierarchy();
    if (animator && !animator->Poses().empty()) {
      BuildPoseFrame(object, *animator, own);
      if (!figureHidden) AddBuiltInFigure(*animator, own, figure, world);
      // From here down this animator's table replaces the outer one; the object itself was already
      // placed by the outer pose.
      pose = &own;
    }
    for (const Transform* child : t.Children()) {
      if (figureHidden && own.IndexOf(child->Object()) >= 0) continue;  // a hidden figure's part
      Walk(child->Object(), world, pose);
    }
  }

 private:
  void AddShape(ShapeKind kind, const glm::mat4& model, Color color) {
    const glm::mat3 linear(model);
    // A near-zero determinant would make the inverse below blow up. The limit equals a uniform
    // scale of 0.0001, whose cube is 1e-12; abs lets mirrored shapes through.
    if (std::abs(glm::determinant(linear)) < 1e-12f) return;  // squashed flat: nothing shows
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling;
    // their length is not normalised here.
    const glm::mat3 normal = glm::transpose(glm::inverse(linear));
    const size_t k = static_cast<size_t>(kind);
    auto& list = color.w < 0.999f ? out_.transparent[k] : out_.opaque[k];
    list.push_back({model, normal[0], normal[1], normal[2], color});
  }

  void AddParticles(const ParticleEffect& effect, const glm::mat4& world) {
    const bool local = effect.simulationSpace == SimulationSpace::Local;
    const glm::mat4 toWorld = local ? world : effect.SimulationToWorld();
    // A particle's size is one number, so it takes the geometric mean of the object's axis scales:
    // 1, 2 and 4 give the cube root of 8, which is 2. Outside local space the size stays as it is.
    const float scale = local ? std::cbrt(std::abs(glm::determinant(glm::mat3(world)))) : 1.0f;
    for (const Particle& p : effect.Particles()) {
      const glm::vec3 at = glm::vec3(toWorld * glm::vec4(p.position, 1.0f));
      // Fade out over the last third of a particle's life.
      const float life = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
      Color color = p.color;
      // Halfway through life the factor is 1.5, clamped to 1; at five sixths it is 0.5, at the end
      // 0. A particle without a lifetime counts as finished and gets alpha 0.
      color.w *= std::clamp((1.0f - life) * 3.0f, 0.0f, 1.0f);
      out_.particles.push_back({glm::vec4(at, p.size * scale), color});
    }
  }

  void SetSun(const Light& light, const glm::mat4& world) {
    // Claimed before the direction is checked, so later lights are ignored even when this one has
    // no usable direction.
    sunFound_ = true;
    const glm::vec3 forward = glm::vec3(world * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
    // A light scaled to zero has no forward vector to normalise; the default direction set by
    // CollectScene then stays.
    if (glm::dot(forward, forward) > 1e-12f) out_.sun.direction = glm::normalize(forward);
    out_.sun.color = glm::vec3(light.color) * light.intensity;
    out_.sun.ambient = std::clamp(light.ambient, 0.0f, 1.0f);
    out_.sun.shadows = light.shadows;
  }

  void AddCanvas(const Canvas& canvas, const glm::mat4& world) {
    if (canvas.renderMode == RenderMode::Screen) {
      // In scene order, then by sortOrder (an insertion keeps equal ones in scene order).
      auto& list = out_.screenCanvases;
      list.push_back(&canvas);
      for (size_t i = list.size() - 1; i > 0 && list[i - 1]->sortOrder > list[i]->sortOrder; --i)
        std::swap(list[i - 1], list[i]);
    } else if (out_.view.camera) {
      // Measured from the canvas's origin along the view's forward axis, not as a straight-line
      // distance. Without a camera there is no such depth, and world canvases are left out.
      const float depth = glm::dot(glm::vec3(world[3]) - out_.view.position, out_.view.forward);
      auto& list = out_.worldCanvases;
      auto& depths = out_.worldCanvasDepths;
      list.push_back(&canvas);
      depths.push_back(depth);
      // The new entry moves ahead of nearer ones: adding 6 to 9, 4 gives 9, 6, 4. Both lists swap
      // together, since an index must mean the same canvas in each.
      for (size_t i = list.size() - 1; i > 0 && depths[i - 1] < depths[i]; --i) {
        std::swap(list[i - 1], list[i]);
        std::swap(depths[i - 1], depths[i]);
      }
    }
  }

  void BuildPoseFrame(const SceneObject& object, const Animator& animator, PoseFrame& frame) {
    frame.animator = &animator;
    const auto names = animator.PartNames();
    // Names past the limit get no entry, so they are neither posed nor considered for the built-in
    // figure.
    frame.count = static_cast<int>(std::min<size_t>(names.size(), kMaxPosedParts));
    for (int i = 0; i < frame.count; ++i)
      frame.objects[static_cast<size_t>(i)] = FindPart(object, names[static_cast<size_t>(i)]);
  }

  // The standard parts the animator keys that are not objects of their own; the body,
  // head, arms and legs are all drawn once any is, the tool only when keyed.
  void AddBuiltInFigure(const Animator& animator, const PoseFrame& frame, const Figure* figure,
                        const glm::mat4& world) {
    constexpr size_t kParts = static_cast<size_t>(FigurePart::Count);
    std::array<const Pose*, kParts> poses{};
    std::array<bool, kParts> keyed{};
    std::array<bool, kParts> asObject{};
    bool any = false;
    const auto names = animator.PartNames();
    for (size_t i = 0; i < names.size() && i < kMaxPosedParts; ++i) {
      FigurePart part;
      // A path such as "Body/ArmR" is no standard name and adds nothing to the built-in figure.
      if (!FigurePartFromName(names[i], part)) continue;
      const size_t p = static_cast<size_t>(part);
      keyed[p] = true;
      poses[p] = &animator.Poses()[i];
      asObject[p] = frame.objects[i] != nullptr;
      any = true;
    }
    if (!any) return;
    const Figure fallback;
    const Figure& colours = figure ? *figure : fallback;
    std::array<glm::mat4, kParts> matrices{};
    for (size_t p = 0; p < kParts; ++p) {
      const FigurePart part = static_cast<FigurePart>(p);
      const FigurePart parentPart = FigurePartParent(part);
      // One pass is enough because Body precedes the parts that hang from it in FigurePart, so its
      // matrix is ready. Count as the parent means the animated object's own matrix.
      const glm::mat4& parent = parentPart == FigurePart::Count ? world : matrices[static_cast<size_t>(parentPart)];
      const glm::vec3 rest = FigurePartRest(part);
      const Pose* pose = poses[p];
      // A part without a pose stands at its rest place but still follows its parent.
      matrices[p] = parent * (pose ? Compose(pose->Position(rest), pose->Rotation(glm::quat(1, 0, 0, 0)),
                                             pose->Scale(glm::vec3(1.0f)))
                                   : Compose(rest, glm::quat(1, 0, 0, 0), glm::vec3(1.0f)));
      // The skip comes after the matrix is stored: when the body is an object of its own, a
      // built-in head or arm still needs the body's matrix. Object parts are drawn by Walk
      // instead.
      if (asObject[p] || (part == FigurePart::Tool && !keyed[p])) continue;
      ForEachFigurePiece(part, colours, [&](const FigurePiece& piece) {
        AddShape(piece.kind, matrices[p] * piece.meshToPart, piece.color);
      });
    }
  }

  DrawList& out_;
  bool sunFound_ = false;
};

}  // namespace

namespace {

// The shown, mostly opaque Images of a screen canvas's tree smaller than `limit` pixels.
void AddHudRects(const SceneObject& object, float limit, std::vector<UiRect>& out) {
  if (!object.ActiveInHierarchy()) return;
  const Image* image = object.Get<Image>();
  const UiTransform* place = object.Get<UiTransform>();
  if (image && place && image->enabled && image->color.w >= 0.5f) {
    const UiRect rect = place->ScreenRect();
    const glm::vec2 size = rect.Size();
    if (size.x > 0.0f && size.y > 0.0f && size.x * size.y < limit) out.push_back(rect);
  }
  // Children are judged by themselves, even when the parent's picture is faint or too large, so a
  // button on a full-screen panel still counts.
  for (const Transform* child : object.transform.Children()) AddHudRects(child->Object(), limit, out);
}

// The comparisons are strict: spans 0 to 10 and 10 to 20 share only an edge and do not overlap.
bool Overlap(const UiRect& a, const UiRect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Leaves out every world canvas that would reach under the HUD.
void DropLabelsUnderHud(DrawList& out) {
  // On a 1920 by 1080 screen the limit passed below is 1,036,800 pixels.
  const glm::vec2 screen = Screen().Size();
  for (const Canvas* canvas : out.screenCanvases)
    AddHudRects(canvas->Object(), 0.5f * screen.x * screen.y, out.hudRects);
  if (out.hudRects.empty()) return;
  size_t kept = 0;
  for (size_t i = 0; i < out.worldCanvases.size(); ++i) {
    UiRect rect;
    // A canvas that yields no screen rectangle counts as not under the HUD and stays listed.
    const bool under = WorldCanvasScreenRect(out, *out.worldCanvases[i], rect) &&
                       std::any_of(out.hudRects.begin(), out.hudRects.end(),
                                   [&](const UiRect& hud) { return Overlap(rect, hud); });
    if (under) continue;
    // Survivors slide down in place, which keeps the far-to-near order and the match between the
    // two lists.
    out.worldCanvases[kept] = out.worldCanvases[i];
    out.worldCanvasDepths[kept] = out.worldCanvasDepths[i];
    ++kept;
  }
  out.worldCanvases.resize(kept);
  out.worldCanvasDepths.resize(kept);
}

}  // namespace

bool WorldCanvasScreenRect(const DrawList& list, const Canvas& canvas, UiRect& out) {
  const UiTransform* place = canvas.Get<UiTransform>();
  if (!place) return false;
  const UiRect local = place->LocalRect();
  const glm::mat4 toClip = list.view.projection * list.view.view * place->LocalToWorld();
  const glm::vec2 screen = Screen().Size();
  // Starts inside out, so the first projected corner sets both bounds.
  out.min = glm::vec2(1e30f);
  out.max = glm::vec2(-1e30f);
  for (const glm::vec2 corner : {local.min, local.max, glm::vec2(local.min.x, local.max.y),
                                 glm::vec2(local.max.x, local.min.y)}) {
    const glm::vec4 clip = toClip * glm::vec4(corner, 0.0f, 1.0f);
    // One corner at or behind the camera rejects the whole canvas, as dividing by its w would give
    // a false position. `out` may already be partly written then.
    if (clip.w <= 1e-4f) return false;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Flips y, since clip space points up and pixels count down: on 800 by 600, ndc (0.5, 0.5)
    // becomes (600, 150).
    const glm::vec2 px((ndc.x * 0.5f + 0.5f) * screen.x, (0.5f - ndc.y * 0.5f) * screen.y);
    out.min = glm::min(out.min, px);
    out.max = glm::max(out.max, px);
  }
  return true;
}

DrawList::DrawList() {
  // Starting capacities only, the shape ones per kind; a fuller scene makes the lists grow.
  for (auto& list : opaque) list.reserve(256);
  for (auto& list : transparent) list.reserve(64);
  particles.reserve(1024);
  screenCanvases.reserve(16);
  worldCanvases.reserve(64);
  worldCanvasDepths.reserve(64);
  hudRects.reserve(32);
}

void DrawList::Clear() {
  for (auto& list : opaque) list.clear();
  for (auto& list : transparent) list.clear();
  particles.clear();
  screenCanvases.clear();
  worldCanvases.clear();
  worldCanvasDepths.clear();
  hudRects.clear();
  // Resetting the view also drops last frame's camera pointer, so a scene without a camera does
  // not reuse it.
  sun = SunInfo{};
  view = ViewInfo{};
}

size_t DrawList::ShapeCount() const {
  size_t n = 0;
  for (size_t k = 0; k < opaque.size(); ++k) n += opaque[k].size() + transparent[k].size();
  return n;
}

void CollectScene(World& world, float aspect, DrawList& out) {
  out.Clear();
  // The default sun: from above, a little from the left and from behind a camera that
  // looks along +Z.
  out.sun.direction = glm::normalize(glm::vec3(0.35f, -0.85f, 0.4f));
  if (const Camera* camera = MainCamera(world)) {
    ViewInfo& v = out.view;
    v.camera = camera;
    v.view = camera->ViewMatrix();
    v.projection = camera->ProjectionMatrix(aspect);
    v.position = camera->GetTransform().Position();
    v.forward = camera->GetTransform().Forward();
    v.right = camera->GetTransform().Right();
    v.up = camera->GetTransform().Up();
    v.fieldOfView = camera->fieldOfView;
    v.aspect = aspect;
    v.nearClip = camera->nearClip;
    v.farClip = camera->farClip;
    v.background = camera->backgroundColor;
  }
  Collector collector(out);
  for (const Transform* root : world.Roots()) collector.Walk(root->Object(), glm::mat4(1.0f), nullptr);
  if (out.view.camera) DropLabelsUnderHud(out);

  // See-through instances far to near, so nearer ones blend over farther ones.
  const glm::vec3 eye = out.view.position;
  const glm::vec3 forward = out.view.forward;
  for (auto& list : out.transparent)
    std::sort(list.begin(), list.end(), [&](const ShapeInstance& a, const ShapeInstance& b) {
      // Compares the depth of each instance's origin along the view, larger first. Each shape
      // kind's list is sorted separately.
      return glm::dot(glm::vec3(a.model[3]) - eye, forward) > glm::dot(glm::vec3(b.model[3]) - eye, forward);
    });
}

}  // namespace relic
