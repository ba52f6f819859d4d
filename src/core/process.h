// The process's place among the others: its priority (-nice) and going
// into the background once the first picture is out (-fork).
#pragma once

namespace orbvis {

// Lowers the priority by `amount` (nice(2)); a failure is a warning.
void lower_priority(int amount);

// Forks: the parent ends at once with status 0, the child leaves the
// terminal's session, puts /dev/null on standard input and output (standard
// error stays) and goes on with the run. When no child can be made
// the run goes on in the foreground after a warning.
void go_to_background();

}  // namespace orbvis
