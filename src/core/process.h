// The process's place among the others: its priority (-nice), going
// into the background once the first picture is out (-fork), and the
// processors it may run on.
#pragma once

namespace orbvis {

// Lowers the priority by `amount` (nice(2)); a failure is a warning.
void lower_priority(int amount);

// Forks: the parent ends at once with status 0, the child leaves the
// terminal's session, puts /dev/null on standard input and output (standard
// error stays) and goes on with the run. When no child can be made
// the run goes on in the foreground after a warning.
void go_to_background();

// Ends the process by `signal_number` as that signal's default action
// would, so that whoever waits for the process sees the signal.
[[noreturn]] void end_by_signal(int signal_number);

// The processors this process may run on (its affinity, as taskset sets
// it), at least 1: what the worker threads are counted against.
int usable_cores();

}  // namespace orbvis
