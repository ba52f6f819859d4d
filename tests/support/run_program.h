// Runs a program as a user would, for the tests of the built binary:
// arguments, optional standard input and environment; collects standard
// output, standard error and the exit status.
#pragma once

#include <string>
#include <vector>

namespace orbvis_test {

struct RunResult {
  int status = -1;         // exit status, or -1 when killed by a signal
  int signal = 0;          // the signal that ended it, else 0
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
};

struct RunOptions {
  std::string input;                   // fed to standard input
  std::vector<std::string> extra_env;  // "NAME=value" added to the environment
  std::vector<std::string> unset_env;  // names removed from the environment
  std::string stderr_file;             // Background only: standard error goes to this file
};

// Runs `program` with `args` (argv[0] is `program` itself).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Runs the built orbvis binary.
RunResult run_orbvis(const std::vector<std::string>& args, const RunOptions& options = {});

// A program run in the background with no input and its output thrown
// away (standard error kept when ORBVIS_TEST_CHILD_STDERR is set, or
// written to the options' stderr_file), ended
// with SIGTERM when this goes away. `program` is found on PATH when it
// has no slash.
class Background {
 public:
  Background(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Whether it still runs.
  bool running();
  // Sends `signal_number`, waits for the end and returns the wait status
  // (-1 when it had ended already).
  int end(int signal_number);
  // Waits up to `ms` milliseconds for it to end on its own; the wait
  // status, or -1 when it still runs (or had ended already).
  int wait_for_end(int ms);

 private:
  int pid_ = -1;
};

// Sends `signal_number` to the child `pid` and waits for it to end; a
// child that has not ended ten seconds later is killed, so that no test
// hangs on one that does not answer. Returns the wait status.
int end_child(int pid, int signal_number);

// For a child between fork and exec: the program then starts as from a
// shell, with SIGPIPE at its default whatever the test process does with
// it (an ignored signal stays ignored across exec, so a test's kill with
// it would not end the program).
void start_as_from_a_shell();

// The orbvis binary and the source tree, as the build knows them.
const char* orbvis_binary();
const char* source_dir();

// The words of `a`, then those of `b`: a command line from its parts.
inline std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace orbvis_test
