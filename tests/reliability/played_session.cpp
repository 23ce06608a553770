/*
 * Builds the run options for a headless autopilot game, starts a Session on them and steps it in
 * frames of kPlayDt until the simulated time asked for has passed.
 */
#include "played_session.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/input.h"
#include "platform/visual.h"

namespace relic::testing {
namespace {

RunOptions AutopilotOptions(const std::filesystem::path& folder, std::vector<ScheduledPress> presses) {
  RunOptions options;
  options.headless = true;
  options.autopilot = true;
  options.dt = kPlayDt;
  options.dataDir = folder;
  options.presses = std::move(presses);
  return options;
}

}  // namespace

PlayedSession::PlayedSession(const std::filesystem::path& folder, std::unique_ptr<StoreBackend> backend,
                             std::vector<ScheduledPress> presses)
    : session_(AutopilotOptions(folder, std::move(presses)), std::move(backend)) {
  // A use of the visual types' file, so the scene's Shape and Light types are linked in.
  [[maybe_unused]] volatile auto keepVisuals = &Shape::MeshToObject;
  EXPECT_TRUE(session_.Start()) << "the start-up scene does not load";
}

PlayedSession::~PlayedSession() {
  session_.Finish();
  Input::Reset();
}

void PlayedSession::Play(double seconds) {
  // Frames are whole, so the end may be passed by part of one: Play(0.05) runs two frames of 1/30
  // s. The 1e-9 keeps rounding in the sum from adding another.
  for (const double end = Seconds() + seconds; Seconds() < end - 1e-9;) Frame(kPlayDt);
}

}  // namespace relic::testing
