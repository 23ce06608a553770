// Local stand-ins for the SDKs the game calls: analytics, social and haptics.
//
// Analytics writes progression events as JSON lines to `analytics.jsonl` in the data
// folder (the console on the web), never through a symbolic link and only into a regular
// file. The social layer initialises one frame after it is asked
// to, and reports hiding and showing of the app through the callback the game handed over.
// Haptics pulses go to the device's vibration where one exists, behind an on/off switch;
// the count of pulses is kept so tests can read it.
//
// It does NOT send anything over the network: analytics stays in a local file (the console
// on the web), the social layer has no accounts, friends or sharing, and haptics know only
// a success pulse and a failure pulse.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace relic {

enum class ProgressionStatus { Start, Complete, Fail };

class AnalyticsSdk {
 public:
  struct Event {
    ProgressionStatus status;
    std::string level;
  };
  // Starts the event log. Before this call events are dropped.
  void Initialize();
  // Records a progression event with the level as text.
  void Progression(ProgressionStatus status, std::string_view level);
  bool IsInitialized() const { return initialized_; }
  // The events of this run (tests).
  const std::vector<Event>& Events() const { return events_; }
  void SetLogFile(std::filesystem::path file) { file_ = std::move(file); }

 private:
  bool initialized_ = false;
  bool reported_ = false;  // a failed append was reported
  std::filesystem::path file_;
  std::vector<Event> events_;
};

class SocialSdk {
 public:
  using Callback = std::function<void()>;
  using HideCallback = std::function<void(bool isGameShown)>;
  bool IsInitialized() const { return initialized_; }
  // Starts initialisation; `onInit` is called a frame later, `onHide` whenever the app is
  // hidden (false) or shown again (true). The authentication response is unused here.
  void Init(Callback onInit, HideCallback onHide, std::string_view auth = {});
  // Reports that the app has been opened.
  void ActivateApp() { ++activations_; }
  int Activations() const { return activations_; }
  // Called once per frame by the world: finishes a pending initialisation.
  void Tick();
  // Called by the shells when the window is minimised or the page hidden, and on return.
  void SetAppShown(bool shown);
  // Makes the next initialisation fail (tests).
  void FailNextInit() { failNext_ = true; }

 private:
  bool initialized_ = false;
  bool pending_ = false;
  bool failNext_ = false;
  int activations_ = 0;
  Callback onInit_;
  HideCallback onHide_;
};

class HapticsPlugin {
 public:
  // A short pulse for a success.
  void Success();
  // A pulse for a failure.
  void Failure();
  bool enabled = true;
  int successes = 0;
  int failures = 0;
  // The device's vibration, set by a shell that has one (milliseconds).
  std::function<void(int milliseconds)> vibrate;
};

}  // namespace relic
