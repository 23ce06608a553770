// A test component that records every call it receives, and carries one field of each
// kind a scene file can set, so tests can check lifecycle order, copies and loading.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/scene.h"

namespace relic::testing {

enum class ProbeMode : int32_t { Quiet = 0, Loud = 1 };

}  // namespace relic::testing

template <>
struct relic::EnumNames<relic::testing::ProbeMode> {
  static constexpr std::array<std::string_view, 2> names{"Quiet", "Loud"};
};

namespace relic::testing {

struct ProbeRecord {
  std::string label;
  Ref<SceneObject> target;
  static void Reflect(TypeBuilder<ProbeRecord>& t) {
    t.Field("label", &ProbeRecord::label).Field("target", &ProbeRecord::target);
  }
};

class Probe : public Component {
 public:
  // Every call of every probe, as "<object>.<call>", in order.
  static std::vector<std::string>& Calls();
  static int CountCalls(const std::string& call);

  int value = 0;
  float speed = 0.0f;
  std::string text;
  ProbeMode mode = ProbeMode::Quiet;
  glm::vec3 offset{0.0f};
  Ref<SceneObject> target;
  Ref<Transform> point;
  Ref<Probe> other;
  std::vector<Ref<SceneObject>> list;
  std::vector<ProbeRecord> records;
  bool throwOnFrame = false;

  void OnCreate() override { Record("OnCreate"); }
  void OnStart() override { Record("OnStart"); }
  void OnFrame() override;
  void OnLateFrame() override { Record("OnLateFrame"); }
  void OnPhysicsStep() override { Record("OnPhysicsStep"); }
  void OnTapped() override { Record("OnTapped"); }
  void Ping() { Record("Ping"); }
  void SetValue(int v) { value = v; Record("SetValue"); }
  void Record(const std::string& call);

  static void Reflect(TypeBuilder<Probe>& t);
};

}  // namespace relic::testing
