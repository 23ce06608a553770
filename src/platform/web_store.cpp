#include "platform/web_store.h"

#include <emscripten/emscripten.h>

#include <utility>
#include <vector>

#include "platform/file_store.h"
#include "platform/log.h"

// The page's localStorage, reached from JavaScript (outside any namespace).

// The length of the value under the key in UTF-8 bytes, -1 when there is none, or -2 when
// the page may not use localStorage at all.
EM_JS(int, relic_storage_length, (const char* key), {
  try {
    const value = window.localStorage.getItem(UTF8ToString(key));
    return value === null ? -1 : lengthBytesUTF8(value);
  } catch (e) {
    return -2;
  }
});

// Copies the value under the key into `out` (of `size` bytes, terminator included).
EM_JS(void, relic_storage_read, (const char* key, char* out, int size), {
  try {
    stringToUTF8(window.localStorage.getItem(UTF8ToString(key)) || "", out, size);
  } catch (e) {
    stringToUTF8("", out, size);
  }
});

// Puts the value under the key; 0 when it is stored, else 1 with the browser's reason in
// `error` (of `errorSize` bytes).
EM_JS(int, relic_storage_write, (const char* key, const char* value, char* error, int errorSize), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 0;
  } catch (e) {
    const quota = e && (e.name === "QuotaExceededError" || e.code === 22);
    stringToUTF8(quota ? "the browser's storage quota is full" : "the browser refused it (" + e + ")", error,
                 errorSize);
    return 1;
  }
});

// Asks for the exclusive lock of the saved game's writer without waiting; the tab that gets
// it keeps it until it is closed. The answer is kept on the page for relic_storage_writer.
EM_JS(void, relic_storage_claim, (const char* key), {
  const name = UTF8ToString(key) + ".writer";
  if (!navigator.locks) {
    globalThis.relicSaveWriter = 1;
    return;
  }
  globalThis.relicSaveWriter = 0;
  navigator.locks.request(name, {ifAvailable: true}, (lock) => {
    globalThis.relicSaveWriter = lock ? 1 : 2;
    return lock ? new Promise(() => {}) : undefined;
  });
});
// 0 while the lock's answer is pending, 1 when this tab writes, 2 when another tab does.
EM_JS(int, relic_storage_writer, (), { return globalThis.relicSaveWriter || 0; });

namespace relic {
namespace {

constexpr int kWriterPending = 0;
constexpr int kWriterOther = 2;

// What reading a localStorage value found: its length in bytes (without the terminator), or
// one of these.
constexpr int kAbsent = -1;
constexpr int kUnavailable = -2;

// Writes one value; returns an empty string or what went wrong.
std::string Write(const std::string& key, const std::string& text) {
  char error[256] = {};
  return relic_storage_write(key.c_str(), text.c_str(), error, sizeof error) == 0 ? std::string() : std::string(error);
}

}  // namespace

WebStoreBackend::WebStoreBackend(std::string key) : key_(std::move(key)) { relic_storage_claim(key_.c_str()); }

void WebStoreBackend::Poll() {
  if (decided_) return;
  const int writer = relic_storage_writer();
  if (writer == kWriterPending) return;
  decided_ = true;
  otherWriter_ = writer == kWriterOther;
  if (otherWriter_)
    Log::Error("Store: another tab of this site is playing and saving; this tab is read-only and saves nothing");
  if (!waiting_) return;
  const StoreValues values = std::move(*waiting_);
  waiting_.reset();
  Save(values);
}

std::string WebStoreBackend::NotSavingReason() const {
  // Once the lock's answer has come it stays: no call out to the page each frame.
  const bool other = decided_ ? otherWriter_ : relic_storage_writer() == kWriterOther;
  return other ? "another tab of this site is playing" : std::string();
}

StoreValues WebStoreBackend::Load() {
  const int length = relic_storage_length(key_.c_str());
  if (length == kAbsent) return {};  // a first visit
  if (length == kUnavailable) {
    Log::Error("Store: this page may not use the browser's localStorage; progress is kept only until the page "
               "is closed");
    failing_ = true;
    return {};
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  relic_storage_read(key_.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  const std::string text(buffer.data());
  StoreValues values;
  const std::string problem = ParseSaveText(text, values);
  if (problem.empty()) return values;
  const std::string aside = key_ + ".damaged";
  const std::string error = Write(aside, text);
  Log::Error("Store: the localStorage value '" + key_ + "' is not a saved game (" + problem + "); " +
             (error.empty() ? "kept it as '" + aside + "'" : "could not keep it aside (" + error + ")") +
             "; starting with no stored values");
  return {};
}

void WebStoreBackend::Save(const StoreValues& values) {
  Poll();
  if (!decided_) {
    waiting_ = values;
    return;
  }
  if (otherWriter_) return;
  std::string error;
  try {
    error = Write(key_, SaveText(values));
  } catch (const std::exception& e) {
    error = std::string("cannot encode the values: ") + e.what();
  }
  ReportWrite(error);
}

void WebStoreBackend::ReportWrite(const std::string& error) {
  if (!error.empty()) {
    if (!failing_)
      Log::Error("Store: cannot save to localStorage '" + key_ + "': " + error +
                 "; play goes on, and the next save tries again");
    failing_ = true;
  } else if (failing_) {
    Log::Info("Store: saving to localStorage '" + key_ + "' works again");
    failing_ = false;
  }
}

}  // namespace relic
