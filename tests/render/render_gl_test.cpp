// The renderer on a real GL context (a hidden window; Xvfb when there is no display):
// pictures of the showcase and of the game scene are not blank, change when the scene
// does, keep to the draw-call budget, come out alike on OpenGL ES 3.0, and drawing leaves
// the game exactly as it would be without it. The game binary's --screenshot is checked
// end to end.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stb/stb_image.h>

#include "gl_context.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/world.h"
#include "render/gl.h"
#include "render/offscreen.h"
#include "render/renderer.h"
#include "support/alloc_counter.h"
#include "support/game_binary.h"
#include "test_scenes.h"

namespace relic::testing {
namespace {

constexpr glm::ivec2 kSize{270, 480};

// The random seed and the input are shared by the whole process, so they are set afresh here. Each
// world thus starts from the same state with a store of its own, which the tests comparing two
// runs depend on.
std::unique_ptr<World> MakeWorld(const std::filesystem::path& assetDir) {
  Log::EchoTo(nullptr);
  Random::Seed(1234);
  Input::Reset();
  WorldOptions options;
  options.assetDir = assetDir;
  options.storeBackend = std::make_unique<MemoryStoreBackend>();
  return std::make_unique<World>(std::move(options));
}

void Steps(World& world, int frames) {
  // The time step is fixed, so frame counts are game time: 30 frames are half a second, whatever
  // the speed of the machine.
  for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60.0f);
}

// Calls an operation of the first component of a type, as a button of the scene would.
void Press(World& world, const std::string& type, const std::string& operation) {
  for (Component* c : world.Components())
    if (c->Type().name == type) {
      world.CallOperation(*c, operation);
      return;
    }
  // Marks the test as failed but lets it run on, so the checks that follow still report.
  ADD_FAILURE() << "no " << type << " in the scene";
}

class RenderGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A skip inside the base SetUp only returns from there; without this check the renderer would
    // be set up with no context.
    if (IsSkipped()) return;
    MakeRenderer();
    // The screen size is global. It has to agree with the size passed to Draw, and TearDown puts
    // the default back for the tests that follow.
    Screen().width = kSize.x;
    Screen().height = kSize.y;
    WriteShowcase(assets);
  }
  void TearDown() override {
    // Both are dropped while the base class's window still holds the context they were made in.
    target.reset();
    renderer.reset();
    Screen() = ScreenInfo{};
  }

  // A renderer and a picture to draw into, in the current context.
  void MakeRenderer() {
    std::string error;
    renderer = std::make_unique<Renderer>();
    target = std::make_unique<OffscreenTarget>();
    ASSERT_TRUE(renderer->Init(error)) << error;
    ASSERT_TRUE(target->Create(kSize, error)) << error;
  }

  void Draw(World& world) { renderer->Draw(world, target->Framebuffer(), kSize); }

  std::vector<uint8_t> Picture(World& world) {
    Draw(world);
    std::vector<uint8_t> rgba;
    target->ReadPixels(rgba);
    // GL keeps an error flagged until it is asked for, so one check covers both the drawing and
    // the reading back.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return rgba;
  }

  TempAssets assets;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<OffscreenTarget> target;
};

TEST_F(RenderGlTest, ShowcaseIsDrawnAndMovesOnOverTime) {
  auto world = MakeWorld(assets.Dir());
  ASSERT_TRUE(world->LoadSceneNow("Showcase"));
  Steps(*world, 30);
  const auto first = Picture(*world);
  const PictureStats stats = Measure(first);
  // A variance of 300 is a standard deviation of about 17 luminance levels out of 255.
  EXPECT_GT(stats.variance, 300.0) << "the picture is nearly one flat colour";
  EXPECT_GT(stats.distinctColors, 60);
  const FrameStats& frame = renderer->Stats();
  EXPECT_GE(frame.shapes, 40) << "the showcase's shapes and the figure's pieces";
  EXPECT_GT(frame.particles, 0);
  EXPECT_GT(frame.uiTriangles, 100);
  EXPECT_LE(frame.drawCalls, 20);

  // The figure idles, the dust flies: a second later the picture is another.
  Steps(*world, 60);
  const auto later = Picture(*world);
  // The two bounds work as a pair: the lower one shows that something moved, the upper one that it
  // is still the same scene.
  EXPECT_GT(MeanDifference(first, later), 0.05);
  EXPECT_LT(MeanDifference(first, later), 20.0) << "the same scene, a moment later";
}

TEST_F(RenderGlTest, ALoweredRenderScaleStillFillsThePictureAndComesBackWhole) {
  auto world = MakeWorld(assets.Dir());
  ASSERT_TRUE(world->LoadSceneNow("Showcase"));
  Steps(*world, 30);
  const auto whole = Picture(*world);
  const int calls = renderer->Stats().drawCalls;
  // At half the resolution the 3D view is stretched over the whole picture: softer, the
  // same scene, and the same draw calls (the stretch is a copy, not a draw).
  renderer->SetRenderScale(0.5f);
  // The world is not stepped between these pictures, so any difference comes from the render scale
  // alone.
  const auto half = Picture(*world);
  EXPECT_GT(MeanDifference(whole, half), 0.05) << "the view should be drawn at a lower resolution";
  EXPECT_LT(MeanDifference(whole, half), 8.0) << "the stretched view should cover the picture as the whole one does";
  EXPECT_EQ(renderer->Stats().drawCalls, calls);
  renderer->SetRenderScale(1.0f);
  // Demands equality to the byte, so drawing an unchanged world twice must give the same picture
  // and the lowered scale must leave no trace.
  EXPECT_EQ(MeanDifference(whole, Picture(*world)), 0.0) << "back to full resolution, the same picture";
}

TEST_F(RenderGlTest, GameSceneMenuAndPlayAreDrawnWithinTheDrawCallBudget) {
  auto world = MakeWorld(RELIC_ASSET_DIR);
  ASSERT_TRUE(world->LoadSceneNow("Level1"));
  Steps(*world, 5);
  const auto menu = Picture(*world);
  const PictureStats stats = Measure(menu);
  EXPECT_GT(stats.variance, 100.0) << "the game scene's menu is nearly one flat colour";
  EXPECT_GT(stats.distinctColors, 20);
  EXPECT_LE(renderer->Stats().drawCalls, 100);
  std::printf("game scene menu: %d draw calls, %lld triangles, %d shapes\n", renderer->Stats().drawCalls,
              static_cast<long long>(renderer->Stats().triangles), renderer->Stats().shapes);

  Press(*world, "CanvasControl", "LevelStart");
  // 90 frames are one and a half seconds of play after the start.
  Steps(*world, 90);
  const auto playing = Picture(*world);
  EXPECT_GT(Measure(playing).variance, 100.0);
  EXPECT_LE(renderer->Stats().drawCalls, 100);
  EXPECT_GT(MeanDifference(menu, playing), 0.5) << "the menu panel gives way to the game's HUD";
}

TEST_F(RenderGlTest, DifferentScenesGiveDifferentPictures) {
  // The pictures live outside the blocks, while each world is destroyed at the end of its own
  // block, before the next one is made.
  std::vector<uint8_t> showcase, game;
  {
    auto world = MakeWorld(assets.Dir());
    ASSERT_TRUE(world->LoadSceneNow("Showcase"));
    Steps(*world, 3);
    showcase = Picture(*world);
  }
  {
    auto world = MakeWorld(RELIC_ASSET_DIR);
    ASSERT_TRUE(world->LoadSceneNow("Level1"));
    Steps(*world, 3);
    game = Picture(*world);
  }
  EXPECT_GT(MeanDifference(showcase, game), 10.0);
}

TEST_F(RenderGlTest, TheSameShadersRunOnOpenGlEs3) {
  std::vector<uint8_t> desktop;
  {
    auto world = MakeWorld(assets.Dir());
    ASSERT_TRUE(world->LoadSceneNow("Showcase"));
    Steps(*world, 20);
    desktop = Picture(*world);
  }
  // Without this the test could compare ES with ES and prove nothing.
  ASSERT_FALSE(GlIsEs());
  // A fresh ES 3.0 context with its own renderer.
  target.reset();
  // Target and renderer belong to the desktop context, which OpenContext drops before it opens the
  // new one, so they have to go first.
  renderer.reset();
  OpenContext(GlApi::Es);
  // An ES context may be impossible even where the desktop one opened; the test is then skipped
  // rather than failed.
  if (IsSkipped()) return;
  ASSERT_TRUE(GlIsEs());
  MakeRenderer();
  auto world = MakeWorld(assets.Dir());
  ASSERT_TRUE(world->LoadSceneNow("Showcase"));
  // The same seed and the same 20 frames as on desktop, so both pictures show the same moment and
  // only the API differs.
  Steps(*world, 20);
  const auto es = Picture(*world);
  EXPECT_GT(Measure(es).variance, 300.0);
  EXPECT_LT(MeanDifference(desktop, es), 3.0) << "ES draws what desktop GL draws";
}

// Everything a frame could have changed: where each object is, whether it is active, the
// clock, the store and the effects' particles.
std::string Snapshot(World& world) {
  std::string out = std::to_string(world.clock.time) + "\n";
  world.ForEachObject([&](SceneObject& o) {
    const glm::vec3 p = o.transform.Position();
    const glm::quat r = o.transform.Rotation();
    char line[256];
    // Fixed formatting turns the state into text, so two runs can be compared as strings and a
    // failure shows the differing lines. Changes too small for six decimals go unnoticed.
    std::snprintf(line, sizeof line, "%s %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", o.Path().c_str(),
                  o.ActiveInHierarchy() ? 1 : 0, p.x, p.y, p.z, r.w, r.x, r.y, r.z);
    out += line;
  });
  for (const auto& [key, value] : world.store().Values()) out += key + "=" + std::to_string(value) + "\n";
  // The next random number stands for the generator's state: had drawing consumed one, the two
  // runs would part here. Taking it moves the generator on, so a snapshot belongs at the end of a
  // run.
  out += std::to_string(Random::Range(0, 1000000)) + "\n";
  return out;
}

TEST_F(RenderGlTest, DrawingChangesNothingInTheGame) {
  // Both runs follow the same script from the same seed; the flag decides only whether the render
  // hook is set.
  const auto run = [&](bool draw) {
    auto world = MakeWorld(RELIC_ASSET_DIR);
    EXPECT_TRUE(world->LoadSceneNow("Level1"));
    if (draw) world->render = [&] { Draw(*world); };
    Steps(*world, 10);
    Press(*world, "CanvasControl", "LevelStart");
    // Two seconds with the stick held make the player move, so the comparison covers a game in
    // motion. The stick is let go afterwards because the input outlives this world.
    Input::SetScriptedStick(0.3f, 1.0f);
    Steps(*world, 120);
    Input::SetScriptedStick(0.0f, 0.0f);
    // The hook refers to the local world and draws with it, so it is removed before the snapshot
    // is taken.
    world->render = nullptr;
    return Snapshot(*world);
  };
  const std::string without = run(false);
  const std::string with = run(true);
  EXPECT_EQ(with, without);
}

TEST_F(RenderGlTest, DrawingAllocatesNothingOnceWarm) {
  auto world = MakeWorld(assets.Dir());
  ASSERT_TRUE(world->LoadSceneNow("Showcase"));
  // Twenty rounds of stepping and drawing give reused buffers the chance to grow to the size they
  // need.
  for (int i = 0; i < 20; ++i) {
    Steps(*world, 1);
    Draw(*world);
  }
  AllocationScope scope;
  // Only drawing is repeated here, without steps, so allocations made by the simulation are not
  // counted.
  for (int i = 0; i < 10; ++i) Draw(*world);
  EXPECT_EQ(scope.Count(), 0);
}

// --- the game binary --------------------------------------------------------------------


TEST(RenderBinary, ScreenshotWritesAPictureOfTheRunAtItsSize) {
  std::string reason;
  // The game runs as a process of its own and opens its own window, so no GlTest fixture is
  // needed. It only has to find the DISPLAY that EnsureDisplay leaves in the environment.
  if (!EnsureDisplay(reason)) GTEST_SKIP() << "no display: " << reason;
  TempAssets assets;
  WriteShowcase(assets);
  const auto file = assets.Dir() / "shot.png";
  const GameRun run = RunGame("--assets " + assets.Dir().string() + " --scene Showcase --data-dir " +
                          (assets.Dir() / "save").string() + " --seconds 0.5 --size 180x320 --stats --screenshot " +
                          file.string());
  ASSERT_EQ(run.status, 0) << run.output;
  // Half a second at 60 frames a second makes 30 frames, so the run must be exactly as long as
  // asked.
  EXPECT_NE(run.output.find("after 0.50 s, 30 frames"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("draw calls"), std::string::npos) << run.output;
  int w = 0, h = 0, channels = 0;
  // The last argument asks for four channels whatever the file holds, so the buffer is w * h * 4
  // bytes, as Measure expects.
  unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
  ASSERT_NE(pixels, nullptr) << "no PNG was written";
  const std::vector<uint8_t> rgba(pixels, pixels + w * h * 4);
  stbi_image_free(pixels);
  EXPECT_EQ(w, 180);
  EXPECT_EQ(h, 320);
  EXPECT_GT(Measure(rgba).variance, 300.0);

  // Both runs must be refused for their arguments, with a status and a message that names the
  // reason. The size 12x12000 has the right form, so it is the value that is turned down.
  const GameRun refused = RunGame("--headless --screenshot " + file.string());
  EXPECT_EQ(refused.status, 64);
  EXPECT_NE(refused.output.find("cannot be --headless"), std::string::npos) << refused.output;
  const GameRun badSize = RunGame("--size 12x12000 --screenshot " + file.string());
  EXPECT_EQ(badSize.status, 64);
  EXPECT_NE(badSize.output.find("--size expects WxH"), std::string::npos) << badSize.output;
}

// The picture's region [x0, x1) x [y0, y1) in fractions of its size, as RGBA.
std::vector<uint8_t> Region(const std::vector<uint8_t>& rgba, int w, int h, float x0, float y0,
                            float x1, float y1) {
  std::vector<uint8_t> out;
  // Edges are cut down to whole pixels and the end is left out, so regions that share an edge do
  // not overlap. Row 0 is the top of the picture, as stb_image loads it. Fractions must stay
  // within 0 and 1, since the pixel index is not checked.
  for (int y = static_cast<int>(y0 * static_cast<float>(h)); y < static_cast<int>(y1 * static_cast<float>(h)); ++y)
    for (int x = static_cast<int>(x0 * static_cast<float>(w)); x < static_cast<int>(x1 * static_cast<float>(w)); ++x)
      for (int c = 0; c < 4; ++c) out.push_back(rgba[static_cast<size_t>((y * w + x) * 4 + c)]);
  return out;
}

// The autopilot's money from its summary line.
int SummaryMoney(const std::string& output) {
  // The last mention counts, so earlier output cannot be mistaken for the summary. Skipping the
  // six characters of "money " leaves atoi at the digits, and it stops at the first character that
  // is not one. Without a mention the result is -1.
  const size_t at = output.rfind("money ");
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 6);
}

TEST(RenderBinary, TheAutopilotsGameIsSeenFromTheMenuToTheMuseum) {
  std::string reason;
  if (!EnsureDisplay(reason)) GTEST_SKIP() << "no display: " << reason;
  TempAssets scratch;
  // Each shot is a separate game with an empty save directory: the 150-second run starts over and
  // does not carry on from the 40-second one.
  struct Shot {
    const char* what;
    std::string args;
    std::vector<uint8_t> rgba;
    int money = -1;
  } shots[] = {
      {"the menu", "--seconds 0.5", {}},
      {"the dig area mid-game", "--autopilot --seconds 40", {}},
      {"the museum with visitors", "--autopilot --seconds 150", {}},
  };
  // These must match the --size text passed below, because Region works out its pixel offsets from
  // them.
  constexpr int kW = 270, kH = 480;
  int index = 0;
  for (Shot& shot : shots) {
    const auto file = scratch.Dir() / ("shot" + std::to_string(index) + ".png");
    // The index moves on only after this name is built, so picture and save of one run carry the
    // same number.
    const auto save = scratch.Dir() / ("save" + std::to_string(index++));
    const GameRun run = RunGame(shot.args + " --size 270x480 --data-dir " + save.string() +
                                " --screenshot " + file.string());
    ASSERT_EQ(run.status, 0) << shot.what << "\n" << run.output;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << shot.what << ": no PNG was written";
    shot.rgba.assign(pixels, pixels + w * h * 4);
    stbi_image_free(pixels);
    // Stops the test here, since a picture of another width would make Region read the wrong
    // pixels.
    ASSERT_EQ(w, kW);
    EXPECT_GT(Measure(shot.rgba).variance, 100.0) << shot.what << " is nearly one flat colour";
    shot.money = SummaryMoney(run.output);
  }
  EXPECT_GT(MeanDifference(shots[0].rgba, shots[1].rgba), 1.0) << "menu and dig area look alike";
  EXPECT_GT(MeanDifference(shots[1].rgba, shots[2].rgba), 1.0) << "dig area and museum look alike";
  // The money counter sits in the HUD's top left; it shows the balance, which changed.
  ASSERT_NE(shots[1].money, shots[2].money) << "the balance did not change between the two times";
  // At 270x480 this is x from 8 to 116 and y from 9 to 48. Comparing just this patch keeps changes
  // elsewhere in the scene from passing for a changed counter.
  const auto before = Region(shots[1].rgba, kW, kH, 0.03f, 0.02f, 0.43f, 0.10f);
  const auto after = Region(shots[2].rgba, kW, kH, 0.03f, 0.02f, 0.43f, 0.10f);
  EXPECT_GT(MeanDifference(before, after), 0.5) << "the money text did not change on screen";
}

}  // namespace
}  // namespace relic::testing
