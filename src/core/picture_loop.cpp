/*
 * Warns once per unbroken run of the same failure cause, and once on recovery.
 */
#include "core/picture_loop.h"

namespace orbvis {

void loop_picture_failed(LoopFaults& faults, const std::string& cause) {
  if (cause == faults.said) return;
  faults.said = cause;
  issue_warning((cause + " (the last picture stays; trying again at the next interval)").c_str());
}

void loop_picture_made(LoopFaults& faults) {
  // Empty means no reported failure is outstanding, so ordinary successes stay silent.
  if (faults.said.empty()) return;
  faults.said.clear();
  issue_warning("the picture is made again: the earlier failure has cleared");
}

}  // namespace orbvis
