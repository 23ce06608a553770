// Per-type reflection: the fields a scene file may set and the operations that can be
// called by name.
//
// Each type describes itself once, in a static `Reflect` member (so it may name private
// members), and is registered under its scene-file name:
//
//     void LevelManager::Reflect(TypeBuilder<LevelManager>& t) {
//       t.Field("_timeWaitWin", &LevelManager::_timeWaitWin)
//        .Operation("LevelStart", &LevelManager::LevelStart);
//     }
//     static const RegisterType<LevelManager> registered("LevelManager");
//
// A field kept private behind a getter and a setter is described by the pair, so that every
// write goes through the setter: `t.Field("size", &BoxCollider::Size, &BoxCollider::SetSize)`.
//
// Field values are read from JSON by the `ReadValue` overloads below (numbers, strings,
// enum names, vectors, colours, lists, records, references, templates, data assets), and
// references inside copied object trees are remapped by the `RemapValue` overloads.
// Operations take nothing or one int, float, bool or string.
//
// This header sees JSON only as a declared type (json_fwd.hpp): every look into a value
// goes through the few readers declared below and defined in reflect.cpp, so a component's
// file compiles without the JSON library's templates. Files that parse or build JSON
// include <nlohmann/json.hpp> themselves.
//
// It does NOT write JSON back out (scene files are read, never saved), call operations
// with more than one argument, or see fields and operations a type does not describe in
// its Reflect.
#pragma once

#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/ref.h"

// Sections: enumerations, type descriptions, reference fields

namespace relic {

class Component;
class SceneObject;
class Transform;
using Json = nlohmann::json;
using Color = glm::vec4;

// A stored object of the game that lives outside any scene and is shared by reference
// (assets/data/<Name>.json, named "$Name" in scene files).
class DataAsset {
 public:
  virtual ~DataAsset() = default;
  std::string assetName;
};

// A field that refers to a data asset. Using an unset one throws MissingReference, which
// the frame loop reports, instead of crashing.
template <class T>
class Asset {
 public:
  Asset() = default;
  Asset(std::shared_ptr<T> p) : p_(std::move(p)) {}
  T* operator->() const { return &Checked(); }
  T& operator*() const { return Checked(); }
  T* Get() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T& Checked() const {
    if (!p_) throw MissingReference("a data asset reference is not set");
    return *p_;
  }
  std::shared_ptr<T> p_;
};

// The argument of an operation called by name.
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;

// What a field reader may ask of the file being loaded.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Stops the load with an error naming the file, object path, component and field.
  [[noreturn]] virtual void Fail(std::string_view message) = 0;
  // Resolves an object path once every object of the file exists.
  virtual void DeferObject(std::string path, std::function<void(SceneObject&)> assign) = 0;
  // The root of a template ("@Name"), loaded once.
  virtual SceneObject& Template(std::string_view name) = 0;
  // A data asset ("$Name"), loaded once and shared.
  virtual std::shared_ptr<DataAsset> Asset(std::string_view name) = 0;
  // Names the nested field being read, for error messages.
  virtual void PushField(std::string name) = 0;
  virtual void PopField() = 0;
};

// Maps slots of a copied tree to the slots of the copy.
class RemapTable {
 public:
  virtual ~RemapTable() = default;
  virtual HandleId Map(HandleId id) const = 0;
};

struct FieldInfo {
  std::string name;
  std::function<void(void* self, const Json& value, LoadContext& ctx)> read;
  std::function<void(void* self, const RemapTable& table)> remap;
};

struct OperationInfo {
  std::string name;
  std::function<void(Component& self, const OpArg& arg)> call;
};

struct TypeInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  // Components: make a fresh one, clone one (fields only), and find the T inside.
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::function<void*(Component&)> self;
  // Components: whether the type has its own OnFrame, OnLateFrame and OnPhysicsStep (the
  // world calls each only on the types that do; true when not known).
  bool hasFrame = true;
  bool hasLateFrame = true;
  bool hasPhysicsStep = true;
  // Data assets: make a fresh one.
  std::function<std::shared_ptr<DataAsset>()> createAsset;

  const FieldInfo* FindField(std::string_view field) const;
  const OperationInfo* FindOperation(std::string_view operation) const;
  // Reads every field of a JSON object into `self`; `skip` lists keys handled elsewhere.
  void ReadFields(void* self, const Json& object, LoadContext& ctx,
                  std::initializer_list<std::string_view> skip = {}) const;
  void RemapFields(void* self, const RemapTable& table) const;
};

// The registry of named types (components and data assets).
class TypeRegistry {
 public:
  static const TypeInfo* Find(std::string_view name);
  static void Add(TypeInfo& info);
  static std::vector<std::string> Names();
};

// --- enumerations -----------------------------------------------------------------------
// An enumeration lists its declared names once, in order of value:
//     template <> struct EnumNames<TypeButton> {
//       static constexpr std::array<std::string_view, 3> names{"Win", "Lose", "Restart"};
//     };

template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// The declared name of a value; a value without a name raises std::out_of_range.
template <NamedEnum E>
std::string_view EnumName(E value) {
  const auto i = static_cast<long long>(value);
  const auto& names = EnumNames<E>::names;
  if (i < 0 || i >= static_cast<long long>(names.size()))
    throw std::out_of_range("no name for value " + std::to_string(i));
  return names[static_cast<size_t>(i)];
}

// The value of a declared name; false when no value has that name.
template <NamedEnum E>
bool EnumFromName(std::string_view name, E& out) {
  const auto& names = EnumNames<E>::names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) {
      out = static_cast<E>(i);
      return true;
    }
  return false;
}

// --- type descriptions ------------------------------------------------------------------

template <class T>
class TypeBuilder;

template <class T>
concept Reflected = requires(TypeBuilder<T>& b) { T::Reflect(b); };

template <class T>
TypeInfo& TypeOf();

// Readers of field values.
void ReadValue(const Json& j, bool& out, LoadContext& ctx);
void ReadValue(const Json& j, int& out, LoadContext& ctx);
void ReadValue(const Json& j, float& out, LoadContext& ctx);
void ReadValue(const Json& j, double& out, LoadContext& ctx);
void ReadValue(const Json& j, std::string& out, LoadContext& ctx);
void ReadValue(const Json& j, glm::vec2& out, LoadContext& ctx);
void ReadValue(const Json& j, glm::vec3& out, LoadContext& ctx);
void ReadValue(const Json& j, glm::vec4& out, LoadContext& ctx);
void ReadObjectRef(const Json& j, LoadContext& ctx, std::function<void(SceneObject&)> assign);
std::string TypeNameOf(const Json& j);

// The parts of a value that the templates below need, checked (each fails the load with
// what was expected and what the file has).
std::string ReadEnumName(const Json& j, LoadContext& ctx);
size_t ReadListSize(const Json& j, LoadContext& ctx);
const Json& ListItem(const Json& list, size_t index);
// A data asset's name without its '$'; empty for null (an unset reference).
std::string ReadAssetName(const Json& j, LoadContext& ctx);
void ExpectObject(const Json& j, LoadContext& ctx);

template <NamedEnum E>
void ReadValue(const Json& j, E& out, LoadContext& ctx) {
  const std::string name = ReadEnumName(j, ctx);
  if (!EnumFromName(name, out)) ctx.Fail("'" + name + "' is not a value of this enumeration");
}

template <class T>
void ReadValue(const Json& j, std::vector<T>& out, LoadContext& ctx) {
  const size_t size = ReadListSize(j, ctx);
  out.clear();
  out.resize(size);
  for (size_t i = 0; i < size; ++i) {
    ctx.PushField("[" + std::to_string(i) + "]");
    ReadValue(ListItem(j, i), out[i], ctx);
    ctx.PopField();
  }
}

template <class T>
void ReadValue(const Json& j, Ref<T>& out, LoadContext& ctx);

template <class T>
void ReadValue(const Json& j, Asset<T>& out, LoadContext& ctx) {
  const std::string name = ReadAssetName(j, ctx);
  if (name.empty()) {
    out = {};
    return;
  }
  auto asset = std::dynamic_pointer_cast<T>(ctx.Asset(name));
  if (!asset) ctx.Fail("data asset $" + name + " has the wrong type");
  out = std::move(asset);
}

// A plain record (a struct with a Reflect member) read from a JSON object.
template <Reflected T>
  requires(!std::is_base_of_v<Component, T>)
void ReadValue(const Json& j, T& out, LoadContext& ctx) {
  ExpectObject(j, ctx);
  TypeOf<T>().ReadFields(&out, j, ctx);
}

// Remappers of references inside copies; everything that is not a reference stays.
template <class T>
void RemapValue(T&, const RemapTable&) {}
template <class T>
void RemapValue(Ref<T>& ref, const RemapTable& table);
template <class T>
void RemapValue(std::vector<T>& list, const RemapTable& table) {
  for (T& item : list) RemapValue(item, table);
}
template <Reflected T>
  requires(!std::is_base_of_v<Component, T>)
void RemapValue(T& record, const RemapTable& table) {
  TypeOf<T>().RemapFields(&record, table);
}

// An operation's argument as the type the operation takes (numbers and text convert).
template <class A>
A ArgAs(const OpArg& arg);
template <>
int ArgAs<int>(const OpArg& arg);
template <>
float ArgAs<float>(const OpArg& arg);
template <>
bool ArgAs<bool>(const OpArg& arg);
template <>
std::string ArgAs<std::string>(const OpArg& arg);

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  // A field the scene files may set and copies carry.
  template <class M>
  TypeBuilder& Field(std::string name, M T::*member) {
    info_.fields.push_back(FieldInfo{
        std::move(name),
        [member](void* self, const Json& j, LoadContext& ctx) {
          ReadValue(j, static_cast<T*>(self)->*member, ctx);
        },
        [member](void* self, const RemapTable& table) {
          RemapValue(static_cast<T*>(self)->*member, table);
        }});
    return *this;
  }

  // A field kept behind a getter and a setter: the file's value goes through the setter, so
  // the type hears of every write. It holds a plain value (never a reference to remap). The
  // pair may be a base class's.
  template <class B, class G, class C, class V>
    requires(std::is_base_of_v<B, T> && std::is_base_of_v<C, T>)
  TypeBuilder& Field(std::string name, G (B::*get)() const, void (C::*set)(V)) {
    info_.fields.push_back(FieldInfo{
        std::move(name),
        [get, set](void* self, const Json& j, LoadContext& ctx) {
          T& object = *static_cast<T*>(self);
          std::decay_t<V> value = (object.*get)();
          ReadValue(j, value, ctx);
          (object.*set)(std::move(value));
        },
        [](void*, const RemapTable&) {}});
    return *this;
  }

  // An operation callable by name, with no or one argument.
  template <class... A>
  TypeBuilder& Operation(std::string name, void (T::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "operations take nothing or one argument");
    info_.operations.push_back(OperationInfo{std::move(name), [fn](Component& c, const OpArg& arg) {
      T& self = static_cast<T&>(c);
      if constexpr (sizeof...(A) == 0) {
        (void)arg;
        (self.*fn)();
      } else {
        (self.*fn)(ArgAs<std::decay_t<A>...>(arg));
      }
    }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

// A type's readable name ("Transform" for relic::Transform); a template's stays mangled.
std::string DemangledName(const std::type_info& type);

template <class T>
TypeInfo& TypeOf() {
  static TypeInfo& info = [] () -> TypeInfo& {
    static TypeInfo made;
    made.name = DemangledName(typeid(T));
    if constexpr (std::is_base_of_v<Component, T>) {
      if constexpr (std::is_default_constructible_v<T>)
        made.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
      if constexpr (std::is_copy_constructible_v<T>)
        made.clone = [](const Component& c) {
          return std::unique_ptr<Component>(std::make_unique<T>(static_cast<const T&>(c)));
        };
      made.self = [](Component& c) -> void* { return static_cast<T*>(&c); };
      // A type that does not declare a call of its own names the base's, whose member type
      // is the base's; one that cannot be looked at (a private override) counts as having it.
      using BaseCall = void (Component::*)();
      if constexpr (requires { &T::OnFrame; }) made.hasFrame = !std::is_same_v<decltype(&T::OnFrame), BaseCall>;
      if constexpr (requires { &T::OnLateFrame; })
        made.hasLateFrame = !std::is_same_v<decltype(&T::OnLateFrame), BaseCall>;
      if constexpr (requires { &T::OnPhysicsStep; })
        made.hasPhysicsStep = !std::is_same_v<decltype(&T::OnPhysicsStep), BaseCall>;
    }
    if constexpr (std::is_base_of_v<DataAsset, T> && std::is_default_constructible_v<T>)
      made.createAsset = [] { return std::shared_ptr<DataAsset>(std::make_shared<T>()); };
    if constexpr (Reflected<T>) {
      TypeBuilder<T> builder(made);
      T::Reflect(builder);
    }
    return made;
  }();
  return info;
}

// Registers a type under its scene-file name. Put one at file scope next to the type.
template <class T>
struct RegisterType {
  explicit RegisterType(std::string_view name) {
    TypeInfo& info = TypeOf<T>();
    info.name = std::string(name);
    TypeRegistry::Add(info);
  }
};

// --- reference fields -------------------------------------------------------------------

template <class T>
struct RefFromObject {
  // The Ref<T> found on an object, or an error text.
  static bool From(SceneObject& object, Ref<T>& out);
};

template <class T>
void ReadValue(const Json& j, Ref<T>& out, LoadContext& ctx) {
  out.Reset();
  ReadObjectRef(j, ctx, [&out, &ctx](SceneObject& object) {
    if (!RefFromObject<T>::From(object, out))
      ctx.Fail("the object at that path has no component " + TypeOf<T>().name);
  });
}

template <class T>
void RemapValue(Ref<T>& ref, const RemapTable& table) {
  if (!ref) return;
  ref = Ref<T>::FromId(table.Map(ref.Id()));
}

}  // namespace relic
