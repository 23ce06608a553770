// Reading a whole file that something outside the game may have put there.
//
// Saves and asset files are read with the same care: only a regular file is opened (a FIFO,
// a device such as /dev/zero or a folder is refused, since reading it could block forever or
// never end), it is opened without blocking, and no more than a stated number of bytes is
// ever read, whatever size the file claims: a file that grows while it is read stops at the
// limit too. What went wrong is told apart, so a save that cannot be read (no permission, an
// I/O error) is not mistaken for a damaged one.
//
// It does NOT write, parse or decode what it reads, and it does not refuse a symbolic
// link: a link to a regular file is followed and read like the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace relic {

enum class ReadStatus {
  Read,        // the whole file is in the text
  Missing,     // no such file (or no such folder)
  Unreadable,  // it exists but cannot be opened or read, or is not a regular file
  TooLarge,    // it holds more than the limit
};

struct FileReadResult {
  ReadStatus status = ReadStatus::Read;
  std::string problem;  // what went wrong, for a log line; empty when read
};

// Reads all of a regular file of at most `maxBytes` into `text` (cleared first).
FileReadResult ReadRegularFile(const std::filesystem::path& path, size_t maxBytes,
                               std::string& text);

}  // namespace relic
