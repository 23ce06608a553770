/*
 * Finds or starts an X display, opens the window and GL context of a test on it, and boils
 * pictures down to figures that tests can compare. EnsureDisplay does its work once per process
 * and keeps the outcome in statics. When it has to start Xvfb, the display number comes back
 * through a pipe and goes into DISPLAY, so this must happen before a window is opened.
 */
#include "gl_context.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace relic::testing {
namespace {

// The Xvfb server the tests started, stopped when the binary exits.
struct XvfbServer {
  pid_t pid = 0;
  ~XvfbServer() {
    // A pid of zero means no server was started; kill with zero would signal the tests' own
    // process group.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool StartXvfb(XvfbServer& server, std::string& reason) {
  int fds[2];
  if (pipe(fds) != 0) {
    reason = "no pipe for Xvfb";
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    reason = "cannot fork for Xvfb";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    // Xvfb must not outlive a test binary that aborts (its static destructor never runs),
    // nor hold the output pipe of whoever ran the tests: it dies with its parent and writes
    // nowhere.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal will come; being adopted by
    // process 1 reveals it.
    if (getppid() == 1) _exit(127);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      if (devNull > STDERR_FILENO) close(devNull);
    }
    // Xvfb writes its display number to this descriptor once it is ready.
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and static destructors copied
    // from the parent.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies early shows up as end of file instead of
  // a full timeout.
  close(fds[1]);
  server.pid = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 15000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    reason = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

}  // namespace

bool EnsureDisplay(std::string& reason) {
  static XvfbServer server;
  // A failure is remembered too, so later tests skip at once instead of waiting for Xvfb again.
  static int state = 0;  // 0 not tried, 1 there, 2 impossible
  static std::string why;
  if (state == 0) {
    const char* display = std::getenv("DISPLAY");
    state = (display && *display) || StartXvfb(server, why) ? 1 : 2;
  }
  reason = why;
  return state == 1;
}

void GlTest::OpenContext(GlApi api) {
  window.reset();
  std::string reason;
  // The skip returns from this function only, so a caller with more to do must check IsSkipped().
  if (!EnsureDisplay(reason)) GTEST_SKIP() << "no display: " << reason;
  window = std::make_unique<GlWindow>();
  if (!window->Open("render test", {64, 64}, false, api, reason)) {
    window.reset();
    GTEST_SKIP() << reason;
  }
}

PictureStats Measure(const std::vector<uint8_t>& rgba) {
  PictureStats s;
  const size_t n = rgba.size() / 4;
  if (n == 0) return s;
  double sum = 0.0, squares = 0.0;
  std::set<int> colors;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba[i * 4];
    const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    sum += y;
    squares += y * y;
    // Packs three 4-bit channels into one number: 255, 128, 16 becomes 0xF81.
    colors.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
  }
  s.meanLuminance = sum / static_cast<double>(n);
  // Mean of the squares less the square of the mean: lumas 0 and 100 give 5000 - 2500 = 2500.
  s.variance = squares / static_cast<double>(n) - s.meanLuminance * s.meanLuminance;
  s.distinctColors = static_cast<int>(colors.size());
  return s;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Pictures that cannot be compared count as wholly different.
  if (a.size() != b.size() || a.empty()) return 255.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  // Alpha is left out of the sum, so only three quarters of the bytes count.
  return sum / (static_cast<double>(a.size()) * 0.75);
}

}  // namespace relic::testing
