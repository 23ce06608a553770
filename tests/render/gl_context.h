// A GL context for the render tests: a hidden window on the display there is, or on an
// Xvfb server the tests start themselves when there is none (and stop at exit).
//
// GlTest opens one context per test, OpenGL 3.3 core by default; a test asks for
// OpenGL ES 3.0 to check the shaders' web path. When neither a display nor Xvfb can be
// had, or the context cannot be made, the test is skipped with the reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop.h"

namespace relic::testing {

// Makes sure DISPLAY names a running X server, starting Xvfb when needed; false with the
// reason when none can be had.
bool EnsureDisplay(std::string& reason);

class GlTest : public ::testing::Test {
 protected:
  // Opens the context; the test is skipped when that is impossible.
  void OpenContext(GlApi api = GlApi::Desktop);
  void SetUp() override { OpenContext(); }

  std::unique_ptr<GlWindow> window;
};

// Pixel statistics of an RGBA picture.
struct PictureStats {
  double meanLuminance = 0.0;
  double variance = 0.0;  // of the luminance, 0..255 squared
  int distinctColors = 0; // of colours quantised to 4 bits per channel
};
PictureStats Measure(const std::vector<uint8_t>& rgba);
// The mean absolute difference of two pictures of the same size, 0..255.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace relic::testing
