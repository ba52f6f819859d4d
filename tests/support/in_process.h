// Running a piece of the program in-process up to the end of its run: the
// exit action is set to throw ProgramExit, so a fatal answer or a usage
// text can be caught, and standard error is captured for comparison.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/messages.h"
#include "core/settings.h"

namespace orbvis_test {

struct ExitOutcome {
  int status = -1;  // -1 when the code returned
  std::string err;  // all it wrote to standard error
};

// Runs `body` with standard error captured; the status is the one the run
// ended with, or -1 when `body` returned.
template <typename Body>
ExitOutcome capture_exit(Body&& body) {
  ExitOutcome r;
  testing::internal::CaptureStderr();
  try {
    std::forward<Body>(body)();
  } catch (const orbvis::ProgramExit& e) {
    r.status = e.status;
  }
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// The test's own settings at their defaults (an end of the run is a
// ProgramExit).
class ExitCatchingTest : public testing::Test {
 protected:
  void SetUp() override { settings = orbvis::default_settings(); }

  orbvis::Settings settings;
};

}  // namespace orbvis_test
