/*
 * Turns JSON values and call-by-name arguments into typed C++ values, and keeps the table that
 * finds types by name. TypeInfo::ReadFields walks an object's keys and hands each value to that
 * field's reader, which ends in the ReadValue overloads; vectors come back through them one number
 * at a time. A value of the wrong kind goes to LoadContext::Fail, which does not return, so code
 * after a check may rely on it. Arguments have no load context, so the ArgAs conversions throw
 * standard exceptions for text or numbers they refuse.
 */
#include "platform/reflect.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace relic {
namespace {

// Built at first use, because types register from static constructors in other source files, whose
// order is not fixed. The transparent std::less<> lets Find search by string_view without making a
// string. The map holds pointers, so a registered TypeInfo must stay alive at its address.
std::map<std::string, TypeInfo*, std::less<>>& Registry() {
  static std::map<std::string, TypeInfo*, std::less<>> registry;
  return registry;
}

// `out` must point at `count` adjacent floats. They are written as they are read, so a bad third
// number leaves the first two already changed.
void ReadNumbers(const Json& j, float* out, int count, LoadContext& ctx) {
  if (!j.is_array() || static_cast<int>(j.size()) != count)
    ctx.Fail("expected a list of " + std::to_string(count) + " numbers, got " + TypeNameOf(j));
  for (int i = 0; i < count; ++i) ReadValue(j[static_cast<size_t>(i)], out[i], ctx);
}

}  // namespace

std::string TypeNameOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

// The game's types are plain or nested names: "3Foo" or "N5relic3FooE" (the Itanium ABI's
// spelling), which are read here without the C++ library's demangler (44 KB of the page's
// code). Anything else, a template's name, stays as the compiler spells it.
std::string DemangledName(const std::type_info& type) {
  // "N5relic3FooE" loses its N and E, then yields "relic" and "Foo", joined as "relic::Foo" and
  // returned as "Foo".
  const std::string_view mangled = type.name();
  const bool nested = mangled.size() > 2 && mangled.front() == 'N' && mangled.back() == 'E';
  std::string_view rest = nested ? mangled.substr(1, mangled.size() - 2) : mangled;
  std::string result;
  do {
    size_t digits = 0, length = 0;
    // Six digits at most keep `length` below a million, so it cannot overflow.
    while (digits < rest.size() && digits < 6 && std::isdigit(static_cast<unsigned char>(rest[digits])))
      length = length * 10 + static_cast<size_t>(rest[digits++] - '0');
    // No leading digits means a built-in type, a template's arguments or another form not read
    // here; the second test keeps a name from running past the end.
    if (length == 0 || digits + length > rest.size()) return std::string(mangled);
    const std::string_view part = rest.substr(digits, length);
    if (!result.empty()) result += "::";
    result += part == "_GLOBAL__N_1" ? "(anonymous namespace)" : part;
    rest.remove_prefix(digits + length);
  } while (nested && !rest.empty());
  // Reached with text left only for a name that is not nested, such as the template "3FooIiE",
  // where "IiE" remains after "Foo".
  if (!rest.empty()) return std::string(mangled);
  if (result.rfind("relic::", 0) == 0) result.erase(0, 7);
  return result;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

// The key is taken from `info.name` now, so the name must be set before this call. A second type
// under the same name replaces the first.
void TypeRegistry::Add(TypeInfo& info) { Registry()[info.name] = &info; }

std::vector<std::string> TypeRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& [name, info] : Registry()) names.push_back(name);
  return names;
}

const FieldInfo* TypeInfo::FindField(std::string_view field) const {
  for (const FieldInfo& f : fields)
    if (f.name == field) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view operation) const {
  for (const OperationInfo& op : operations)
    if (op.name == operation) return &op;
  return nullptr;
}

// Fields whose keys are absent keep the value they had. An unknown key stops the load, and it is
// pushed before that check so the error can name it.
void TypeInfo::ReadFields(void* target, const Json& object, LoadContext& ctx,
                          std::initializer_list<std::string_view> skip) const {
  for (const auto& [key, value] : object.items()) {
    bool skipped = false;
    for (std::string_view s : skip) skipped = skipped || key == s;
    if (skipped) continue;
    const FieldInfo* field = FindField(key);
    ctx.PushField(key);
    if (!field) ctx.Fail("unknown field of " + name);
    field->read(target, value, ctx);
    ctx.PopField();
  }
}

void TypeInfo::RemapFields(void* target, const RemapTable& table) const {
  for (const FieldInfo& f : fields) f.remap(target, table);
}

void ReadValue(const Json& j, bool& out, LoadContext& ctx) {
  if (!j.is_boolean()) ctx.Fail("expected true or false, got " + TypeNameOf(j));
  out = j.get<bool>();
}

void ReadValue(const Json& j, int& out, LoadContext& ctx) {
  if (j.is_number_integer() || j.is_number_unsigned()) {
    // Checked while still unsigned: 18446744073709551615 would turn into -1 as an int64_t and pass
    // the range test below.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max()))
      ctx.Fail("the integer is too large");
    const int64_t v = j.is_number_unsigned() ? static_cast<int64_t>(j.get<uint64_t>()) : j.get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
      ctx.Fail("the integer is out of range");
    out = static_cast<int>(v);
    return;
  }
  ctx.Fail("expected an integer, got " + TypeNameOf(j));
}

void ReadValue(const Json& j, float& out, LoadContext& ctx) {
  if (!j.is_number()) ctx.Fail("expected a number, got " + TypeNameOf(j));
  // Read as a double so the range can be tested before narrowing: 1e39 is finite here but does not
  // fit a float.
  const double v = j.get<double>();
  if (!std::isfinite(v) || std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    ctx.Fail("the number is out of range");
  out = static_cast<float>(v);
}

void ReadValue(const Json& j, double& out, LoadContext& ctx) {
  if (!j.is_number()) ctx.Fail("expected a number, got " + TypeNameOf(j));
  out = j.get<double>();
}

void ReadValue(const Json& j, std::string& out, LoadContext& ctx) {
  if (!j.is_string()) ctx.Fail("expected a string, got " + TypeNameOf(j));
  out = j.get<std::string>();
}

void ReadValue(const Json& j, glm::vec2& out, LoadContext& ctx) { ReadNumbers(j, &out.x, 2, ctx); }
void ReadValue(const Json& j, glm::vec3& out, LoadContext& ctx) { ReadNumbers(j, &out.x, 3, ctx); }
void ReadValue(const Json& j, glm::vec4& out, LoadContext& ctx) { ReadNumbers(j, &out.x, 4, ctx); }

std::string ReadEnumName(const Json& j, LoadContext& ctx) {
  if (!j.is_string()) ctx.Fail("expected an enumeration name, got " + TypeNameOf(j));
  return j.get<std::string>();
}

size_t ReadListSize(const Json& j, LoadContext& ctx) {
  if (!j.is_array()) ctx.Fail("expected a list, got " + TypeNameOf(j));
  return j.size();
}

// The index is not checked, so it must be below the size ReadListSize gave for the same list.
const Json& ListItem(const Json& list, size_t index) { return list[index]; }

std::string ReadAssetName(const Json& j, LoadContext& ctx) {
  if (j.is_null()) return {};
  // A lone "$" is refused too, so an empty result can only mean null.
  if (!j.is_string() || j.get<std::string>().size() < 2 || j.get<std::string>()[0] != '$')
    ctx.Fail("expected a data asset name like \"$Name\"");
  return j.get<std::string>().substr(1);
}

void ExpectObject(const Json& j, LoadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected an object, got " + TypeNameOf(j));
}

// Null and an empty path return without calling `assign`, leaving the reference as the caller
// reset it. A template is assigned at once; other paths wait, since their object may not exist
// yet. The callback made by the Ref reader holds the field's address, so that field must not move
// until it has run.
void ReadObjectRef(const Json& j, LoadContext& ctx, std::function<void(SceneObject&)> assign) {
  if (j.is_null()) return;
  if (!j.is_string()) ctx.Fail("expected an object path, got " + TypeNameOf(j));
  const std::string path = j.get<std::string>();
  if (path.empty()) return;
  if (path[0] == '@') {
    assign(ctx.Template(path.substr(1)));
    return;
  }
  ctx.DeferObject(path, std::move(assign));
}

namespace {

// The whole of `text` as a finite number; throws a text that names the argument.
double ParseArgument(const std::string& text, const char* what) {
  // `end` stays null for empty text or a leading space, which strtod would otherwise skip, and the
  // next check refuses both. It also refuses "12abc", where `end` stops at the "a".
  char* end = nullptr;
  errno = 0;
  const double value = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                           ? 0.0
                           : std::strtod(text.c_str(), &end);
  if (!end || *end != '\0') throw std::invalid_argument("the argument '" + text + "' is not " + what);
  // strtod accepts "inf" and "nan" as whole texts, so the finite test is needed besides errno.
  if (errno == ERANGE || !std::isfinite(value))
    throw std::out_of_range("the argument '" + text + "' does not fit in " + what);
  return value;
}

// A double as an int, refused when it is not whole or outside the range of int.
int WholeNumber(double value, const std::string& shown) {
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(value >= -2147483648.0 && value < 2147483648.0) || value != std::floor(value))
    throw std::out_of_range("the argument " + shown + " is not a 32-bit whole number");
  return static_cast<int>(value);
}

}  // namespace

// A float loses its fraction toward zero, so 2.9 gives 2, but the text "2.9" is refused because
// WholeNumber sees the fraction. No argument gives 0.
template <>
int ArgAs<int>(const OpArg& arg) {
  if (auto* i = std::get_if<int>(&arg)) return *i;
  // A float outside the range of int (or NaN) would be undefined to convert: it is refused.
  if (auto* f = std::get_if<float>(&arg)) return WholeNumber(std::trunc(*f), std::to_string(*f));
  if (auto* b = std::get_if<bool>(&arg)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&arg))
    return WholeNumber(ParseArgument(*s, "a 32-bit whole number"), "'" + *s + "'");
  return 0;
}

template <>
float ArgAs<float>(const OpArg& arg) {
  if (auto* f = std::get_if<float>(&arg)) return *f;
  if (auto* i = std::get_if<int>(&arg)) return static_cast<float>(*i);
  if (auto* s = std::get_if<std::string>(&arg)) {
    const double value = ParseArgument(*s, "a finite number");
    if (std::abs(value) > static_cast<double>(std::numeric_limits<float>::max()))
      throw std::out_of_range("the argument '" + *s + "' does not fit in a finite number");
    return static_cast<float>(value);
  }
  return 0.0f;
}

// Text is true only when it is exactly "true" or "1"; other text gives false instead of throwing
// as the number conversions do.
template <>
bool ArgAs<bool>(const OpArg& arg) {
  if (auto* b = std::get_if<bool>(&arg)) return *b;
  if (auto* i = std::get_if<int>(&arg)) return *i != 0;
  if (auto* s = std::get_if<std::string>(&arg)) return *s == "true" || *s == "1";
  return false;
}

// Floats are written with six decimals, so 1.5 becomes "1.500000". No argument gives an empty
// string.
template <>
std::string ArgAs<std::string>(const OpArg& arg) {
  if (auto* s = std::get_if<std::string>(&arg)) return *s;
  if (auto* i = std::get_if<int>(&arg)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&arg)) return std::to_string(*f);
  if (auto* b = std::get_if<bool>(&arg)) return *b ? "true" : "false";
  return {};
}

}  // namespace relic
