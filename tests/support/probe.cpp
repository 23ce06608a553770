/*
 * Keeps one call log for all probes, which the component's callbacks append to and tests read
 * back, and registers the component with its fields and operations so scene files can use it.
 */
#include "support/probe.h"

#include <algorithm>
#include <stdexcept>

namespace relic::testing {

std::vector<std::string>& Probe::Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Matches whole entries, so the object's name must be included, as in "Player.OnFrame".
int Probe::CountCalls(const std::string& call) {
  return static_cast<int>(std::count(Calls().begin(), Calls().end(), call));
}

void Probe::Record(const std::string& call) { Calls().push_back(Object().name + "." + call); }

void Probe::OnFrame() {
  Record("OnFrame");
  // The call is recorded first, so a frame that throws still shows in the log.
  if (throwOnFrame) throw std::out_of_range("no case for this value");
}

void Probe::Reflect(TypeBuilder<Probe>& t) {
  t.Field("value", &Probe::value)
      .Field("speed", &Probe::speed)
      .Field("text", &Probe::text)
      .Field("mode", &Probe::mode)
      .Field("offset", &Probe::offset)
      .Field("target", &Probe::target)
      .Field("point", &Probe::point)
      .Field("other", &Probe::other)
      .Field("list", &Probe::list)
      .Field("records", &Probe::records)
      .Field("throwOnFrame", &Probe::throwOnFrame)
      .Operation("Ping", &Probe::Ping)
      .Operation("SetValue", &Probe::SetValue);
}
static const RegisterType<Probe> registered("Probe");

}  // namespace relic::testing
