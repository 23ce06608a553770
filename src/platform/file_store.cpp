#include "platform/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/file_read.h"
#include "platform/log.h"

// Sections: save files, the backend, the data folder

namespace relic {
namespace {

// --- save files -------------------------------------------------------------------------

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

// Lets each step of one write through the backend's step hook, and remembers a power cut.
class StepGate {
 public:
  explicit StepGate(const std::function<int(WriteStep)>& hook) : hook_(hook) {}
  // True when the step may run; otherwise errno says why it fails.
  bool Allows(WriteStep step) {
    if (!cut_ && hook_) {
      const int result = hook_(step);
      if (result == kPowerCut) {
        cut_ = true;
      } else if (result != 0) {
        errno = result;
        return false;
      }
    }
    if (cut_) errno = ECANCELED;
    return !cut_;
  }
  // True once the power was cut: the write stops and nothing is cleaned up.
  bool PowerCut() const { return cut_; }

 private:
  const std::function<int(WriteStep)>& hook_;
  bool cut_ = false;
};

// True when a step may run; steps outside a write (no gate) always may.
bool Allowed(StepGate* gate, WriteStep step) { return !gate || gate->Allows(step); }

// Creates (or truncates) a file, writes all of `text` and syncs it to the medium; returns an
// empty string or what went wrong.
std::string WriteSynced(const fs::path& path, std::string_view text, StepGate* gate) {
  int fd = Allowed(gate, WriteStep::CreateTemporary)
               ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
               : -1;
  if (fd < 0) return "cannot create " + path.string() + ": " + ErrorText(errno);
  std::string error;
  if (!Allowed(gate, WriteStep::WriteTemporary))
    error = "cannot write " + path.string() + ": " + ErrorText(errno);
  size_t done = 0;
  while (done < text.size() && error.empty()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n >= 0)
      done += static_cast<size_t>(n);
    else if (errno != EINTR)
      error = "cannot write " + path.string() + ": " + ErrorText(errno);
  }
  if (error.empty() && (!Allowed(gate, WriteStep::SyncTemporary) || ::fsync(fd) != 0))
    error = "cannot sync " + path.string() + ": " + ErrorText(errno);
  if (::close(fd) != 0 && error.empty())
    error = "cannot close " + path.string() + ": " + ErrorText(errno);
  return error;
}

// Makes the folder's entries (the renames) durable.
std::string SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "cannot open the folder " + folder.string() + ": " + ErrorText(errno);
  std::string error;
  if (::fsync(fd) != 0) error = "cannot sync the folder " + folder.string() + ": " + ErrorText(errno);
  ::close(fd);
  return error;
}

// Renames a file in one step; `allowed` false (a step the gate stopped, errno set) fails it.
std::string RenameFile(const fs::path& from, const fs::path& to, bool allowed = true) {
  if (allowed && ::rename(from.c_str(), to.c_str()) == 0) return {};
  return "cannot rename " + from.string() + " to " + to.string() + ": " + ErrorText(errno);
}

// Makes the current save file the backup, through `staging` so the old backup stays whole
// until the new one is complete. A hard link costs nothing, and the file was synced when it
// was written; where links are not possible, a synced copy does the same. When the save file
// has gone (its folder was removed), the backup is left as it is.
std::string BackUp(const fs::path& main, const fs::path& staging, const fs::path& backup,
                   StepGate& gate) {
  if (!gate.Allows(WriteStep::LinkBackup))
    return "cannot link " + main.string() + " to " + staging.string() + ": " + ErrorText(errno);
  std::error_code ignored;
  fs::remove(staging, ignored);
  if (::link(main.c_str(), staging.c_str()) != 0) {
    std::string old;
    const FileReadResult read = ReadRegularFile(main, kMaxSaveBytes, old);
    if (read.status == ReadStatus::Missing) return {};
    if (read.status != ReadStatus::Read)
      return "cannot read " + main.string() + " to back it up: " + read.problem;
    std::string error = WriteSynced(staging, old, nullptr);
    if (!error.empty()) return error;
  }
  std::string error = RenameFile(staging, backup, gate.Allows(WriteStep::RenameBackup));
  // When the backup already is the save file (the last write failed at its final rename),
  // the rename of one link onto another of the same file does nothing and leaves `staging`.
  if (error.empty()) fs::remove(staging, ignored);
  return error;
}

// Unreadable: the file is there but cannot be opened or read (permission, I/O error, not a
// regular file); it is not damaged, only out of reach.
enum class FileState { Good, Missing, Damaged, Unreadable };

struct ReadResult {
  FileState state = FileState::Missing;
  StoreValues values;
  std::string problem;  // what is wrong with a damaged or unreadable file
};

bool FitsInt32(const Json& integer) {
  if (integer.is_number_unsigned())
    return integer.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()};
  const int64_t value = integer.get<int64_t>();
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::string ParseSaveText(const std::string& text, StoreValues& values) {
  if (text.empty()) return "the file is empty";
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return "not valid JSON, error at byte " + std::to_string(e.byte);
  } catch (const Json::exception& e) {
    // A number too large even for a double ("1e400"); the library's text names it.
    const std::string_view what = e.what();
    const size_t start = what.find("] ");
    return "not readable: " +
           std::string(start == std::string_view::npos ? what : what.substr(start + 2));
  }
  if (!json.is_object()) return "not a JSON object";
  if (json.size() > kMaxSaveKeys)
    return "it holds " + std::to_string(json.size()) + " values, more than the " +
           std::to_string(kMaxSaveKeys) + " a save can hold";
  for (auto it = json.begin(); it != json.end(); ++it) {
    const Json& value = it.value();
    std::string problem;
    if (!value.is_number_integer())
      problem = " is not an integer";
    else if (!FitsInt32(value))
      problem = " (" + value.dump() + ") does not fit in 32 bits";
    if (!problem.empty()) return "the value of \"" + it.key() + "\"" + problem;
    values.emplace(it.key(), static_cast<int32_t>(value.get<int64_t>()));
  }
  return {};
}

std::string SaveText(const StoreValues& values) {
  Json json = Json::object();
  for (const auto& [key, value] : values) json[key] = value;
  // Keys are the game's own ASCII names; a stray invalid byte is replaced, never fatal.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

ReadResult ReadValues(const fs::path& path) {
  ReadResult result;
  std::string text;
  const FileReadResult read = ReadRegularFile(path, kMaxSaveBytes, text);
  if (read.status == ReadStatus::Missing) return result;
  result.problem = read.problem;
  if (read.status == ReadStatus::Unreadable) {
    result.state = FileState::Unreadable;
    return result;
  }
  if (result.problem.empty()) result.problem = ParseSaveText(text, result.values);
  result.state = result.problem.empty() ? FileState::Good : FileState::Damaged;
  if (result.state == FileState::Damaged) result.values.clear();
  return result;
}

// Renames a damaged file to `<name>.damaged`, or `<name>.damaged.2`, `.3` ... when that is
// taken, so no damaged file ever replaces an earlier one; returns how the log line says it.
std::string KeepAside(const fs::path& path) {
  fs::path aside = WithSuffix(path, ".damaged");
  for (int k = 2; k <= kMaxDamagedCopies; ++k) {
    struct stat info {};
    if (::lstat(aside.c_str(), &info) != 0) break;
    aside = WithSuffix(path, ".damaged." + std::to_string(k));
  }
  const std::string error = RenameFile(path, aside);
  return error.empty() ? "kept it as " + aside.string() : "could not keep it aside (" + error + ")";
}

}  // namespace

// --- the backend ------------------------------------------------------------------------

FileStoreBackend::FileStoreBackend(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  if (folder_.empty()) {
    // An empty name would put the save in whatever folder the game was started from.
    notSaving_ = "no data folder was given";
    Log::Error("Store: " + notSaving_ + "; this session saves nothing");
  } else if (fs::create_directories(folder_, error); error) {
    Log::Error("Store: cannot create the data folder " + folder_.string() + ": " +
               error.message());
    // The writes fail for the same reason; this line already reports the episode.
    failing_ = true;
  } else {
    TakeLock();
  }
  writer_ = std::thread(&FileStoreBackend::WriterLoop, this);
}

FileStoreBackend::~FileStoreBackend() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
  if (lockFd_ >= 0) ::close(lockFd_);  // closing the file releases the lock
}

void FileStoreBackend::TakeLock() {
  const fs::path path = folder_ / "save.lock";
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (lockFd_ < 0) {
    // A folder where no lock file can be made cannot take a save either; the writes report it.
    return;
  }
  // Each try is non-blocking; a game that is still shutting down (or a process that has just
  // been forked and not yet started its program, holding a copy of the lock) lets go within a
  // moment, so the tries go on for up to a second before the folder counts as taken.
  int lockError = 0;
  for (int tries = 0; tries < 20; ++tries) {
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return;
    lockError = errno;
    if (lockError != EWOULDBLOCK) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(lockFd_);
  lockFd_ = -1;
  if (lockError != EWOULDBLOCK) return;  // a file system without locks: saving as before
  notSaving_ = "another game uses this data folder";
  Log::Error("Store: another game is using the data folder " + folder_.string() +
             "; this one plays on without saving");
}

StoreValues FileStoreBackend::Load() {
  std::lock_guard files(fileMutex_);
  const fs::path main = SavePath();
  const fs::path backup = WithSuffix(main, ".bak");
  try {
    // Leftovers of a write that was cut short; the files they would have replaced are whole.
    std::error_code ignored;
    fs::remove(WithSuffix(main, ".tmp"), ignored);
    fs::remove(WithSuffix(backup, ".tmp"), ignored);

    ReadResult current = ReadValues(main);
    if (!notSaving_.empty()) {
      // Another game owns the folder: its files are read, never repaired or replaced.
      if (current.state == FileState::Good) return std::move(current.values);
      ReadResult previous = ReadValues(backup);
      return previous.state == FileState::Good ? std::move(previous.values) : StoreValues{};
    }
    mainIsGood_ = current.state == FileState::Good;
    if (mainIsGood_) return std::move(current.values);

    ReadResult previous = ReadValues(backup);
    if (current.state == FileState::Missing && previous.state == FileState::Missing) return {};

    // A file that is there but out of reach may hold the progress: it stays where it is, and
    // nothing is written that could later push it out.
    if (current.state == FileState::Unreadable || previous.state == FileState::Unreadable) {
      const bool mainFails = current.state == FileState::Unreadable;
      const fs::path& path = mainFails ? main : backup;
      notSaving_ = "the save cannot be read";
      Log::Error("Store: cannot read " + path.string() + " (" +
                 (mainFails ? current.problem : previous.problem) +
                 "); it is left as it is, and this session saves nothing");
      return previous.state == FileState::Good ? std::move(previous.values) : StoreValues{};
    }

    if (current.state == FileState::Damaged) {
      std::string line = "Store: save file " + main.string() + " is damaged (" + current.problem +
                         "); " + KeepAside(main) + "; ";
      if (previous.state == FileState::Good)
        line += "loaded the backup " + backup.string();
      else if (previous.state == FileState::Missing)
        line += "there is no backup, starting with no stored values";
      else
        line += "the backup is damaged too";
      Log::Error(line);
    } else if (previous.state == FileState::Good) {
      Log::Error("Store: save file " + main.string() + " is missing; loaded the backup " +
                 backup.string());
    }
    if (previous.state == FileState::Damaged) {
      const std::string what = current.state == FileState::Missing
                                   ? "save file " + main.string() + " is missing and its backup "
                                   : "backup file ";
      Log::Error("Store: " + what + backup.string() + " is damaged (" + previous.problem + "); " +
                 KeepAside(backup) + "; starting with no stored values");
    }
    if (previous.state != FileState::Good) return {};
    // Put the good copy back in place, so the next start does not report the same loss.
    ReportWrite(WriteFile(previous.values));
    return std::move(previous.values);
  } catch (const std::exception& e) {
    Log::Error("Store: cannot load " + main.string() + ": " + e.what());
    return {};
  }
}

void FileStoreBackend::Save(const StoreValues& values) {
  if (!notSaving_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    CopyValues(values, pending_);
    hasPending_ = true;
  }
  wake_.notify_one();
}

void FileStoreBackend::WaitUntilWritten() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return !hasPending_ && !isWriting_; });
}

void FileStoreBackend::WriterLoop() {
  std::unique_lock lock(mutex_);
  const auto retryFailed = [this] {
    std::swap(pending_, retry_);
    hasPending_ = true;
  };
  for (;;) {
    if (hasRetry_) {
      // A failed snapshot is tried again after a pause, unless a newer one arrives first.
      if (!wake_.wait_for(lock, retryDelay, [this] { return hasPending_ || stopping_; })) retryFailed();
    } else {
      wake_.wait(lock, [this] { return hasPending_ || stopping_; });
    }
    // When stopping, a failed snapshot gets one last try.
    if (!hasPending_ && stopping_ && hasRetry_) retryFailed();
    hasRetry_ = false;
    // Stopping only once nothing is pending: the last snapshot is written before exit.
    if (!hasPending_) {
      if (stopping_) return;
      continue;
    }
    // The written snapshot's old keys go back to be filled by the next hand-over.
    std::swap(writing_, pending_);
    hasPending_ = false;
    isWriting_ = true;
    lock.unlock();
    std::string error;
    {
      std::lock_guard files(fileMutex_);
      error = WriteFile(writing_);
      ReportWrite(error);
    }
    lock.lock();
    isWriting_ = false;
    if (!error.empty() && !hasPending_ && !stopping_) {
      std::swap(retry_, writing_);
      hasRetry_ = true;
    }
    written_.notify_all();
  }
}

std::string FileStoreBackend::WriteFile(const StoreValues& values) {
  const fs::path main = SavePath();
  const fs::path temporary = WithSuffix(main, ".tmp");
  const fs::path backup = WithSuffix(main, ".bak");
  const fs::path backupTemporary = WithSuffix(backup, ".tmp");

  std::error_code ignored;
  std::string text;
  try {
    // The folder may have gone since the last write; bring it back.
    fs::create_directories(folder_, ignored);
    text = SaveText(values);
  } catch (const std::exception& e) {
    return std::string("cannot encode the values: ") + e.what();
  }
  // A save the next Load() would refuse is never written: the last loadable one stays.
  if (values.size() > kMaxSaveKeys || text.size() > kMaxSaveBytes)
    return "the save would hold " + std::to_string(values.size()) + " values in " +
           std::to_string(text.size()) + " bytes, more than the " + std::to_string(kMaxSaveKeys) +
           " values or " + std::to_string(kMaxSaveBytes) + " bytes a save can hold";

  StepGate gate(stepHook);
  std::string error = WriteSynced(temporary, text, &gate);
  if (error.empty() && mainIsGood_) error = BackUp(main, backupTemporary, backup, gate);
  if (error.empty()) error = RenameFile(temporary, main, gate.Allows(WriteStep::RenameSave));
  if (!error.empty()) {
    if (!gate.PowerCut()) {
      fs::remove(temporary, ignored);
      fs::remove(backupTemporary, ignored);
    }
    return error;
  }
  mainIsGood_ = true;
  if (!gate.Allows(WriteStep::SyncFolder))
    return "cannot sync the folder " + folder_.string() + ": " + ErrorText(errno);
  return SyncFolder(folder_);
}

void FileStoreBackend::ReportWrite(const std::string& error) {
  if (!error.empty()) {
    if (!failing_)
      Log::Error("Store: cannot save to " + SavePath().string() + ": " + error +
                 "; the last good file is kept and the next save tries again");
    failing_ = true;
  } else if (failing_) {
    Log::Info("Store: saving to " + SavePath().string() + " works again");
    failing_ = false;
  }
}

// --- the data folder --------------------------------------------------------------------

std::filesystem::path DefaultDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "relicroad";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user && user->pw_dir ? user->pw_dir : ".";
  }
  return fs::path(home) / ".local" / "share" / "relicroad";
}

}  // namespace relic
