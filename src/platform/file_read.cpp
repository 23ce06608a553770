/*
 * Reads a regular file into memory under a byte limit. ReadRegularFile opens the path first and
 * then checks the open descriptor, and every failure after the open falls through to one close and
 * one clearing of the text.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace relic {
namespace {

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

FileReadResult Fail(ReadStatus status, std::string problem) { return {status, std::move(problem)}; }

std::string TooLargeText(uintmax_t bytes, size_t maxBytes) {
  return "it is " + std::to_string(bytes) + " bytes, more than the " + std::to_string(maxBytes) +
         " such a file can be";
}

}  // namespace

FileReadResult ReadRegularFile(const std::filesystem::path& path, size_t maxBytes,
                               std::string& text) {
  text.clear();
  // Without blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, because later library calls may overwrite `errno`.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Fail(ReadStatus::Missing, "there is no such file");
    return Fail(ReadStatus::Unreadable, "cannot open it: " + ErrorText(error));
  }
  struct stat info {};
  FileReadResult result;
  // Asks about the descriptor, not the path, so the file checked is the one read even if the path
  // is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    result = Fail(ReadStatus::Unreadable, "cannot look at it: " + ErrorText(errno));
  } else if (!S_ISREG(info.st_mode)) {
    result = Fail(ReadStatus::Unreadable, "it is not a regular file");
  } else if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
    result = Fail(ReadStatus::TooLarge, TooLargeText(static_cast<uintmax_t>(info.st_size), maxBytes));
  } else {
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
      // One byte beyond the limit is asked for, so a file that grew is caught.
      const size_t room = maxBytes + 1 - text.size();
      // With a limit of 100 and 100 bytes read, `room` is 1: end of file means success, one more
      // byte means TooLarge. The loop leaves once the limit is passed, so `room` does not reach 0
      // and pass for end of file.
      const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (errno == EINTR) continue;
        result = Fail(ReadStatus::Unreadable, "cannot read it: " + ErrorText(errno));
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > maxBytes) {
        result = Fail(ReadStatus::TooLarge, "it grew while it was read: " + TooLargeText(text.size(), maxBytes));
        break;
      }
    }
  }
  ::close(fd);
  // A failure part way through leaves bytes behind, which the caller must not take for a whole
  // file.
  if (result.status != ReadStatus::Read) text.clear();
  return result;
}

}  // namespace relic
