// The file names of an animation's frames (-frames with -output): the
// name holds one printf-like frame number, %d, %5d or %05d (a width of at
// most 9 digits, zeros in front with the 0), and %% stands for a percent
// sign; frame k of the run takes the number k.
#pragma once

#include <string>

namespace orbvis {

struct FrameNames {
  std::string before, after;  // the name's text around the number, %% undone
  int width = 0;              // digits at least
  bool zeros = false;         // padded with zeros, else with spaces
};

// Reads `pattern` into `names`; false, with the reason in `error`, unless
// it holds exactly one frame number and no other % than %%.
bool read_frame_names(const std::string& pattern, FrameNames& names, std::string& error);

// The name of frame k.
std::string frame_name(const FrameNames& names, long long k);

}  // namespace orbvis
