// Scene, template and data-asset files: what loads, and the error each mistake gives.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <glm/glm.hpp>
#include <string>

#include "platform/scene_loading.h"
#include "support/probe.h"
#include "support/world_fixture.h"

// A type outside every namespace, for the type names' test.
struct TopLevelRecord {};

namespace relic::testing {
namespace {

// The data asset that data/Table.json describes. Its "type" value there has to match the name
// registered below, and "names" is the one field the file may set.
class TestTable : public DataAsset {
 public:
  std::vector<std::string> names;
  static void Reflect(TypeBuilder<TestTable>& t) { t.Field("names", &TestTable::names); }
};
// Registered while the program's static objects are initialised, so the name is known before a
// test loads a file that uses it.
const RegisterType<TestTable> tableType("TestTable");

// A component whose only field is a data asset, written in a scene as "$Table". Two of them in one
// scene show whether the asset is shared.
class TableUser : public Component {
 public:
  Asset<TestTable> table;
  static void Reflect(TypeBuilder<TableUser>& t) { t.Field("table", &TableUser::table); }
};
const RegisterType<TableUser> userType("TableUser");

// GoogleTest builds a new fixture for each test, so these files are written afresh and a test may
// add or overwrite files without affecting the next one.
class SceneFileTest : public AssetWorldTest {
 protected:
  SceneFileTest() {
    assets.Write("scenes/Good.json", R"({"objects": [{"name": "Keep"}]})");
    assets.Write("data/Table.json", R"({"type": "TestTable", "names": ["a", "b"]})");
    // Probe is registered as a component, so this file is readable but of the wrong kind; the
    // table of mistakes refers to it as "$Odd".
    assets.Write("data/Odd.json", R"({"type": "Probe"})");
    // Paths inside a template start at its root: "Model" is the child of that name and "." is the
    // root itself.
    assets.Write("templates/Coin.json", R"({
      "name": "Coin", "tag": "Money",
      "components": [{"type": "Probe", "value": 10, "target": "Model", "other": "."}],
      "children": [{"name": "Model", "position": [0, 1, 0]}]})");
  }
};

// Pastes the components into object A and puts extra after A's closing brace. Extra must therefore
// begin with a comma: components X and extra ", Y" give {"objects": [{"name": "A", "components":
// [X]}, Y]}.
std::string SceneWith(const std::string& components, const std::string& extra = "") {
  return R"({"objects": [{"name": "A", "components": [)" + components + R"(]})" + extra + "]}";
}

TEST_F(SceneFileTest, LoadsFieldsReferencesTemplatesAndSharedAssets) {
  // A refers to B and B/C, which come later in the text, so references can be resolved only once
  // the objects they name exist.
  assets.Write("scenes/Full.json", R"({"objects": [
    {"name": "A", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
     "components": [{"type": "Probe", "value": 5, "speed": 1.5, "text": "hi", "mode": "Loud",
                     "offset": [1, 2, 3], "target": "B/C", "point": "B", "other": "B/C",
                     "list": ["B", "@Coin", null], "records": [{"label": "r", "target": "B"}]},
                    {"type": "TableUser", "table": "$Table"}]},
    {"name": "B", "active": false, "children": [
      {"name": "C", "components": [{"type": "Probe", "enabled": false}, {"type": "TableUser", "table": "$Table"}]}]}
  ]})");
  Load("Full");
  SceneObject* a = world.Find("A");
  SceneObject* c = world.Find("B/C");
  ASSERT_TRUE(a && c);
  Probe& p = *a->Get<Probe>();
  EXPECT_EQ(a->Tag(), "Player");
  EXPECT_EQ(a->transform.LocalPosition(), glm::vec3(1, 2, 3));
  EXPECT_EQ(a->transform.LocalScale(), glm::vec3(2));
  // A turn of 90 degrees about Y takes the forward direction from +Z to +X, so x is 1 up to
  // rounding.
  EXPECT_NEAR(a->transform.Forward().x, 1.0f, 1e-5f);
  EXPECT_EQ(p.value, 5);
  EXPECT_FLOAT_EQ(p.speed, 1.5f);
  EXPECT_EQ(p.text, "hi");
  EXPECT_EQ(p.mode, ProbeMode::Loud);
  EXPECT_EQ(p.offset, glm::vec3(1, 2, 3));
  EXPECT_EQ(p.target.Get(), c);
  // The same kind of path fills references of different types: the object for target, its
  // transform for point, and its Probe for other.
  EXPECT_EQ(p.point.Get(), &world.Find("B")->transform);
  EXPECT_TRUE(world.Find("B")->transform.HasChildren()) << "a loaded parent knows its children";
  EXPECT_FALSE(c->transform.HasChildren());
  EXPECT_EQ(p.other.Get(), c->Get<Probe>());
  ASSERT_EQ(p.list.size(), 3u);
  EXPECT_EQ(p.list[1]->name, "Coin");
  EXPECT_TRUE(p.list[1]->IsTemplate()) << "templates are not in play";
  // A null in the list keeps its place as an empty reference, which is why the size above is 3 and
  // not 2.
  EXPECT_FALSE(p.list[2]);
  EXPECT_EQ(p.records[0].target.Get(), world.Find("B"));
  EXPECT_FALSE(c->Get<Probe>()->enabled);
  // C has no "active" key of its own; it is inactive because its parent B is.
  EXPECT_FALSE(c->ActiveInHierarchy());
  EXPECT_EQ(a->Get<TableUser>()->table.Get(), c->Get<TableUser>()->table.Get()) << "one shared asset";
  EXPECT_EQ(a->Get<TableUser>()->table->names, (std::vector<std::string>{"a", "b"}));

  // A template's references are relative to its root and are remapped in copies.
  SceneObject& coin = Copy(*p.list[1], {0, 0, 0}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(coin.Tag(), "Money");
  // The copy must point at its own Model child. Pointing at the template's child would also be a
  // non-null reference, so the address is compared.
  EXPECT_EQ(coin.Get<Probe>()->target.Get(), &coin.transform.Child(0)->Object());
  EXPECT_TRUE(coin.transform.HasChildren()) << "so does a copied one";
  EXPECT_EQ(coin.Get<Probe>()->other.Get(), coin.Get<Probe>());
}

TEST_F(SceneFileTest, BrokenFilesNameFileObjectComponentAndFieldAndLoadNothing) {
  // Builds a chain of 80 objects, N0 to N79, each the child of the one before. The first loop
  // leaves every object open, the second closes the 79 children with their lists, and the last
  // brace closes N0. That is beyond 64 levels whether objects or brackets are counted.
  std::string deep = R"({"name": "N0")";
  for (int i = 1; i < 80; ++i) deep += R"(, "children": [{"name": "N)" + std::to_string(i) + "\"";
  for (int i = 1; i < 80; ++i) deep += "}]";
  deep += "}";

  // The error is a part of the expected log text, while what only labels a failure. Most cases
  // break object A through SceneWith; the others need a whole text of their own.
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"not JSON", R"({"objects": [)", "scenes/Broken.json: not valid JSON"},
      {"unknown type", SceneWith(R"({"type": "Nope"})"), "scenes/Broken.json: object 'A': component Nope: unknown component type"},
      {"unknown field", SceneWith(R"({"type": "Probe", "valu": 1})"), "object 'A': component Probe: field valu: unknown field of Probe"},
      {"wrong type", SceneWith(R"({"type": "Probe", "value": "three"})"), "component Probe: field value: expected an integer, got a string"},
      {"missing reference", SceneWith(R"({"type": "Probe", "target": "Nowhere"})"), "object 'A': component Probe: field target: no object at path 'Nowhere'"},
      {"ambiguous reference", SceneWith(R"({"type": "Probe", "target": "B/C"})", R"(, {"name": "B", "children": [{"name": "C"}, {"name": "C"}]})"),
       "field target: the path 'B/C' is ambiguous: 2 objects are named 'C'"},
      {"bad enum name", SceneWith(R"({"type": "Probe", "mode": "Shouty"})"), "field mode: 'Shouty' is not a value of this enumeration"},
      {"bad nested field", SceneWith(R"({"type": "Probe", "records": [{"label": "x", "target": 5}]})"), "field records[0].target: expected an object path, got an integer"},
      {"missing component", SceneWith(R"({"type": "Probe", "other": "B"})", R"(, {"name": "B"})"), "field other: the object at that path has no component Probe"},
      {"missing template", SceneWith(R"({"type": "Probe", "target": "@Ghost"})"), "field target: template @Ghost: templates/Ghost.json: no such template"},
      {"template name with a path", SceneWith(R"({"type": "Probe", "target": "@../scenes/Good"})"), "is not a template name"},
      {"data asset of the wrong type", SceneWith(R"({"type": "TableUser", "table": "$Odd"})"), "field table: data asset $Odd: data/Odd.json: 'Probe' is not a data asset type"},
      {"short vector", SceneWith(R"({"type": "Probe", "offset": [1, 2]})"), "field offset: expected a list of 3 numbers"},
      {"integer out of range", SceneWith(R"({"type": "Probe", "value": 3000000000})"), "field value: the integer is too large"},
      {"object without a name", R"({"objects": [{"tag": "X"}]})", "scenes/Broken.json: an object needs a \"name\""},
      {"misspelt object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})", "object 'A': unknown key 'positon'"},
      {"deep nesting", R"({"objects": [)" + deep + "]}", "nesting deeper than 64 levels is refused"},
  };
  // A scene must already be in play, or the checks that a failed load leaves the old one alone
  // would prove nothing.
  Load("Good");
  const size_t objects = world.ObjectCount();
  for (const Case& c : cases) {
    // Contains and Count look through the captured lines, so without this an earlier case's error
    // could satisfy or spoil the checks of this one.
    Log::ClearCapture();
    assets.Write("scenes/Broken.json", c.text);
    EXPECT_FALSE(world.LoadSceneNow("Broken")) << c.what;
    EXPECT_TRUE(Log::Contains(c.error)) << c.what << ": got "
                                        << (Log::Captured().empty() ? "nothing" : Log::Captured().back().text);
    EXPECT_EQ(Log::Count("Cannot load scene 'Broken'"), 1) << c.what << ": one error line";
    EXPECT_EQ(world.ActiveSceneName(), "Good") << c.what << ": the loaded scene stays";
    EXPECT_NE(world.Find("Keep"), nullptr) << c.what;
  }
  // Templates loaded on the way may stay cached; nothing of the broken scenes does.
  EXPECT_LE(world.ObjectCount(), objects + 3);
}

// A hundred thousand nested lists would exhaust the stack of anything that walks them
// recursively (copying, comparing, writing out); the parser stops at the limit instead.
TEST_F(SceneFileTest, HundredThousandNestedListsAreRefusedWhileParsing) {
  constexpr size_t kDepth = 100000;
  const std::string lists = std::string(kDepth, '[') + std::string(kDepth, ']');
  // The label is passed to the loader as the file's name and must come back at the start of the
  // message; isTemplate picks which of the two builders reads the text.
  struct Case {
    const char* what;
    const char* label;
    bool isTemplate;
    std::string text;
  } cases[] = {
      {"the whole scene", "scenes/Deep.json", false, lists},
      {"a field's value", "scenes/Deep.json", false, SceneWith(R"({"type": "Probe", "value": )" + lists + "}")},
      {"a template's children", "templates/Deep.json", true, R"({"name": "T", "children": )" + lists + "}"},
  };
  const size_t objects = world.ObjectCount();
  for (const Case& c : cases) {
    try {
      if (c.isTemplate)
        world.assets().BuildTemplateFromText(c.label, c.text);
      else
        world.assets().BuildFromText(c.label, c.text);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const SceneError& e) {
      // The whole message is compared, not a part of it. It names no object, component or field,
      // even for the list inside Probe's value, so the refusal comes before the contents are
      // interpreted.
      EXPECT_EQ(std::string(e.what()), std::string(c.label) + ": nesting deeper than 64 levels is refused")
          << c.what;
    }
    // A refused text must not leave half-built objects behind in the world.
    EXPECT_EQ(world.ObjectCount(), objects) << c.what;
  }
}

TEST_F(SceneFileTest, UnknownSceneNameIsLoggedAndLoadsNothing) {
  Load("Good");
  // "scenes/Good" is the path of an existing file without its extension, but a scene is known by
  // its bare name, so it is refused like the missing one.
  for (const char* name : {"Missing", "../Good", "", "scenes/Good"}) {
    Log::ClearCapture();
    EXPECT_FALSE(world.LoadSceneNow(name));
    EXPECT_TRUE(Log::Contains("no such scene in the build")) << name;
    EXPECT_EQ(world.ActiveSceneName(), "Good");
  }
  // The deferred form reports the same at the end of the frame.
  LoadScene("Missing");
  // LoadScene only asks for the change; the load is tried, and here fails, when this frame ends.
  Step();
  EXPECT_EQ(world.ActiveSceneName(), "Good");
}

TEST_F(SceneFileTest, SceneLoadEmptiesRefsToTheOldScene) {
  Load("Good");
  Ref<SceneObject> keep(world.Find("Keep"));
  // Without this check, a reference that was empty from the start would pass the test after the
  // reload.
  ASSERT_TRUE(keep);
  LoadScene("Good");
  Step();
  EXPECT_FALSE(keep) << "a reload makes new objects";
  // The same name is found again, but it belongs to the object the reload made, which the old
  // reference does not follow.
  EXPECT_NE(world.Find("Keep"), nullptr);
}

// Sits in the unnamed namespace, so its demangled name contains "(anonymous namespace)" as one of
// its parts.
struct HiddenRecord {};

// The names reflection gives the game's types are the C++ library's demangled names (less
// "relic::"), read without its demangler; a name of another form stays mangled.
TEST(TypeNameTest, NamesAreTheDemangledNamesWithoutTheGamesNamespace) {
  const auto library = [](const std::type_info& type) {
    int status = 0;
    // With no buffer given, the function allocates the result with malloc, so the text is copied
    // and the memory released with free. On failure it returns null, which gives an empty text
    // here, and freeing null does nothing.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = name ? name : "";
    std::free(name);
    return text;
  };
  EXPECT_EQ(DemangledName(typeid(Transform)), "Transform");
  EXPECT_EQ(DemangledName(typeid(HiddenRecord)), "testing::(anonymous namespace)::HiddenRecord");
  for (const std::type_info* type : {&typeid(Transform), &typeid(SceneObject), &typeid(TopLevelRecord), &typeid(TypeNameTest_NamesAreTheDemangledNamesWithoutTheGamesNamespace_Test),
                                     &typeid(HiddenRecord), &typeid(LoadContext)}) {
    std::string expected = library(*type);
    // Removes the 7 characters of "relic::" only at the very start. TopLevelRecord lies outside
    // that namespace and is compared whole.
    if (expected.rfind("relic::", 0) == 0) expected.erase(0, 7);
    EXPECT_EQ(DemangledName(*type), expected);
  }
  EXPECT_EQ(DemangledName(typeid(glm::vec3)), typeid(glm::vec3).name()) << "a template stays mangled";
  // Built-in types also keep the mangled form: "i" is the code for int, where the library's
  // demangler would give "int".
  EXPECT_EQ(DemangledName(typeid(int)), "i");
}

}  // namespace
}  // namespace relic::testing
