// The refresh loop of the X11 mode: a picture every interval into the
// target window, or root mode's frames, with -once, -fork and the
// signals that end a continuous root run.
#include "x11/refresh.h"

#include <cstdint>
#include <utility>

#include "core/ending_signal.h"
#include "core/picture_loop.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/timer.h"
#include "x11/desktop.h"
#include "x11/frame.h"
#include "x11/resources.h"
#include "x11/root.h"
#include "x11/session.h"

namespace orbvis {

namespace {

void window_frame(X11Session& session, const Settings& settings) {
  draw_picture(session, settings, session.x11);
  XSetWindowBackgroundPixmap(session.display, session.target, session.work_pixmap);
  XClearWindow(session.display, session.target);
  // Waits until the server has done it all, and throws away the events
  // that have come in: no input is ever selected, so none matter.
  XSync(session.display, True);
  // The next frame goes into the pixmap that is not on show.
  if (settings.twopix) std::swap(session.work_pixmap, session.spare_pixmap);
}

}  // namespace

namespace {

// A continuous root run that is told to end leaves its last picture as
// the background, as a -once run does: a compositor goes on painting the
// pixmap that the wallpaper properties name, and the next painter frees
// it by killing this client. Ends the run as the signal ends a process, so that whoever waits sees it.
[[noreturn]] void leave_on_signal(X11Session& session, int signal_number) {
  desktop_keep(session);
  end_by_signal(signal_number);
}

}  // namespace

void refresh_loop(X11Session& session, const Settings& settings) {
  const X11Settings& x11 = session.x11;
  const int64_t interval = refresh_interval_hundredths(settings);
  IntervalTimer timer;
  timer.start(interval);
  if (x11.root && !x11.once) {
    note_ending_signals(SignalWake::Restart);  // the X connection's reads and writes go on
    // Named as the root's owner from the start, so that a painter that
    // comes later (xsetroot too, which reads only _XSETROOT_ID) ends this
    // run rather than fighting it at every redraw.
    name_root_owner(session.display, session.target);
    watch_for_hand_over(session.display, session.resources.name);
  }
  LoopFaults faults;
  for (bool first = true;;) {
    make_loop_picture(faults, first, [&] {
      if (x11.root)
        desktop_frame(session, settings);
      else
        window_frame(session, settings);
    });
    if (x11.once) break;
    // The first picture is on show: -fork leaves the redrawing to a child.
    if (first && settings.run.fork) go_to_background();
    first = false;
    if (x11.root) {
      // A new screen size or monitor layout is drawn within a second,
      // however long the interval.
      while (!timer.wait_for(100))
        if (ending_signal() || desktop_layout_changed(session)) break;
      if (ending_signal()) leave_on_signal(session, ending_signal());
    } else {
      timer.wait();
    }
    timer.start(interval);
  }
  if (x11.root) claim_root(session.display, session.target);
  XSync(session.display, True);
}

}  // namespace orbvis
