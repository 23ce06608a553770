/*
 * Reads JSON controllers into shared data and plays them on objects as layered state machines that
 * fire clip events and yield poses. AnimationSystem caches controllers by name and updates the
 * awake animators in creation order; each one tests a layer's transitions, advances its clock and
 * fires the events crossed. Animators with nothing timed to do leave the awake list, and their
 * clocks catch up when read or woken. Poses are sampled on demand from the clocks. An event may
 * unload the scene, so false travels from CallEvent up to AnimationSystem::Update, and the
 * animator must not be touched after it.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <nlohmann/json.hpp>

#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

// Sections: controller data, the system, the component: set-up, parameters, layers, clips and events, the frame, poses

namespace relic {

// --- controller data --------------------------------------------------------------------

namespace {

// Shares its value with the "not found" result of StateIndex, so ReadTransition also compares the
// name with "Any" before it trusts a -1.
constexpr int kAnyState = -1;

// One test on one parameter. The index is the same in the controller's parameter list and in an
// animator's own values. Kind and the parameter's type decide which of the three values is
// compared; the others keep their defaults.
struct Condition {
  enum class Kind { Is, Equals, NotEquals, Greater, Less, Trigger };
  int parameter = 0;
  Kind kind = Kind::Is;
  bool boolValue = false;
  int intValue = 0;
  float floatValue = 0.0f;
};

// A possible switch to another state of the same layer, given by index. Every condition must hold,
// and the exit time if there is one; with neither, it is taken at the first test.
struct Transition {
  int to = 0;
  std::vector<Condition> conditions;
  // Counted in clip lengths, loops included: 1.5 is reached halfway through the second loop. A
  // state without a clip counts in seconds.
  float exitTime = -1.0f;  // below 0: none
};

struct StateData {
  std::string name;
  int clip = -1;  // -1: no clip
  float speed = 1.0f;
  // The order is the priority: TryTransitions takes the first one that holds.
  std::vector<Transition> transitions;  // from this state, in file order
};

// The fixed part of a layer. What changes while playing (state, time, loops, weight) sits in
// Animator::layers_ at the same index.
struct LayerData {
  std::string name;
  float weight = 0.0f;
  int defaultState = 0;
  std::vector<StateData> states;
  std::vector<Transition> anyTransitions;  // from "Any", in file order
};

}  // namespace

// A whole controller as read from its file, shared by the animators that name it. They keep
// pointers to the events inside its clips, so the clips must not change or move once it is handed
// out. Clips, states, parameters and parts refer to each other by index, so the order of these
// lists matters too.
struct AnimatorControllerData {
  std::string label;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimationClip> clips;
  std::vector<LayerData> layers;
  std::vector<std::string> parts;
};

// Turns a JSON scalar into an operation argument. On false, out keeps its old value. An integer
// too big for int is refused rather than passed on as a float, so the argument's type follows from
// how the number is written.
bool ReadOpArg(const nlohmann::json& j, OpArg& out) {
  if (j.is_null()) {
    out = {};
  } else if (j.is_boolean()) {
    out = j.get<bool>();
  } else if (j.is_number_integer() || j.is_number_unsigned()) {
    // The unsigned case is compared as uint64_t because a value above the int64_t range would turn
    // negative when read as signed and could slip past the upper bound.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())
                               : (j.get<int64_t>() < std::numeric_limits<int>::min() ||
                                  j.get<int64_t>() > std::numeric_limits<int>::max()))
      return false;
    out = static_cast<int>(j.get<int64_t>());
  } else if (j.is_number_float()) {
    const double v = j.get<double>();
    // Checked while still a double: converting a value beyond float's range is undefined
    // behaviour.
    if (!std::isfinite(v) || std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
      return false;
    out = static_cast<float>(v);
  } else if (j.is_string()) {
    out = j.get<std::string>();
  } else {
    return false;
  }
  return true;
}

namespace {

class ControllerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one controller file and says where any mistake is.
class ControllerReader {
 public:
  explicit ControllerReader(std::string label) : label_(std::move(label)) {}

  // The order of the three lists matters: states look up clips by name and conditions look up
  // parameters by name, so both must be complete before the layers are read. A mistake throws from
  // the middle, and the half-built data goes with its shared pointer.
  std::shared_ptr<AnimatorControllerData> Read(const Json& file) {
    auto data = std::make_shared<AnimatorControllerData>();
    // A plain pointer for the helper methods; the shared pointer in this method owns the data.
    data_ = data.get();
    data->label = label_;
    if (!file.is_object()) Fail("", "expected an object with \"layers\"");
    Keys(file, "", {"parameters", "clips", "layers"});
    const Json& parameters = List(file, "parameters", "");
    for (size_t i = 0; i < parameters.size(); ++i) ReadParameter(parameters[i], Index("parameters", i));
    const Json& clips = List(file, "clips", "");
    for (size_t i = 0; i < clips.size(); ++i) ReadClip(clips[i], Index("clips", i));
    const Json& layers = List(file, "layers", "");
    if (layers.empty()) Fail("", "a controller needs at least one layer in \"layers\"");
    for (size_t i = 0; i < layers.size(); ++i) ReadLayer(layers[i], Index("layers", i), i == 0);
    return data;
  }

 private:
  // Throws instead of returning, so the callers may use a value straight after its check. The
  // message is built as label, place, problem, and the place is left out when empty.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw ControllerError(label_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  static std::string Index(const std::string& list, size_t i) {
    return list + "[" + std::to_string(i) + "]";
  }
  static std::string Sub(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
  }

  // Unknown keys are errors, so a misspelt "lop" is reported instead of leaving the clip silently
  // without its loop.
  void Keys(const Json& object, const std::string& where,
            std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (std::string_view a : allowed) known = known || key == a;
      if (!known) Fail(where, "unknown key '" + key + "'");
    }
  }

  void Object(const Json& j, const std::string& where) const {
    if (!j.is_object()) Fail(where, "expected an object, got " + TypeNameOf(j));
  }

  // A list under a key of an object; an empty list when the key is absent.
  const Json& List(const Json& object, const char* key, const std::string& where) const {
    // Static because a reference to it is returned. The contains test below must come first, as
    // reading an absent key of a const object with [] is not allowed.
    static const Json empty = Json::array();
    if (!object.contains(key)) return empty;
    const Json& j = object[key];
    if (!j.is_array()) Fail(Sub(where, key), "expected a list, got " + TypeNameOf(j));
    return j;
  }

  std::string String(const Json& j, const std::string& where) const {
    if (!j.is_string()) Fail(where, "expected a string, got " + TypeNameOf(j));
    return j.get<std::string>();
  }

  std::string Name(const Json& object, const std::string& where) const {
    if (!object.contains("name")) Fail(where, "a \"name\" is needed");
    std::string name = String(object["name"], Sub(where, "name"));
    if (name.empty()) Fail(Sub(where, "name"), "the name is empty");
    return name;
  }

  // Accepts whole numbers as well as fractions. The range is tested on the double, before the
  // narrowing to float.
  float Number(const Json& j, const std::string& where) const {
    if (!j.is_number()) Fail(where, "expected a number, got " + TypeNameOf(j));
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
      Fail(where, "the number is out of range");
    return static_cast<float>(v);
  }

  int Integer(const Json& j, const std::string& where) const {
    if (!j.is_number_integer() && !j.is_number_unsigned())
      Fail(where, "expected an integer, got " + TypeNameOf(j));
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())
                               : (j.get<int64_t>() < std::numeric_limits<int>::min() ||
                                  j.get<int64_t>() > std::numeric_limits<int>::max()))
      Fail(where, "the integer is out of range");
    return static_cast<int>(j.get<int64_t>());
  }

  bool Boolean(const Json& j, const std::string& where) const {
    if (!j.is_boolean()) Fail(where, "expected true or false, got " + TypeNameOf(j));
    return j.get<bool>();
  }

  // A mistake in one of the three numbers is reported at the place of the list, without the
  // position inside it.
  glm::vec3 Vector(const Json& j, const std::string& where) const {
    if (!j.is_array() || j.size() != 3) Fail(where, "expected a list of 3 numbers");
    return {Number(j[0], where), Number(j[1], where), Number(j[2], where)};
  }

  void ReadParameter(const Json& j, const std::string& where) {
    Object(j, where);
    Keys(j, where, {"name", "type", "default"});
    AnimatorParameter p;
    p.name = Name(j, where);
    // Conditions and the animator's setters find parameters by name, so a second one of the same
    // name could not be told apart.
    for (const AnimatorParameter& other : data_->parameters)
      if (other.name == p.name) Fail(where, "a second parameter named '" + p.name + "'");
    if (!j.contains("type")) Fail(where, "a \"type\" is needed (bool, int, float or trigger)");
    const std::string type = String(j["type"], Sub(where, "type"));
    const bool hasDefault = j.contains("default");
    const std::string at = Sub(where, "default");
    if (type == "bool") {
      p.type = ParameterType::Bool;
      if (hasDefault) p.boolValue = Boolean(j["default"], at);
    } else if (type == "int") {
      p.type = ParameterType::Int;
      if (hasDefault) p.intValue = Integer(j["default"], at);
    } else if (type == "float") {
      p.type = ParameterType::Float;
      if (hasDefault) p.floatValue = Number(j["default"], at);
    } else if (type == "trigger") {
      p.type = ParameterType::Trigger;
      if (hasDefault) Fail(at, "a trigger has no default");
    } else {
      Fail(Sub(where, "type"), "'" + type + "' is not a parameter type (bool, int, float or trigger)");
    }
    data_->parameters.push_back(std::move(p));
  }

  // Gives the index of a part name and appends the name when it is new. Clips share the list: if
  // two clips both move "arm", their tracks carry the same index and so write to the same pose
  // slot. Indices stay valid because names are only appended.
  int Part(const std::string& name) {
    auto& parts = data_->parts;
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == name) return static_cast<int>(i);
    parts.push_back(name);
    return static_cast<int>(parts.size() - 1);
  }

  void ReadClip(const Json& j, const std::string& where) {
    Object(j, where);
    Keys(j, where, {"name", "length", "loop", "parts", "events"});
    AnimationClip clip;
    clip.name = Name(j, where);
    for (const AnimationClip& other : data_->clips)
      if (other.name == clip.name) Fail(where, "a second clip named '" + clip.name + "'");
    const std::string at = where + " '" + clip.name + "'";
    if (!j.contains("length")) Fail(at, "a \"length\" in seconds is needed");
    // Must be read before the parts: ReadTrack checks its key times against it. NormalizedTime
    // divides by it, and the loop in Advance needs it above 0 to get to an end.
    clip.length = Number(j["length"], Sub(at, "length"));
    if (!(clip.length > 0.0f)) Fail(Sub(at, "length"), "the length must be above 0");
    if (j.contains("loop")) clip.loop = Boolean(j["loop"], Sub(at, "loop"));
    if (j.contains("parts")) {
      const Json& parts = j["parts"];
      Object(parts, Sub(at, "parts"));
      for (const auto& [part, channels] : parts.items()) {
        const std::string partAt = Sub(Sub(at, "parts"), part);
        if (part.empty()) Fail(Sub(at, "parts"), "a part name is empty");
        Object(channels, partAt);
        Keys(channels, partAt, {"position", "rotation", "scale"});
        const int index = Part(part);
        // Pairs each JSON key with its channel, so one part gives up to three tracks, one for each
        // channel the file names.
        const std::pair<const char*, PoseChannel> kinds[] = {
            {"position", PoseChannel::Position}, {"rotation", PoseChannel::Rotation}, {"scale", PoseChannel::Scale}};
        for (const auto& [key, channel] : kinds) {
          if (!channels.contains(key)) continue;
          // The index and the channel go into the track, so sampling needs no name lookup.
          clip.tracks.push_back(ReadTrack(channels[key], Sub(partAt, key), clip.length, index, channel));
        }
      }
    }
    const Json& events = List(j, "events", at);
    for (size_t i = 0; i < events.size(); ++i) {
      const std::string eventAt = Index(Sub(at, "events"), i);
      const Json& e = events[i];
      Object(e, eventAt);
      Keys(e, eventAt, {"time", "operation", "argument"});
      ClipEvent event;
      if (!e.contains("time")) Fail(eventAt, "a \"time\" in seconds is needed");
      event.time = Number(e["time"], Sub(eventAt, "time"));
      if (event.time < 0.0f) Fail(Sub(eventAt, "time"), "the time must not be negative");
      if (!e.contains("operation")) Fail(eventAt, "an \"operation\" is needed");
      event.operation = String(e["operation"], Sub(eventAt, "operation"));
      if (event.operation.empty()) Fail(Sub(eventAt, "operation"), "the operation name is empty");
      if (e.contains("argument") && !ReadOpArg(e["argument"], event.argument))
        Fail(Sub(eventAt, "argument"), "expected null, an integer, a number, true/false or a string");
      clip.events.push_back(std::move(event));
    }
    // Fire finds its first event by binary search and stops at the first one too late, so the list
    // must be in time order. The stable sort keeps events of equal time in file order, which is
    // then their firing order.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    data_->clips.push_back(std::move(clip));
  }

  PoseTrack ReadTrack(const Json& j, const std::string& where, float length, int part, PoseChannel channel) const {
    // Sample reads the first and last key without a test, so an empty track must not get through.
    if (!j.is_array() || j.empty()) Fail(where, "expected a list of at least one key");
    PoseTrack track;
    track.part = part;
    track.channel = channel;
    for (size_t i = 0; i < j.size(); ++i) {
      const std::string keyAt = Index(where, i);
      const Json& k = j[i];
      Object(k, keyAt);
      Keys(k, keyAt, {"time", "value"});
      if (!k.contains("time") || !k.contains("value")) Fail(keyAt, "a key needs a \"time\" and a \"value\"");
      Keyframe key;
      key.time = Number(k["time"], Sub(keyAt, "time"));
      if (key.time < 0.0f || key.time > length) Fail(Sub(keyAt, "time"), "the time lies outside the clip");
      // Strictly rising times keep the divisor in Sample, the gap between two neighbouring keys,
      // above zero.
      if (!track.keys.empty() && key.time <= track.keys.back().time)
        Fail(Sub(keyAt, "time"), "key times must rise from key to key");
      key.value = Vector(k["value"], Sub(keyAt, "value"));
      track.keys.push_back(key);
    }
    // Rotation tracks are sampled from track.rotations, the quaternions made here; the keys keep
    // the angles as written.
    if (channel == PoseChannel::Rotation) CutRotations(track);
    return track;
  }

  // The rotation keys of a track, with every step that turns an angle by more than a quarter
  // circle cut into equal steps of at most a quarter: between two rotations the shortest
  // turn is taken, and below a half circle it is the turn of that angle alone.
  static void CutRotations(PoseTrack& track) {
    // The first key is added here since the loop adds only the end points of each step. It needs
    // at least one key, which ReadTrack has checked.
    track.rotations.push_back({track.keys[0].time, FromEuler(track.keys[0].value)});
    for (size_t i = 1; i < track.keys.size(); ++i) {
      const Keyframe& a = track.keys[i - 1];
      const Keyframe& b = track.keys[i];
      const glm::vec3 turn = glm::abs(b.value - a.value);
      // Takes the axis that turns furthest. From 0 to 270 degrees over 1.5 seconds gives ceil(270
      // / 90) = 3 steps, with entries at 0.5, 1.0 and 1.5 seconds for 90, 180 and 270 degrees. The
      // lower limit of 1 keeps a key whose angles equal those before it, where the division gives
      // 0.
      const int steps = std::max(1, static_cast<int>(std::ceil(std::max({turn.x, turn.y, turn.z}) / 90.0f)));
      for (int s = 1; s <= steps; ++s) {
        const float f = static_cast<float>(s) / static_cast<float>(steps);
        // The last step takes the key's own time, so rounding cannot shift it off the key.
        const float time = s == steps ? b.time : a.time + (b.time - a.time) * f;
        track.rotations.push_back({time, FromEuler(glm::mix(a.value, b.value, f))});
      }
    }
  }

  // Reads the states before the default state and the transitions, since both name states. The
  // layer is built in a local and joins the data last, so the duplicate test on names compares it
  // with earlier layers only.
  void ReadLayer(const Json& j, const std::string& where, bool first) {
    Object(j, where);
    Keys(j, where, {"name", "weight", "defaultState", "states", "transitions"});
    LayerData layer;
    layer.name = Name(j, where);
    for (const LayerData& other : data_->layers)
      if (other.name == layer.name) Fail(where, "a second layer named '" + layer.name + "'");
    const std::string at = where + " '" + layer.name + "'";
    // Without a "weight" the first layer plays in full and the later ones stay silent until
    // SetLayerWeight raises them. A weight in the file is limited to 0 to 1.
    layer.weight = first ? 1.0f : 0.0f;
    if (j.contains("weight")) layer.weight = std::clamp(Number(j["weight"], Sub(at, "weight")), 0.0f, 1.0f);
    const Json& states = List(j, "states", at);
    if (states.empty()) Fail(at, "a layer needs at least one state in \"states\"");
    for (size_t i = 0; i < states.size(); ++i) {
      const std::string stateAt = Index(Sub(at, "states"), i);
      const Json& s = states[i];
      Object(s, stateAt);
      Keys(s, stateAt, {"name", "clip", "speed"});
      StateData state;
      state.name = Name(s, stateAt);
      // The name would be ambiguous as the "from" of a transition.
      if (state.name == "Any") Fail(stateAt, "'Any' is reserved for transitions from every state");
      for (const StateData& other : layer.states)
        if (other.name == state.name) Fail(stateAt, "a second state named '" + state.name + "'");
      if (s.contains("clip")) {
        const std::string clip = String(s["clip"], Sub(stateAt, "clip"));
        state.clip = ClipIndex(clip);
        if (state.clip < 0) Fail(Sub(stateAt, "clip"), "no clip named '" + clip + "'");
      }
      if (s.contains("speed")) {
        state.speed = Number(s["speed"], Sub(stateAt, "speed"));
        if (state.speed < 0.0f) Fail(Sub(stateAt, "speed"), "the speed must not be negative");
      }
      layer.states.push_back(std::move(state));
    }
    // When the key is absent, defaultState stays 0, the first state listed.
    if (j.contains("defaultState")) {
      const std::string name = String(j["defaultState"], Sub(at, "defaultState"));
      layer.defaultState = StateIndex(layer, name);
      if (layer.defaultState < 0) Fail(Sub(at, "defaultState"), "no state named '" + name + "'");
    }
    const Json& transitions = List(j, "transitions", at);
    for (size_t i = 0; i < transitions.size(); ++i)
      ReadTransition(transitions[i], Index(Sub(at, "transitions"), i), layer);
    data_->layers.push_back(std::move(layer));
  }

  int ClipIndex(const std::string& name) const {
    for (size_t i = 0; i < data_->clips.size(); ++i)
      if (data_->clips[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // Works on the layer passed in because that layer is not yet part of data_ while its transitions
  // are read. Gives -1 when the name is not there.
  static int StateIndex(const LayerData& layer, const std::string& name) {
    for (size_t i = 0; i < layer.states.size(); ++i)
      if (layer.states[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // Adds the transition to the list of its source state, or to the layer's list for "Any".
  // Appending keeps file order within each list, and that order decides which one wins. "Any" is
  // not a state, so as a "to" it is reported as unknown.
  void ReadTransition(const Json& j, const std::string& where, LayerData& layer) const {
    Object(j, where);
    Keys(j, where, {"from", "to", "conditions", "exitTime"});
    if (!j.contains("from") || !j.contains("to")) Fail(where, "a transition needs \"from\" and \"to\"");
    const std::string fromName = String(j["from"], Sub(where, "from"));
    const std::string toName = String(j["to"], Sub(where, "to"));
    const int from = fromName == "Any" ? kAnyState : StateIndex(layer, fromName);
    if (fromName != "Any" && from < 0) Fail(Sub(where, "from"), "no state named '" + fromName + "'");
    Transition t;
    t.to = StateIndex(layer, toName);
    if (t.to < 0) Fail(Sub(where, "to"), "no state named '" + toName + "'");
    if (j.contains("exitTime")) {
      t.exitTime = Number(j["exitTime"], Sub(where, "exitTime"));
      if (t.exitTime < 0.0f) Fail(Sub(where, "exitTime"), "the exit time must not be negative");
    }
    const Json& conditions = List(j, "conditions", where);
    for (size_t i = 0; i < conditions.size(); ++i)
      t.conditions.push_back(ReadCondition(conditions[i], Index(Sub(where, "conditions"), i)));
    if (from == kAnyState)
      layer.anyTransitions.push_back(std::move(t));
    else
      layer.states[static_cast<size_t>(from)].transitions.push_back(std::move(t));
  }

  // Resolves the parameter first, because its type decides which test key is allowed and which
  // value is read.
  Condition ReadCondition(const Json& j, const std::string& where) const {
    Object(j, where);
    Keys(j, where, {"parameter", "is", "equals", "notEquals", "greater", "less"});
    if (!j.contains("parameter")) Fail(where, "a condition needs a \"parameter\"");
    const std::string name = String(j["parameter"], Sub(where, "parameter"));
    Condition c;
    c.parameter = -1;
    for (size_t i = 0; i < data_->parameters.size(); ++i)
      if (data_->parameters[i].name == name) c.parameter = static_cast<int>(i);
    if (c.parameter < 0) Fail(Sub(where, "parameter"), "no parameter named '" + name + "'");
    const ParameterType type = data_->parameters[static_cast<size_t>(c.parameter)].type;
    const char* test = nullptr;
    // Finds the one test key in use and refuses a second, so {"greater": 1, "less": 5} is an
    // error; a range needs two conditions.
    for (const char* key : {"is", "equals", "notEquals", "greater", "less"}) {
      if (!j.contains(key)) continue;
      if (test) Fail(where, "a condition tests one thing; it has both '" + std::string(test) + "' and '" + key + "'");
      test = key;
    }
    // Empty when no test key was given. That matches none of the names below, so bool, int and
    // float parameters fail before j[test] could be read with a null key.
    const std::string testName = test ? test : "";
    const std::string at = Sub(where, testName);
    switch (type) {
      case ParameterType::Bool:
        if (testName != "is") Fail(where, "the bool parameter '" + name + "' is tested with \"is\": true or false");
        c.kind = Condition::Kind::Is;
        c.boolValue = Boolean(j["is"], at);
        break;
      case ParameterType::Int:
        if (testName == "equals") c.kind = Condition::Kind::Equals;
        else if (testName == "notEquals") c.kind = Condition::Kind::NotEquals;
        else if (testName == "greater") c.kind = Condition::Kind::Greater;
        else if (testName == "less") c.kind = Condition::Kind::Less;
        else Fail(where, "the int parameter '" + name + "' is tested with \"equals\", \"notEquals\", \"greater\" or \"less\"");
        c.intValue = Integer(j[test], at);
        break;
      case ParameterType::Float:
        if (testName == "greater") c.kind = Condition::Kind::Greater;
        else if (testName == "less") c.kind = Condition::Kind::Less;
        else Fail(where, "the float parameter '" + name + "' is tested with \"greater\" or \"less\"");
        c.floatValue = Number(j[test], at);
        break;
      case ParameterType::Trigger:
        if (test) Fail(where, "the trigger '" + name + "' holds while set; it takes no test");
        c.kind = Condition::Kind::Trigger;
        break;
    }
    return c;
  }

  std::string label_;
  AnimatorControllerData* data_ = nullptr;
};

// Turns both kinds of failure into a ControllerError, so AnimationSystem::Controller can report
// them in the same way as a mistake in the content.
std::string ReadFile(const std::filesystem::path& file, const std::string& label) {
  std::string text;
  const FileReadResult read = ReadRegularFile(file, AssetLibrary::kMaxFileBytes, text);
  if (read.status == ReadStatus::Missing)
    throw ControllerError(label + ": cannot be read (no such controller file?)");
  if (read.status != ReadStatus::Read) throw ControllerError(label + ": cannot be read (" + read.problem + ")");
  return text;
}

// The value of a track's keys at a time: linear between keys (spherical for rotations), the
// end value beyond the ends.
template <class Key, class Mix>
auto Sample(const std::vector<Key>& keys, float t, Mix mix) {
  // Needs at least one key. The two early returns also bound the search: past them t lies strictly
  // between the first and last times, so it stops inside the list. With keys at 0, 0.5 and 1.0, a
  // t of 0.75 stops at i = 2 and mixes keys 1 and 2 by 0.25 / 0.5 = 0.5.
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  size_t i = 1;
  while (keys[i].time < t) ++i;
  const Key& a = keys[i - 1];
  const Key& b = keys[i];
  return mix(a.value, b.value, (t - a.time) / (b.time - a.time));
}

}  // namespace

// --- the system -------------------------------------------------------------------------

namespace {
// How many animators ahead an update fetches what it will read.
constexpr size_t kFetchAhead = 4;
}  // namespace

AnimationSystem::AnimationSystem(World& world) : world_(world) {}
// Animators can still be alive here. Clearing their pointer keeps ~Animator from calling Remove on
// a system that is gone.
AnimationSystem::~AnimationSystem() {
  for (Animator* a : animators_) a->system_ = nullptr;
}

// Registers an animator and puts it on the awake list. The order number rises with each call and
// is not reused, so it stands for creation order and also tells which animators were made during a
// pass.
void AnimationSystem::Add(Animator& animator) {
  animators_.Add(animator);
  animator.order_ = nextOrder_++;
  // Room for every animator to be awake at once, so waking one never allocates.
  if (awake_.capacity() < animators_.Slots()) awake_.reserve(2 * animators_.Slots());
  AddAwake(animator);
}

// Appends at the end, whatever the animator's order. During a pass the flag makes Update sort the
// rest of the list; outside one, the check at the start of the next Update sees to it.
void AnimationSystem::AddAwake(Animator& animator) {
  animator.awakeSlot_ = static_cast<int32_t>(awake_.size());
  animator.sleepy_ = false;
  awake_.push_back({animator.order_, &animator});
  if (updating_) awakeUnsorted_ = true;
}

void AnimationSystem::Remove(Animator& animator) {
  animators_.Remove(animator);
  // A sleeping animator is not in awake_, so there is no slot to free.
  if (animator.awakeSlot_ == Animator::kAsleep) return;
  // Outside an update (objects die at the end of the frame): the order is restored by the
  // next update.
  const Awake last = awake_.back();
  // Fills the gap with the last entry and tells that animator its new slot, which costs the same
  // however long the list is. When the removed one is itself last, it is copied onto itself and
  // then popped.
  awake_[static_cast<size_t>(animator.awakeSlot_)] = last;
  last.animator->awakeSlot_ = animator.awakeSlot_;
  awake_.pop_back();
}

// Lets go of all animators without destroying them. The raised generation is how CallEvent learns,
// after an operation returns, that its own animator may no longer exist.
void AnimationSystem::Clear() {
  for (Animator* a : animators_) a->system_ = nullptr;
  animators_.Clear();
  awake_.clear();
  ++generation_;
}

double AnimationSystem::TimeFor(const Animator& animator) const {
  return updating_ && animator.order_ >= passedOrder_ ? time_ - static_cast<double>(passDt_) : time_;
}

// Plays one frame for the awake animators, then takes the quiet ones off the list. Sorting moves
// entries without touching the animators' slots, so during the pass a slot only tells awake from
// asleep; the loop at the end makes the slots right again.
void AnimationSystem::Update(float dt) {
  animators_.CloseHolesIfMany();
  time_ += static_cast<double>(dt);
  // Sorted by the orders kept beside the pointers, so sorting reads no animator.
  auto byOrder = [](const Awake& a, const Awake& b) { return a.order < b.order; };
  // The list is often still in order from the last frame, and the check is cheaper than sorting it
  // again. New, woken and removed animators are what disturb it.
  if (!std::is_sorted(awake_.begin(), awake_.end(), byOrder))
    std::sort(awake_.begin(), awake_.end(), byOrder);
  // Animators made during this pass (copies made by an event) join at the next frame.
  const uint64_t madeBefore = nextOrder_;
  updating_ = true;
  passDt_ = dt;
  passedOrder_ = 0;
  awakeUnsorted_ = false;
  for (size_t i = 0; i < awake_.size(); ++i) {
    // Animators woken by an event of this pass take their places among those still to come.
    if (awakeUnsorted_) {
      // Entries before i have had their turn and must not move. If order 5 has just run, 7 is
      // waiting and an event wakes 3 and 8, the rest becomes 3, 7, 8; then 3 is skipped below
      // because its turn has passed.
      std::sort(awake_.begin() + static_cast<std::ptrdiff_t>(i), awake_.end(), byOrder);
      awakeUnsorted_ = false;
    }
    // The awake lie anywhere in memory: fetch an animator a few turns ahead, and its object,
    // parameters and layer states for the one half as far ahead, whose line has arrived.
    if (i + 2 * kFetchAhead < awake_.size()) __builtin_prefetch(awake_[i + 2 * kFetchAhead].animator);
    if (i + kFetchAhead < awake_.size()) {
      const Animator& ahead = *awake_[i + kFetchAhead].animator;
      __builtin_prefetch(&ahead.Object());
      __builtin_prefetch(ahead.parameters_.data());
      __builtin_prefetch(ahead.layers_.data());
    }
    Animator& a = *awake_[i].animator;
    // Woken after their turn, or made during the pass: their turn is the next frame's.
    if (a.order_ < passedOrder_ || a.order_ >= madeBefore) continue;
    // Set before the activity test and before the update, so an animator counts as having had its
    // turn even if it is skipped, and while its own events are running.
    passedOrder_ = a.order_ + 1;
    // Those not started or not active keep their place on the awake list and are asked again next
    // frame.
    if (!a.IsStarted() || !a.IsActiveAndEnabled()) continue;
    if (!a.Update(dt)) {
      updating_ = false;
      return;  // an event unloaded the scene: every animator is gone
    }
  }
  updating_ = false;
  // The quiet ones fall asleep; the others stay, in creation order.
  size_t kept = 0;
  // Closes the gaps in place: kept never runs ahead of the entry being read. Each remaining
  // animator gets its slot anew, since sorting may have moved it.
  for (const Awake& entry : awake_) {
    Animator* a = entry.animator;
    if (a->sleepy_) {
      a->sleepy_ = false;
      a->awakeSlot_ = Animator::kAsleep;
      // The clock has been played up to time_, so CatchUp measures from here.
      a->asleepSince_ = time_;
      continue;
    }
    a->awakeSlot_ = static_cast<int32_t>(kept);
    awake_[kept++] = entry;
  }
  awake_.resize(kept);
}

// Returns the cached controller or reads it on first use. A failure is cached too, as a null
// pointer, so a broken file is read and logged once, however many animators name it.
std::shared_ptr<const AnimatorControllerData> AnimationSystem::Controller(std::string_view name,
                                                                          std::string_view requester) {
  if (auto it = controllers_.find(name); it != controllers_.end()) return it->second;
  const std::string label = "animation/" + std::string(name) + ".json";
  std::shared_ptr<const AnimatorControllerData> data;
  try {
    // The name becomes part of a file path, so it is tested before the file is opened.
    if (!IsPlainAssetName(name)) throw ControllerError("'" + std::string(name) + "' is not a controller file name");
    const std::string text = ReadFile(world_.AssetDir() / label, label);
    Json file;
    try {
      file = ParseJson(label, text);
    } catch (const SceneError& e) {
      throw ControllerError(e.what());
    }
    data = ControllerReader(label).Read(file);
  } catch (const ControllerError& e) {
    Log::Error(std::string(requester) + ": " + e.what() + "; its animators do nothing");
  }
  controllers_.emplace(std::string(name), data);
  return data;
}

// --- the component: set-up --------------------------------------------------------------

void Animator::Reflect(TypeBuilder<Animator>& t) { t.Field("controller", &Animator::controller); }
static const RegisterType<Animator> registered("Animator");

// The pointer is null when the system has been cleared or destroyed first, or when OnCreate never
// ran.
Animator::~Animator() {
  if (system_) system_->Remove(*this);
}

// Joins the system at most once, since system_ is set from then on. A controller name known by now
// is loaded at once, so parameters can be set before the start.
void Animator::OnCreate() {
  if (!system_) {
    system_ = &GetWorld().animation();
    system_->Add(*this);
  }
  if (!controller.empty()) Load();
}

// Covers a controller name that was filled in after OnCreate. A load already tried, even one that
// failed, is not repeated.
void Animator::OnStart() {
  if (!loadTried_ && !controller.empty()) Load();
}

// Fetches the shared controller and builds this animator's own state beside it: parameters_,
// layers_ and events_ run parallel to the controller's lists, index for index. If the controller
// cannot be read, data_ stays null, and the methods that need it return early with an empty or
// default result.
void Animator::Load() {
  loadTried_ = true;
  data_ = GetWorld().animation().Controller(controller, Object().Path() + ": Animator");
  if (!data_) return;
  parameters_.clear();
  for (const AnimatorParameter& p : data_->parameters)
    parameters_.push_back({p.type == ParameterType::Trigger ? false : p.boolValue, p.intValue, p.floatValue});
  layers_.clear();
  for (const LayerData& layer : data_->layers) layers_.push_back({layer.defaultState, 0.0f, 0, layer.weight});
  events_.assign(data_->clips.size(), {});
  hasEvents_ = false;
  for (size_t c = 0; c < data_->clips.size(); ++c)
    for (const ClipEvent& e : data_->clips[c].events) {
      // Points into the shared controller, which data_ keeps alive. The clip's events are already
      // in time order, so the list needs no sorting.
      events_[c].push_back(&e);
      hasEvents_ = true;
    }
  // One flat array, layer after layer: part i of layer l lies at l * parts + i. With 2 layers and
  // 3 parts, part 2 of layer 1 is entry 5.
  layerPoses_.assign(data_->layers.size() * data_->parts.size(), Pose{});
  poses_.assign(data_->parts.size(), Pose{});
  posesCurrent_ = false;
  Wake();
}

bool Animator::IsLoaded() const { return data_ != nullptr; }

// --- parameters -------------------------------------------------------------------------

namespace {

const char* TypeWord(ParameterType type) {
  switch (type) {
    case ParameterType::Bool: return "bool";
    case ParameterType::Int: return "int";
    case ParameterType::Float: return "float";
    case ParameterType::Trigger: return "trigger";
  }
  return "?";
}

}  // namespace

// True the first time a key is seen by this animator, so a script asking for a wrong name each
// frame causes one report. A parameter name is one key for both faults, missing and of the wrong
// type.
bool Animator::FirstReport(std::string_view key) const {
  for (const std::string& k : reported_)
    if (k == key) return false;
  reported_.emplace_back(key);
  return true;
}

// Finds the animator's own value of a named parameter and checks its type. A missing name or a
// wrong type is reported once and gives null, which the setters ignore and the getters turn into
// false or 0. With triggerAsBool, a trigger passes as a bool; GetBool uses this to read one.
const Animator::ParameterValue* Animator::Find(std::string_view name, ParameterType type,
                                               bool triggerAsBool) const {
  if (!data_) return nullptr;
  for (size_t i = 0; i < data_->parameters.size(); ++i) {
    const AnimatorParameter& p = data_->parameters[i];
    if (p.name != name) continue;
    if (p.type == type || (triggerAsBool && p.type == ParameterType::Trigger)) return &parameters_[i];
    if (FirstReport(name))
      GetWorld().ReportError(*this, "parameters", "the parameter '" + std::string(name) + "' of " +
                                                      data_->label + " is of type " + TypeWord(p.type) +
                                                      ", not " + TypeWord(type));
    return nullptr;
  }
  if (FirstReport(name))
    GetWorld().ReportError(*this, "parameters",
                           data_->label + " has no parameter named '" + std::string(name) + "'");
  return nullptr;
}

Animator::ParameterValue* Animator::Find(std::string_view name, ParameterType type, bool triggerAsBool) {
  // Only drops the const added on the same line; this overload is called on an animator that may
  // be changed.
  return const_cast<ParameterValue*>(std::as_const(*this).Find(name, type, triggerAsBool));
}

void Animator::SetBool(std::string_view name, bool value) {
  if (ParameterValue* p = Find(name, ParameterType::Bool)) {
    p->boolValue = value;
    // A sleeping animator tests no transitions, so each parameter setter must wake it or the
    // change would go unnoticed.
    Wake();
  }
}

bool Animator::GetBool(std::string_view name) const {
  const ParameterValue* p = Find(name, ParameterType::Bool, true);
  return p && p->boolValue;
}

void Animator::SetInteger(std::string_view name, int value) {
  if (ParameterValue* p = Find(name, ParameterType::Int)) {
    p->intValue = value;
    Wake();
  }
}

int Animator::GetInteger(std::string_view name) const {
  const ParameterValue* p = Find(name, ParameterType::Int);
  return p ? p->intValue : 0;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (ParameterValue* p = Find(name, ParameterType::Float)) {
    p->floatValue = value;
    Wake();
  }
}

float Animator::GetFloat(std::string_view name) const {
  const ParameterValue* p = Find(name, ParameterType::Float);
  return p ? p->floatValue : 0.0f;
}

void Animator::SetTrigger(std::string_view name) {
  if (ParameterValue* p = Find(name, ParameterType::Trigger)) {
    // Stays set until a transition that tests it is taken or ResetTrigger clears it, so a trigger
    // set too early waits for its transition.
    p->boolValue = true;
    Wake();
  }
}

void Animator::ResetTrigger(std::string_view name) {
  if (ParameterValue* p = Find(name, ParameterType::Trigger)) {
    p->boolValue = false;
    Wake();
  }
}

// --- layers -----------------------------------------------------------------------------

int Animator::LayerIndex(std::string_view name) const {
  if (!data_) return -1;
  for (size_t i = 0; i < data_->layers.size(); ++i)
    if (data_->layers[i].name == name) return static_cast<int>(i);
  return -1;
}

// Does not wake the animator: weights affect only the mixing of poses, not states or clocks, so it
// is enough to have the poses sampled again.
void Animator::SetLayerWeight(int layer, float weight) {
  if (!data_) return;
  if (layer < 0 || layer >= LayerCount()) {
    if (FirstReport("#layer"))
      GetWorld().ReportError(*this, "SetLayerWeight",
                             data_->label + " has no layer " + std::to_string(layer) + " (it has " +
                                 std::to_string(LayerCount()) + ")");
    return;
  }
  // NaN is handled apart because std::clamp would let it through.
  layers_[static_cast<size_t>(layer)].weight = std::isnan(weight) ? 0.0f : std::clamp(weight, 0.0f, 1.0f);
  posesCurrent_ = false;
}

float Animator::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < LayerCount() ? layers_[static_cast<size_t>(layer)].weight : 0.0f;
}

// Needs no CatchUp, as a sleeping animator cannot change state. The view points into the shared
// controller.
std::string_view Animator::CurrentState(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  const size_t l = static_cast<size_t>(layer);
  return data_->layers[l].states[static_cast<size_t>(layers_[l].state)].name;
}

float Animator::StateTime(int layer) const {
  CatchUp();
  return layer >= 0 && layer < LayerCount() ? layers_[static_cast<size_t>(layer)].time : 0.0f;
}

// Loops played plus the share of the current one: 3 loops and 0.5 seconds into a 2 second clip
// give 3.25. A state without a clip uses a length of 1 second, matching how Advance counts its
// loops. Exit times are compared with this value.
float Animator::NormalizedTime(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return 0.0f;
  CatchUp();
  const size_t l = static_cast<size_t>(layer);
  const LayerState& s = layers_[l];
  const int clip = data_->layers[l].states[static_cast<size_t>(s.state)].clip;
  const float length = clip < 0 ? 1.0f : data_->clips[static_cast<size_t>(clip)].length;
  return static_cast<float>(s.loops) + s.time / length;
}

// --- clips and events -------------------------------------------------------------------

std::span<const AnimationClip> Animator::Clips() const {
  if (!data_) return {};
  return data_->clips;
}

// Adds an event to a clip for this animator alone; the shared controller is left as it is. Returns
// false when no controller is loaded or it has no such clip.
bool Animator::AddEvent(std::string_view clip, float time, std::string_view operation, OpArg argument) {
  if (!data_) return false;
  int index = -1;
  for (size_t i = 0; i < data_->clips.size(); ++i)
    if (data_->clips[i].name == clip) index = static_cast<int>(i);
  if (index < 0) {
    GetWorld().ReportError(*this, "AddEvent", data_->label + " has no clip named '" + std::string(clip) + "'");
    return false;
  }
  auto event = std::make_unique<ClipEvent>();
  event->time = time;
  event->operation = std::string(operation);
  event->argument = std::move(argument);
  const ClipEvent* added = event.get();
  // Held by unique pointer, so the address stored in the event lists stays good when addedEvents_
  // grows.
  addedEvents_.push_back(std::move(event));
  // While this animator is firing events its lists stay as they are; the new one joins
  // once the frame's events are done.
  if (firing_)
    pendingEvents_.push_back({index, added});
  else
    InsertEvent(index, added);
  Wake();
  return true;
}

// Inserts after events of equal time, so those fire in the order they were added, behind the ones
// from the file. The list stays in time order, as Fire needs.
void Animator::InsertEvent(int clip, const ClipEvent* event) {
  auto& list = events_[static_cast<size_t>(clip)];
  hasEvents_ = true;
  auto at = std::upper_bound(list.begin(), list.end(), event->time,
                             [](float t, const ClipEvent* e) { return t < e->time; });
  list.insert(at, event);
}

// --- the frame --------------------------------------------------------------------------

bool Animator::Update(float dt) {
  if (!data_) {
    sleepy_ = true;  // nothing to play until a load wakes it
    return true;
  }
  firing_ = true;
  // A frame that switched a state does not end in sleep: the new state's own transitions have not
  // been tested yet and may already hold.
  bool changed = false;
  for (int l = 0; l < LayerCount(); ++l) {
    if (TryTransitions(l)) changed = true;
    const size_t li = static_cast<size_t>(l);
    const StateData& state = data_->layers[li].states[static_cast<size_t>(layers_[li].state)];
    if (!Advance(l, dt * state.speed)) return false;
  }
  firing_ = false;
  // The firing loops are finished, so the lists may grow again without upsetting their iterators.
  for (const PendingEvent& p : pendingEvents_) InsertEvent(p.clip, p.event);
  pendingEvents_.clear();
  posesCurrent_ = false;
  // A frame that fired an event either switched a state or plays a clip with events, so
  // sleeping never skips one.
  sleepy_ = !changed && Quiet();
  return true;
}

// True when passing time alone can neither fire an event nor cause a transition. What is left are
// transitions that depend on parameters; those were just tested, and the setters wake the
// animator. Transitions from "Any" with an exit time count even when they lead to the current
// state.
bool Animator::Quiet() const {
  auto timed = [](const std::vector<Transition>& list) {
    return std::any_of(list.begin(), list.end(), [](const Transition& t) { return t.exitTime >= 0.0f; });
  };
  for (size_t l = 0; l < layers_.size(); ++l) {
    const LayerData& layer = data_->layers[l];
    const StateData& state = layer.states[static_cast<size_t>(layers_[l].state)];
    if (state.clip >= 0 && !events_[static_cast<size_t>(state.clip)].empty()) return false;
    if (timed(layer.anyTransitions) || timed(state.transitions)) return false;
  }
  return true;
}

// Brings a sleeping animator's clocks up to the present, so its times and poses read as if it had
// been updated each frame. It is const because the getters call it. An awake animator returns at
// once. Asleep since 10.0 and read at 12.5, a state of speed 2 moves on by 5 seconds.
void Animator::CatchUp() const {
  if (awakeSlot_ != kAsleep || !system_ || !data_) return;
  const double now = system_->TimeFor(*this);
  // Subtracted as doubles, then narrowed: a float holding a long running time would lose the small
  // steps.
  const float delta = static_cast<float>(now - asleepSince_);
  // Moved on before the activity test below, so time spent inactive is dropped rather than added
  // at a later read.
  asleepSince_ = now;
  // Time out of play does not count (as near as a sleeper can tell: it is out now).
  if (!(delta > 0.0f) || !IsStarted() || !IsActiveAndEnabled()) return;
  // Reading a sleeping animator moves its clock on to what it would show; the clips of a
  // quiet animator's states have no events, so nothing fires.
  Animator& self = const_cast<Animator&>(*this);
  for (size_t l = 0; l < layers_.size(); ++l)
    self.Advance(static_cast<int>(l), delta * data_->layers[l].states[static_cast<size_t>(layers_[l].state)].speed);
  posesCurrent_ = false;
}

// Puts the animator back on the awake list, or keeps it there.
void Animator::Wake() {
  if (awakeSlot_ != kAsleep) {
    // It may have had its turn in this pass and be marked to sleep at the end. If a later
    // animator's event then changes one of its parameters, this keeps it awake to test them next
    // frame.
    sleepy_ = false;
    return;
  }
  if (!system_) return;
  // Must come before AddAwake, after which the animator no longer counts as asleep and the time
  // slept would be lost.
  CatchUp();
  system_->AddAwake(*this);
}

// Takes at most one transition for the layer and says whether it did. Those from "Any" go before
// the state's own, and in each list the first that holds wins.
bool Animator::TryTransitions(int layer) {
  const size_t l = static_cast<size_t>(layer);
  const LayerData& data = data_->layers[l];
  LayerState& s = layers_[l];
  auto holds = [&](const Transition& t) {
    if (t.exitTime >= 0.0f && NormalizedTime(layer) < t.exitTime) return false;
    for (const Condition& c : t.conditions) {
      const ParameterValue& v = parameters_[static_cast<size_t>(c.parameter)];
      // Greater and Less serve both int and float parameters, so the type picks the pair of values
      // to compare.
      const ParameterType type = data_->parameters[static_cast<size_t>(c.parameter)].type;
      bool ok = false;
      switch (c.kind) {
        case Condition::Kind::Is: ok = v.boolValue == c.boolValue; break;
        case Condition::Kind::Trigger: ok = v.boolValue; break;
        case Condition::Kind::Equals: ok = v.intValue == c.intValue; break;
        case Condition::Kind::NotEquals: ok = v.intValue != c.intValue; break;
        case Condition::Kind::Greater:
          ok = type == ParameterType::Int ? v.intValue > c.intValue : v.floatValue > c.floatValue;
          break;
        case Condition::Kind::Less:
          ok = type == ParameterType::Int ? v.intValue < c.intValue : v.floatValue < c.floatValue;
          break;
      }
      if (!ok) return false;
    }
    return true;
  };
  const Transition* chosen = nullptr;
  // Transitions from "Any" skip the current state; otherwise one whose conditions keep holding
  // would restart it every frame. A state's own transition may lead back to itself and does
  // restart it.
  for (const Transition& t : data.anyTransitions)
    if (t.to != s.state && holds(t)) {
      chosen = &t;
      break;
    }
  if (!chosen)
    for (const Transition& t : data.states[static_cast<size_t>(s.state)].transitions)
      if (holds(t)) {
        chosen = &t;
        break;
      }
  if (!chosen) return false;
  // Only the transition taken uses up its triggers. One that failed on another condition leaves
  // them set.
  for (const Condition& c : chosen->conditions)
    if (c.kind == Condition::Kind::Trigger) parameters_[static_cast<size_t>(c.parameter)].boolValue = false;
  // The new state starts at time 0 and is advanced in the same frame. An event at time 0 fires
  // then, because Fire includes its start time.
  s.state = chosen->to;
  s.time = 0.0f;
  s.loops = 0;
  return true;
}

// Moves a layer's clock and fires the events it passes. Afterwards the time is below the length
// for a looping clip and at most the length for one that plays once. False means the scene is
// gone, and then neither s nor the animator may be used.
bool Animator::Advance(int layer, float delta) {
  LayerState& s = layers_[static_cast<size_t>(layer)];
  // Written this way round so that NaN also counts as no movement. A stopped clock fires nothing,
  // not even an event at the current time.
  if (!(delta > 0.0f)) return true;
  const int clip = data_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(s.state)].clip;
  if (clip < 0) {
    // A state without a clip keeps time in one-second lengths for its exit times.
    s.time += delta;
    // From 0.75 with a delta of 1.5 the time is 2.25: two loops are added and 0.25 stays.
    const float whole = std::floor(s.time);
    s.loops += static_cast<int>(whole);
    s.time -= whole;
    return true;
  }
  const AnimationClip& c = data_->clips[static_cast<size_t>(clip)];
  const float length = c.length;
  if (!c.loop) {
    // A clip that plays once rests at its end without firing that end again. Its loop count stays
    // 0, so its normalized time stops at 1 and an exit time above 1 is not reached.
    if (s.time >= length) return true;
    const float from = s.time;
    const bool reachesEnd = from + delta >= length;
    s.time = reachesEnd ? length : from + delta;
    return Fire(clip, from, s.time, reachesEnd);
  }
  // Bounds the events a very long frame can fire. Whole loops over the limit are counted but not
  // played: were the limit 4, a delta of 10.5 on a 1 second clip would skip 6 loops and play the
  // remaining 4.5 seconds.
  if (delta > length * static_cast<float>(kMaxLoopsPerFrame)) {
    const int skipped = static_cast<int>(delta / length) - kMaxLoopsPerFrame;
    s.loops += skipped;
    delta -= static_cast<float>(skipped) * length;
  }
  // Plays the delta piece by piece, split at the loop ends. At 0.8 in a 1 second clip, a delta of
  // 0.5 fires from 0.8 up to and at 1.0, adds a loop, then fires from 0 up to but not at 0.3.
  while (true) {
    const float from = s.time;
    if (from + delta < length) {
      s.time = from + delta;
      return Fire(clip, from, s.time, false);
    }
    // The loop ends: events up to and at the length fire, then the next loop begins at 0.
    delta -= length - from;
    // The clock is moved before the events fire: an operation may read it, and after a failed Fire
    // it must not be written.
    s.time = 0.0f;
    ++s.loops;
    if (!Fire(clip, from, length, true)) return false;
    // A delta used up exactly leaves the time at 0. Events at 0 are then fired by the next
    // advance, which starts there.
    if (!(delta > 0.0f)) return true;
  }
}

// Fires the events of a clip from one time to another in order, the start included and the end
// left out unless inclusive. An event that falls exactly between two frames so fires once, in the
// second. At a clip's end no further piece begins at that time, so the end is included.
bool Animator::Fire(int clip, float from, float to, bool inclusive) {
  if (!hasEvents_) return true;
  const std::vector<const ClipEvent*>& list = events_[static_cast<size_t>(clip)];
  auto it = std::lower_bound(list.begin(), list.end(), from,
                             [](const ClipEvent* e, float t) { return e->time < t; });
  for (; it != list.end(); ++it) {
    const ClipEvent& e = **it;
    if (inclusive ? e.time > to : e.time >= to) break;
    // Stops at once: the list belongs to the animator, which may be gone.
    if (!CallEvent(e)) return false;
  }
  return true;
}

// Calls the event's operation on the first component of the object that has one of that name. A
// missing operation is reported and play goes on. False means the animator may no longer exist.
bool Animator::CallEvent(const ClipEvent& event) {
  // Copied to locals before the call, as system_ cannot be read afterwards if the animator has
  // been destroyed.
  AnimationSystem* system = system_;
  const uint64_t generation = system ? system->generation_ : 0;
  World& world = GetWorld();
  Component* receiver = nullptr;
  for (const auto& c : Object().Components())
    if (c->Type().FindOperation(event.operation)) {
      receiver = c.get();
      break;
    }
  if (!receiver) {
    world.ReportError(*this, "clip event",
                      "no component of this object has an operation named '" + event.operation + "'");
    return true;
  }
  world.CallOperation(*receiver, event.operation, event.argument);
  // The call may have unloaded the scene, this animator with it: look only at the system.
  return system && system->generation_ == generation;
}

// Fills layerPoses_ with each layer's own pose and poses_ with their mix, unless both are up to
// date. It runs only when poses are asked for, so animators whose poses go unread cost no
// sampling.
void Animator::SamplePoses() const {
  // Must come before the test of posesCurrent_, because catching up clears it.
  CatchUp();
  if (posesCurrent_ || !data_) return;
  posesCurrent_ = true;
  const size_t parts = data_->parts.size();
  if (parts == 0) return;
  for (size_t l = 0; l < layers_.size(); ++l) {
    Pose* poses = &layerPoses_[l * parts];
    // Back to the default pose first, so values of an earlier state do not linger. Channels that
    // no track keys keep their default weight, and the mixing below leaves out those with weight
    // 0.
    std::fill(poses, poses + parts, Pose{});
    const int clip = data_->layers[l].states[static_cast<size_t>(layers_[l].state)].clip;
    if (clip < 0) continue;
    const float t = layers_[l].time;
    for (const PoseTrack& track : data_->clips[static_cast<size_t>(clip)].tracks) {
      Pose& p = poses[track.part];
      auto linear = [](glm::vec3 a, glm::vec3 b, float f) { return glm::mix(a, b, f); };
      switch (track.channel) {
        case PoseChannel::Position:
          p.position = Sample(track.keys, t, linear);
          p.positionWeight = 1.0f;
          break;
        case PoseChannel::Rotation:
          p.rotation = Sample(track.rotations, t, [](glm::quat a, glm::quat b, float f) { return glm::slerp(a, b, f); });
          p.rotationWeight = 1.0f;
          break;
        case PoseChannel::Scale:
          p.scale = Sample(track.keys, t, linear);
          p.scaleWeight = 1.0f;
          break;
      }
    }
  }
  // Each layer overrides what it keys, mixed by its weight with the layers below. With W0
  // the share the layers below hold and w this layer's weight, the share becomes
  // 1 - (1 - W0)(1 - w) and the value moves towards this layer's by w over that share, so
  // the renderer's mix(rest, value, share) equals mixing layer by layer from the rest pose.
  std::fill(poses_.begin(), poses_.end(), Pose{});
  // Two layers of weight 0.5 show the sum: the first gives share 0.5 and is taken whole (0.5 /
  // 0.5); the second gives share 0.75 and is mixed in by 0.5 / 0.75 = 2/3. Together that is 0.25
  // of the rest pose, 0.25 of the first layer and 0.5 of the second.
  for (size_t l = 0; l < layers_.size(); ++l) {
    const float w = layers_[l].weight;
    // Besides saving work, this avoids 0 / 0: a weight of 0 over an empty share gives a total of
    // 0.
    if (w <= 0.0f) continue;
    const Pose* layer = &layerPoses_[l * parts];
    for (size_t i = 0; i < parts; ++i) {
      Pose& out = poses_[i];
      const Pose& in = layer[i];
      auto share = [w](float below) { return 1.0f - (1.0f - below) * (1.0f - w); };
      // Each channel keeps its own share, so a layer that keys only rotation leaves position and
      // scale to the layers below.
      if (in.positionWeight > 0.0f) {
        const float total = share(out.positionWeight);
        out.position = glm::mix(out.position, in.position, w / total);
        out.positionWeight = total;
      }
      if (in.rotationWeight > 0.0f) {
        const float total = share(out.rotationWeight);
        out.rotation = glm::slerp(out.rotation, in.rotation, w / total);
        out.rotationWeight = total;
      }
      if (in.scaleWeight > 0.0f) {
        const float total = share(out.scaleWeight);
        out.scale = glm::mix(out.scale, in.scale, w / total);
        out.scaleWeight = total;
      }
    }
  }
}

// --- poses ------------------------------------------------------------------------------

std::span<const std::string> Animator::PartNames() const {
  if (!data_) return {};
  return data_->parts;
}

// The poses of one layer before its weight is applied, one for each part. The span looks into
// layerPoses_, so a later sampling changes what it shows and loading again may leave it dangling.
std::span<const Pose> Animator::LayerPoses(int layer) const {
  if (layer < 0 || layer >= LayerCount() || !data_) return {};
  SamplePoses();
  const size_t parts = data_->parts.size();
  return std::span<const Pose>(layerPoses_).subspan(static_cast<size_t>(layer) * parts, parts);
}

// The mixed pose of a named part, or null when no clip of the controller names it. Sampling waits
// until the name is found. The pointer leads into poses_, whose values the next sampling
// overwrites, so it is meant for use at once.
const Pose* Animator::PartPose(std::string_view part) const {
  if (!data_) return nullptr;
  for (size_t i = 0; i < data_->parts.size(); ++i)
    if (data_->parts[i] == part) {
      SamplePoses();
      return &poses_[i];
    }
  return nullptr;
}

}  // namespace relic
