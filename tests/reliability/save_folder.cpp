/*
 * Gives the tests three views of one save to compare: the strict parse of its raw text, what the
 * file backend loads from its folder, and what a game prints. LoadFolder() ties its result to the
 * shared log: it clears the capture, loads, then takes the error lines through ErrorLines().
 */
#include "save_folder.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/file_store.h"
#include "platform/log.h"

namespace relic::testing {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::optional<StoreValues> ParseSave(const std::string& text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  // With exceptions off, broken or empty text parses to a discarded value, which is no object
  // either.
  if (!json.is_object()) return std::nullopt;
  StoreValues values;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_number_integer()) return std::nullopt;
    values[key] = value.get<int32_t>();
  }
  return values;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename() != "save.lock") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

LoadResult LoadFolder(const fs::path& folder) {
  static std::mutex loading;
  // Two loads at once would clear or collect each other's lines, and the kill test loads from four
  // threads.
  std::lock_guard lock(loading);
  Log::ClearCapture();
  LoadResult result;
  result.values = FileStoreBackend(folder).Load();
  result.errors = ErrorLines();
  return result;
}

std::vector<std::string> ErrorLines() {
  std::vector<std::string> errors;
  for (const LogLine& line : Log::Captured())
    if (line.level == LogLevel::Error) errors.push_back(line.text);
  return errors;
}

StoreValues DumpedValues(const std::string& output) {
  StoreValues values;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || line.find(' ') != std::string::npos) continue;
    int32_t value = 0;
    const char* end = line.data() + line.size();
    // The number must reach the end of the line: "Money=12x" stops at the x and is dropped.
    if (std::from_chars(line.data() + eq + 1, end, value).ptr == end)
      values[line.substr(0, eq)] = value;
  }
  return values;
}

}  // namespace relic::testing
