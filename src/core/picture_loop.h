// The rule of a run that makes a picture at every interval (-wait: the
// X11 refresh loop, -output, the desktops' back ends): a picture that
// cannot be made or written (an image file broken for a moment, a full
// disk, a write error) does not end the run. It is a warning naming the
// cause, said once while the same cause lasts and followed by a word when
// it clears; the last good picture stays where it is shown, and the next
// interval tries again. Only the first picture's failure ends the run
// (with its fatal message and status 1), as does a display that is gone.
#pragma once

#include <new>
#include <string>

#include "core/messages.h"

namespace orbvis {

// What a loop has said about its failing pictures.
struct LoopFaults {
  std::string said;  // the cause now warned about; empty while pictures succeed
};

// The warnings of the rule: a picture that failed for `cause`, and one
// that succeeded (which says that the failure has cleared, if one had been
// warned about).
void loop_picture_failed(LoopFaults& faults, const std::string& cause);
void loop_picture_made(LoopFaults& faults);

// Makes one picture of a loop with `make`. The first picture's failure
// goes on to the caller; a later one is reported by the rule above and
// false is returned.
template <class Make>
bool make_loop_picture(LoopFaults& faults, bool first, Make&& make) {
  if (first) {
    make();
    return true;
  }
  try {
    make();
  } catch (const PictureFailure& failure) {
    loop_picture_failed(faults, failure.text);
    return false;
  } catch (const std::bad_alloc&) {
    loop_picture_failed(faults, "out of memory");
    return false;
  }
  loop_picture_made(faults);
  return true;
}

}  // namespace orbvis
