// Feeds arbitrary bytes to the file store as the save file of a fresh data folder (under
// $TMPDIR): Load() either returns the values, which written back and loaded again come out
// the same, or reports the damaged file in one error line, keeps it aside as
// save.json.damaged and returns nothing. It never crashes, hangs or leaves a temporary file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz_world.h"
#include "platform/file_store.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    relic::Log::EchoTo(nullptr);
    return fs::temp_directory_path() / ("relic-fuzz-save-" + std::to_string(::getpid()));
  }();
  return folder;
}

void WriteBytes(const fs::path& file, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  relic::FuzzCheck(out != nullptr, "cannot write " + file.string());
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace relic;
  fs::remove_all(Folder());
  fs::create_directories(Folder());
  WriteBytes(Folder() / "save.json", data, size);
  Log::ClearCapture();
  {
    FileStoreBackend store(Folder());
    const StoreValues values = store.Load();
    const bool damaged = fs::exists(Folder() / "save.json.damaged");
    if (damaged) {
      FuzzCheck(values.empty(), "a damaged file gave values");
      FuzzCheck(Log::Captured().size() == 1 && Log::Count("is damaged") == 1,
                "a damaged file is not reported in one error line");
    } else {
      FuzzCheck(Log::Captured().empty(), "a good file was reported");
      store.Save(values);
      store.WaitUntilWritten();
      FuzzCheck(FileStoreBackend(Folder()).Load() == values,
                "values written back do not load the same");
    }
  }
  for (const char* stray : {"save.json.tmp", "save.json.bak.tmp"})
    FuzzCheck(!fs::exists(Folder() / stray), std::string("a temporary file is left: ") + stray);
  return 0;
}
