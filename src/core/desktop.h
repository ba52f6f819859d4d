// Where root mode puts its picture: the desktops that -desktop names (the
// X11 root, a Wayland background layer, the desktops that keep their own
// background setting), the table of their names, and
// the one rule that turns "auto" into one of them from what the session
// offers.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "core/settings.h"

namespace orbvis {

// A name -desktop takes and the desktop it stands for.
struct DesktopName {
  const char* name;
  DesktopKind kind;
};

// Every name, "auto" first, in the order the messages list them.
std::span<const DesktopName> desktop_names();
// The name of `kind` ("x11").
const char* desktop_name(DesktopKind kind);
// The names as a message lists them: "auto, x11 or wayland".
std::string desktop_names_text();

// The Specifier parser of -desktop: one of the names, exactly; anything
// else ends the run with "arg to -desktop must be auto, x11 or wayland".
void parse_desktop_spec(Settings& settings, char* text);

// What "auto" looks at when root mode starts.
struct SessionFacts {
  bool display_given = false;  // -display stands on the command line (or in -xrm)
  std::string current_desktop;  // $XDG_CURRENT_DESKTOP, as the session sets it
  // Whether a connection to $WAYLAND_DISPLAY opens; asked only when the
  // choice comes to it. Empty: no Wayland.
  std::function<bool()> wayland_works;
};

// The desktop root mode draws on: `asked` itself unless it is auto. Auto
// means, in this order: -display given, X11; a desktop that keeps its own
// background, named in $XDG_CURRENT_DESKTOP; a working Wayland display,
// Wayland; else X11.
DesktopKind resolve_desktop(DesktopKind asked, const SessionFacts& facts);

// The desktop that $XDG_CURRENT_DESKTOP names (a list such as
// "ubuntu:GNOME", read in order, letter case aside), or DesktopAuto when
// it names none of those that keep their own background.
DesktopKind desktop_from_session(const std::string& current_desktop);

// Whether the desktop draws its background from its own settings.
bool keeps_own_background(DesktopKind kind);

// The facts of this process: $XDG_CURRENT_DESKTOP, and `display_given`
// and `wayland_works` as the caller knows them.
SessionFacts session_facts(bool display_given, std::function<bool()> wayland_works);

}  // namespace orbvis
