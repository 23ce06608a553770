// What the loader fuzz targets share: one headless world that reads the shipped assets, a
// silent log, and the checks every input must pass.
//
// The world is made once per process, with every shipped template loaded up front, so an
// input that names a shipped template finds it cached; from then on the number of objects
// the world holds must not change from one input to the next, or a loader left something
// behind. A failure prints what went wrong and aborts, which libFuzzer records as a crash
// with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace relic {

class World;

// The fuzzing world, made on first use.
World& FuzzWorld();
// Stops the run with a message when `holds` is false.
void FuzzCheck(bool holds, std::string_view what);
// Checks that a loader's error message starts with the name of the file it was reading.
void CheckNamesFile(std::string_view message, std::string_view fileLabel);
// Checks that the world holds as many objects as after the set-up; clears the log capture.
void CheckNothingLeft();
// Hands one input to a loader as the text of the file `fileLabel`: `build` either builds and
// deletes what it built, or throws one SceneError, whose message must name the file; either
// way nothing may be left behind.
void FuzzLoaderInput(const uint8_t* data, size_t size, std::string_view fileLabel,
                     const std::function<void(World&, std::string_view text)>& build);

}  // namespace relic
