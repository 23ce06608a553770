// The shipped game scene with one typo at a time, the way a hand edit goes wrong: each
// broken copy refuses to load with one error line that names the file, the object path, the
// component and the field, and the loaded state is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <nlohmann/json.hpp>

#include "platform/scene_loading.h"
#include "platform/visual.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the shipped assets, so the broken scene can stand in for the real one.
struct ShippedAssets {
  ShippedAssets() {
    for (const char* folder : {"templates", "data", "animation"})
      fs::copy(fs::path(RELIC_ASSET_DIR) / folder, assets.Dir() / folder,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ifstream in(fs::path(RELIC_ASSET_DIR) / "scenes/Level1.json");
    scene = Json::parse(in);
  }
  TempAssets assets;
  Json scene;
};

// The object at a path of names below the scene's roots.
Json& ObjectAt(Json& scene, const std::string& path) {
  Json* level = &scene["objects"];
  Json* found = nullptr;
  std::istringstream parts(path);
  std::string name;
  while (std::getline(parts, name, '/')) {
    if (found) level = &found->at("children");  // at(): a missing list must not be added
    found = nullptr;
    for (Json& object : *level)
      if (object.value("name", "") == name) found = &object;
    if (!found) throw std::runtime_error("the shipped scene has no object " + path);
  }
  return *found;
}

// The first component of a type on an object.
Json& ComponentOf(Json& object, const std::string& type) {
  for (Json& component : object["components"])
    if (component["type"] == type) return component;
  throw std::runtime_error("the shipped object " + object["name"].get<std::string>() + " has no " + type);
}

class BrokenSceneTest : public ShippedAssets, public WorldTest {
 protected:
  BrokenSceneTest() : WorldTest(TestWorldOptions{assets.Dir()}) {
    [[maybe_unused]] volatile auto keepShapes = &Shape::MeshToObject;  // links the shape types in
    // Every template cached up front, so a refused scene must leave the count as it was.
    for (const auto& entry : fs::directory_iterator(assets.Dir() / "templates"))
      world.assets().Template(entry.path().stem().string());
  }

  void WriteScene(const Json& text) { assets.Write("scenes/Level1.json", text.dump(1)); }
};

TEST_F(BrokenSceneTest, TheUnchangedCopyLoads) {
  WriteScene(scene);
  Load("Level1");
  EXPECT_NE(world.Find("Museum/Room1/Stand_Jewels/Piece_Bracelet"), nullptr);
}

TEST_F(BrokenSceneTest, EachTypoNamesTheFileObjectComponentAndField) {
  struct Case {
    const char* object;     // the object path the error must name
    const char* component;  // its component type; empty for the object's own keys
    const char* field;      // the field the error must name, as the message writes it
    std::function<void(Json&)> breakIt;  // edits the component (or the object)
    const char* problem;    // what the message says is wrong
  } cases[] = {
      {"Museum/Room1/Stand_Jewels/Piece_Bracelet", "FindThing", "heightInStak",
       [](Json& c) { c["heightInStak"] = c["heightInStack"]; c.erase("heightInStack"); },
       "unknown field of FindThing"},
      {"DigArea/Site_FirstRoom", "Excavation", "price", [](Json& c) { c["price"] = "50"; },
       "expected an integer, got a string"},
      {"Museum/Room1/Stand_Jewels", "Stand", "roomType", [](Json& c) { c["roomType"] = "Firstroom"; },
       "'Firstroom' is not a value of this enumeration"},
      {"DigArea/CarStop", "TeleportController", "arrivePosition",
       [](Json& c) { c["arrivePosition"] = "MuseumArea/ArrivalFromDigAre"; },
       "no object at path 'MuseumArea/ArrivalFromDigAre'"},
      {"Main Camera/Confetti", "ParticleEffect", "color", [](Json& c) { c["color"] = {1, 0.5, 0.7}; },
       "expected a list of 4 numbers, got a list"},
      {"DigArea/WorkersSpawn", "WorkersSpawn", "workerTemplate", [](Json& c) { c["workerTemplate"] = "@Workr"; },
       "template @Workr: templates/Workr.json: no such template"},
      {"MuseumArea/ClientSpawn", "ClientSpawn", "clients[1]", [](Json& c) { c["clients"][1] = 2; },
       "expected an object path, got an integer"},
      {"Museum/Room1/Stand_Jewels", "Stand", "clientsPoints[1].point",
       [](Json& c) { c["clientsPoints"][1]["point"] = "Museum/Room1/Stand_Jewels/Look9"; },
       "no object at path 'Museum/Room1/Stand_Jewels/Look9'"},
      {"DigArea/Site_FirstRoom/PointsBar", "PointsBar", "slider",
       [](Json& c) { c["slider"] = "DigArea/Site_FirstRoom"; },
       "the object at that path has no component Slider"},
      {"DigArea/Site_FirstRoom/Fence", "", "position", [](Json& o) { o["position"] = {0, 0}; },
       "expected a list of 3 numbers, got a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + c.field);
    Json broken = scene;
    Json& object = ObjectAt(broken, c.object);
    c.breakIt(*c.component ? ComponentOf(object, c.component) : object);
    WriteScene(broken);
    Log::ClearCapture();
    const size_t objects = world.ObjectCount();

    EXPECT_FALSE(world.LoadSceneNow("Level1"));

    std::string expected = std::string("Cannot load scene 'Level1': scenes/Level1.json: object '") +
                           c.object + "'";
    if (*c.component) expected += std::string(": component ") + c.component;
    expected += std::string(": field ") + c.field + ": " + c.problem;
    ASSERT_EQ(Log::Captured().size(), 1u) << "one error line";
    EXPECT_EQ(Log::Captured().front().text, expected);
    EXPECT_EQ(world.ActiveSceneName(), "") << "nothing was loaded";
    EXPECT_TRUE(world.Roots().empty());
    EXPECT_EQ(world.ObjectCount(), objects) << "nothing of the broken scene is left";
  }
}

}  // namespace
}  // namespace relic::testing
