// The signal that tells a continuous run to end (SIGTERM, SIGINT or
// SIGHUP): noted by one handler for every loop (X11's root, the desktops',
// Wayland's) and answered by the loop between two pictures, so that no
// picture is left half drawn.
#pragma once

namespace orbvis {

// How a loop that waits learns of the signal.
enum class SignalWake {
  Restart,  // the waits and the X connection's reads and writes go on (SA_RESTART)
  Pipe,     // the waits are interrupted, and a byte comes on ending_signal_pipe()
};

// From now on those three signals are noted, except one that was ignored
// when the run started, which stays ignored. With SignalWake::Pipe a pipe
// is made for them first (a run that cannot make one ends with a message).
void note_ending_signals(SignalWake wake);

// The signal that came, 0 while none has.
int ending_signal();

// The reading end of the pipe of SignalWake::Pipe (non-blocking), -1
// before it is made.
int ending_signal_pipe();

}  // namespace orbvis
