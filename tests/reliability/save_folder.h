// Reading a save folder the way the next start of the game does, for the reliability tests:
// the values of a file read strictly, the folder's file names, and a load through the real
// file backend with the error lines it wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/store.h"

namespace relic::testing {

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Writes a file whole.
void WriteText(const std::filesystem::path& path, const std::string& text);
// The values of a save file's text, read strictly (a JSON object of integers); nothing when
// the text is not a whole save.
std::optional<StoreValues> ParseSave(const std::string& text);
// The names of the files in a folder, sorted, without the lock file the game keeps there.
std::vector<std::string> FileNames(const std::filesystem::path& folder);

struct LoadResult {
  StoreValues values;
  std::vector<std::string> errors;  // the error lines the load wrote
};

// Loads the folder with a fresh file backend, as the next start of the game would. Loads are
// one at a time, since the log capture they read is shared.
LoadResult LoadFolder(const std::filesystem::path& folder);

// The error lines the log caught since its last ClearCapture().
std::vector<std::string> ErrorLines();

// The `key=value` lines of --dump-store in a game's output.
StoreValues DumpedValues(const std::string& output);

}  // namespace relic::testing
