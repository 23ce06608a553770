/*
 * Turns JSON text into detached scene objects, template roots and shared data assets, or throws a
 * SceneError that says where the mistake is. AssetLibrary checks the name, reads the file and
 * parses it, then hands the JSON to a SceneFileReader made for that one file. The reader builds
 * the object tree first and settles references between objects afterwards, because a reference may
 * point at an object further down the file. References to templates and assets go back to the
 * library, which may start another reader inside the first. Finished templates and assets are kept
 * by name, while scenes are built afresh on each call.
 */
#include "platform/scene_loading.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/world.h"

namespace relic {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::string text;
  const FileReadResult read = ReadRegularFile(file, AssetLibrary::kMaxFileBytes, text);
  // The error gives only the file name, not the full path on disk.
  if (read.status != ReadStatus::Read)
    throw SceneError(file.filename().string() + ": cannot be read (" + read.problem + ")");
  return text;
}

// The deepest nesting of arrays and objects in a JSON text, counted in one pass that skips
// strings; it stops counting once `limit` is passed. Malformed text is the parser's to refuse.
int NestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // A backslash hides the character after it, so the escaped quote in "a\"[" does not end the
      // string and its bracket is not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // With a limit of 64 this returns 65 at the 65th open bracket, which is enough for the
      // caller to refuse the text.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Json ParseJson(std::string_view label, std::string_view text) {
  // The depth is checked before the parse, so no deep tree is ever built; the plain parser
  // then takes time linear in the text.
  if (NestingDepth(text, AssetLibrary::kMaxDepth) > AssetLibrary::kMaxDepth)
    throw SceneError(std::string(label) + ": nesting deeper than " +
                     std::to_string(AssetLibrary::kMaxDepth) + " levels is refused");
  try {
    // The parser's exceptions are rethrown as SceneError, so callers have one type to catch and
    // the message carries the label.
    return Json::parse(text);
  } catch (const Json::exception& e) {
    throw SceneError(std::string(label) + ": not valid JSON: " + e.what());
  }
}

// Reads one scene, template or data asset file, and says where any mistake is.
class SceneFileReader final : public LoadContext {
 public:
  // A reader serves one file: its roots, deferred references and current location are never reset
  // for a second one.
  SceneFileReader(World& world, AssetLibrary& library, std::string label, bool isTemplate)
      : world_(world), library_(library), label_(std::move(label)), template_(isTemplate) {}

  // Runs during unwinding too. Only roots are listed, since children hang from their parents'
  // transforms.
  ~SceneFileReader() override {
    // On a failed load nothing stays behind.
    if (!done_)
      for (SceneObject* root : roots_) world_.DeleteDetached(*root);
  }

  // Builds the location from whatever is set at the moment of the throw, so the code that reads
  // must keep objectPath_, component_ and field_ in step with its position.
  [[noreturn]] void Fail(std::string_view message) override {
    std::string where = label_;
    if (!objectPath_.empty()) where += ": object '" + objectPath_ + "'";
    if (!component_.empty()) where += ": component " + component_;
    if (!field_.empty()) where += ": field " + field_;
    throw SceneError(where + ": " + std::string(message));
  }

  void DeferObject(std::string path, std::function<void(SceneObject&)> assign) override {
    if (asset_) Fail("a data asset cannot refer to scene objects");
    // The current location is stored with the reference, because by the time Resolve runs the
    // reader has moved on and an error would otherwise name the wrong place.
    deferred_.push_back({std::move(path), std::move(assign), objectPath_, component_, field_});
  }

  // An error inside the other file is wrapped with the location of the reference here, so nested
  // failures read as a chain from the outer file inwards.
  SceneObject& Template(std::string_view name) override {
    try {
      return library_.Template(name);
    } catch (const SceneError& e) {
      Fail(std::string("template @") + std::string(name) + ": " + e.what());
    }
  }

  std::shared_ptr<DataAsset> Asset(std::string_view name) override {
    try {
      return library_.Asset(name);
    } catch (const SceneError& e) {
      Fail(std::string("data asset $") + std::string(name) + ": " + e.what());
    }
  }

  // Saves the old length, then extends the path. Pushing items, [2] and size gives "items[2].size"
  // and stacks the lengths 0, 5 and 8; an index takes no dot before it.
  void PushField(std::string name) override {
    fieldStack_.push_back(field_.size());
    if (!field_.empty() && name[0] != '[') field_ += ".";
    field_ += name;
  }
  void PopField() override {
    // Cutting back to the saved length undoes exactly one push, so pushes and pops must pair up.
    field_.resize(fieldStack_.back());
    fieldStack_.pop_back();
  }

  // A scene: {"objects": [...]}, with an optional note of the tool that wrote it.
  std::vector<SceneObject*> ReadScene(const Json& file) {
    if (!file.is_object()) Fail("expected an object with \"objects\"");
    for (const auto& [key, value] : file.items()) {
      if (key == kGeneratedNote) {
        ReadGeneratedNote(value);
      } else if (key != "objects") {
        Fail("unknown key '" + key + "'");
      }
    }
    // The key is checked before it is indexed, because indexing a const JSON object with a missing
    // key is undefined.
    if (!file.contains("objects") || !file["objects"].is_array())
      Fail("expected \"objects\" to be a list");
    for (const Json& object : file["objects"]) ReadObject(object, nullptr, 1);
    Resolve();
    // Set only after Resolve, so that a bad reference still makes the destructor delete the
    // objects already built.
    done_ = true;
    return roots_;
  }

  // A template: one object.
  SceneObject& ReadTemplate(const Json& file) {
    ReadObject(file, nullptr, 1);
    Resolve();
    done_ = true;
    // ReadObject ran once without a parent, so there is exactly one root.
    return *roots_.front();
  }

  // A data asset: {"type": ..., fields...}.
  std::shared_ptr<DataAsset> ReadAsset(const Json& file, std::string_view name) {
    asset_ = true;
    if (!file.is_object() || !file.contains("type") || !file["type"].is_string())
      Fail("expected an object with a \"type\"");
    const std::string type = file["type"].get<std::string>();
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info || !info->createAsset) Fail("'" + type + "' is not a data asset type");
    std::shared_ptr<DataAsset> asset = info->createAsset();
    asset->assetName = std::string(name);
    // The asset's type takes the component's place in error messages.
    component_ = type;
    if (file.contains(kGeneratedNote)) ReadGeneratedNote(file[kGeneratedNote]);
    info->ReadFields(asset.get(), file, *this, {"type", kGeneratedNote});
    done_ = true;
    return asset;
  }

 private:
  // The key under which a generated file names the tool that wrote it, so that a person
  // editing the file learns that the next run of the tool overwrites it. The loader only
  // checks that it is text.
  static constexpr const char* kGeneratedNote = "generated";

  void ReadGeneratedNote(const Json& value) {
    if (!value.is_string()) Fail(std::string("\"") + kGeneratedNote + "\" must be text");
  }

  struct Deferred {
    std::string path;
    std::function<void(SceneObject&)> assign;
    std::string objectPath, component, field;
  };

  SceneObject& ReadObject(const Json& j, Transform* parent, int depth) {
    // A child object adds one level here but two in the JSON: its list and itself.
    if (depth > AssetLibrary::kMaxDepth)
      Fail("objects nested deeper than " + std::to_string(AssetLibrary::kMaxDepth) + " levels");
    if (!j.is_object()) Fail("expected an object, got " + TypeNameOf(j));
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
      Fail("an object needs a \"name\"");
    const std::string name = j["name"].get<std::string>();
    // FindPath splits paths at '/', so an object with one in its name could not be reached.
    if (name.find('/') != std::string::npos) Fail("object name '" + name + "' contains '/'");
    const std::string outerPath = objectPath_;
    // A child Leg of Table gets the path "Table/Leg". After a failure the path is left as it is,
    // since Fail has already used it.
    objectPath_ = outerPath.empty() ? name : outerPath + "/" + name;

    SceneObject& object = world_.NewDetachedObject(name);
    object.template_ = template_;
    // The object is attached before its keys are read, so a failure further down can still reach
    // it through its root.
    if (parent) {
      object.transform.parent_ = parent;
      parent->AddChild(object.transform);
    } else {
      roots_.push_back(&object);  // owned for cleanup until the file is done
    }
    for (const auto& [key, value] : j.items()) {
      if (key == "name") continue;
      // A template's root may carry the note of the tool that wrote the file.
      if (key == kGeneratedNote && depth == 1 && template_) {
        ReadGeneratedNote(value);
        continue;
      }
      PushField(key);
      if (key == "tag") {
        std::string tag;
        ReadValue(value, tag, *this);
        // The object stores a pointer to the text, so it must point at text that outlives the
        // local string.
        object.tag_ = tag.empty() ? &SceneObject::UntaggedText() : &SceneObject::KeptTag(tag);
      } else if (key == "active") {
        bool active = true;
        ReadValue(value, active, *this);
        object.activeSelf_ = active;
      } else if (key == "position") {
        glm::vec3 position = object.transform.LocalPosition();
        ReadValue(value, position, *this);
        object.transform.SetLocalPosition(position);
      } else if (key == "rotation") {
        glm::vec3 euler(0.0f);
        ReadValue(value, euler, *this);
        object.transform.SetLocalRotation(FromEuler(euler));
      } else if (key == "scale") {
        // A single number scales evenly: 2 becomes (2, 2, 2).
        if (value.is_number()) {
          float s = 1.0f;
          ReadValue(value, s, *this);
          object.transform.SetLocalScale(glm::vec3(s));
        } else {
          glm::vec3 scale = object.transform.LocalScale();
          ReadValue(value, scale, *this);
          object.transform.SetLocalScale(scale);
        }
      } else if (key == "components") {
        // The key is popped first so that field paths inside a component start empty, instead of
        // with "components". The continue below then skips the pop at the end of the loop, which
        // would be one too many.
        PopField();
        if (!value.is_array()) Fail("\"components\" must be a list");
        for (const Json& c : value) ReadComponent(object, c);
        continue;
      } else if (key == "children") {
        PopField();
        if (!value.is_array()) Fail("\"children\" must be a list");
        for (const Json& child : value) ReadObject(child, &object.transform, depth + 1);
        continue;
      } else {
        // Popped so that the message names the key once, not also as a field.
        PopField();
        Fail("unknown key '" + key + "'");
      }
      PopField();
    }
    objectPath_ = outerPath;
    return object;
  }

  void ReadComponent(SceneObject& object, const Json& j) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
      Fail("a component needs a \"type\"");
    const std::string type = j["type"].get<std::string>();
    // Set before the lookup, so an unknown type is named in the error.
    component_ = type;
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info || !info->create) Fail("unknown component type");
    Component& c = object.AddComponent(info->create(), *info);
    if (j.contains("enabled")) {
      PushField("enabled");
      ReadValue(j["enabled"], c.enabled, *this);
      PopField();
    }
    info->ReadFields(info->self(c), j, *this, {"type", "enabled"});
    // Cleared so that later errors in the same object do not blame this component.
    component_.clear();
  }

  // Finds the object at a path among the file's roots (a template: below its root).
  SceneObject& FindPath(const std::string& path) {
    // A template's root is not named in its own paths, so "." stands for it.
    if (template_ && path == ".") return *roots_.front();
    std::vector<Transform*> level;
    if (template_) {
      level = roots_.front()->transform.Children();
    } else {
      for (SceneObject* r : roots_) level.push_back(&r->transform);
    }
    SceneObject* found = nullptr;
    size_t start = 0;
    // Takes one part per round: for "Table/Leg" it finds Table among the roots, then Leg among
    // Table's children. An empty part matches nothing, as ReadObject refuses empty names.
    while (true) {
      const size_t slash = path.find('/', start);
      const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // The whole level is counted rather than stopping at the first match, so siblings may share
      // a name until a path has to choose between them.
      int matches = 0;
      for (Transform* t : level)
        if (t->Object().name == part) {
          found = &t->Object();
          ++matches;
        }
      if (matches == 0) Fail("no object at path '" + path + "'");
      if (matches > 1)
        Fail("the path '" + path + "' is ambiguous: " + std::to_string(matches) +
             " objects are named '" + part + "'");
      if (slash == std::string::npos) return *found;
      level = found->transform.Children();
      start = slash + 1;
    }
  }

  // Needs the complete tree, so it runs after the last ReadObject. Each reference's saved location
  // is put back first, so Fail reports where it was written.
  void Resolve() {
    for (Deferred& d : deferred_) {
      objectPath_ = d.objectPath;
      component_ = d.component;
      field_ = d.field;
      d.assign(FindPath(d.path));
    }
    objectPath_.clear();
    component_.clear();
    field_.clear();
  }

  World& world_;
  AssetLibrary& library_;
  std::string label_;
  bool template_;
  bool asset_ = false;
  // While false, the destructor deletes the roots; once true, they belong to the caller.
  bool done_ = false;
  std::vector<SceneObject*> roots_;
  std::vector<Deferred> deferred_;
  std::string objectPath_, component_, field_;
  // The length of field_ before each open push.
  std::vector<size_t> fieldStack_;
};

// Refusing '/' and a leading dot keeps names such as "../x" out, while "Level.2" passes. The cast
// matters because isalnum is undefined for negative char values.
bool IsPlainAssetName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      return false;
  return true;
}

AssetLibrary::AssetLibrary(World& world) : world_(world) {}
AssetLibrary::~AssetLibrary() = default;

// References handed out by Template dangle after this, while assets live on for as long as someone
// holds their shared_ptr.
void AssetLibrary::Clear() {
  for (auto& [name, root] : templates_) world_.DeleteDetached(*root);
  templates_.clear();
  assets_.clear();
}

SceneObject& AssetLibrary::Template(std::string_view name) {
  if (auto it = templates_.find(name); it != templates_.end()) return *it->second;
  if (!IsPlainAssetName(name)) throw SceneError("'" + std::string(name) + "' is not a template name");
  // If A uses B and B uses A, loading_ holds A and B when A is asked for again, and the load stops
  // here instead of recursing without end.
  for (const std::string& loading : loading_)
    if (loading == name) throw SceneError("templates refer to each other in a loop");
  const std::string label = "templates/" + std::string(name) + ".json";
  const std::filesystem::path file = world_.AssetDir() / label;
  if (!std::filesystem::exists(file)) throw SceneError(label + ": no such template");
  loading_.emplace_back(name);
  // Removes the name on a throw as well; otherwise a failed template would look like a loop on the
  // next try. Loads nest, so the last entry is this call's own.
  struct PopLoading {
    std::vector<std::string>& list;
    ~PopLoading() { list.pop_back(); }
  } pop{loading_};
  SceneObject& root = BuildTemplateFromText(label, ReadText(file));
  // Kept only after a full build, so a failed template is read again when next asked for.
  // Templates it referred to that did load stay kept.
  templates_.emplace(std::string(name), &root);
  return root;
}

std::shared_ptr<DataAsset> AssetLibrary::Asset(std::string_view name) {
  if (auto it = assets_.find(name); it != assets_.end()) return it->second;
  if (!IsPlainAssetName(name)) throw SceneError("'" + std::string(name) + "' is not a data asset name");
  const std::string label = "data/" + std::string(name) + ".json";
  const std::filesystem::path file = world_.AssetDir() / label;
  if (!std::filesystem::exists(file)) throw SceneError(label + ": no such data asset");
  SceneFileReader reader(world_, *this, label, false);
  std::shared_ptr<DataAsset> asset = reader.ReadAsset(ParseJson(label, ReadText(file)), name);
  // Later calls share this same instance, so a change made through one holder is seen by the
  // others.
  assets_.emplace(std::string(name), asset);
  return asset;
}

std::vector<SceneObject*> AssetLibrary::BuildScene(std::string_view sceneName) {
  if (!IsPlainAssetName(sceneName)) throw SceneError("'" + std::string(sceneName) + "' is not a scene name");
  const std::string label = "scenes/" + std::string(sceneName) + ".json";
  // There is no separate check that the file exists; ReadText throws if it cannot be read.
  return BuildFromText(label, ReadText(world_.AssetDir() / label));
}

std::vector<SceneObject*> AssetLibrary::BuildFromText(std::string_view fileLabel, std::string_view text) {
  SceneFileReader reader(world_, *this, std::string(fileLabel), false);
  // The parsed JSON is a temporary that lasts until ReadScene returns, which covers Resolve too.
  return reader.ReadScene(ParseJson(fileLabel, text));
}

SceneObject& AssetLibrary::BuildTemplateFromText(std::string_view fileLabel, std::string_view text) {
  SceneFileReader reader(world_, *this, std::string(fileLabel), true);
  return reader.ReadTemplate(ParseJson(fileLabel, text));
}

void LoadScene(std::string_view name) { World::Current().LoadScene(name); }

const std::string& ActiveSceneName() { return World::Current().ActiveSceneName(); }

}  // namespace relic
