#include "core/desktop.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/messages.h"

namespace orbvis {

namespace {

const DesktopName names[] = {
    {"auto", DesktopAuto},
    {"x11", DesktopX11},
    {"wayland", DesktopWayland},
    {"gnome", DesktopGnome},
    {"plasma", DesktopPlasma},
    {"xfce", DesktopXfce},
    {"cinnamon", DesktopCinnamon},
    {"mate", DesktopMate},
};

// What each desktop puts in $XDG_CURRENT_DESKTOP. Budgie and GNOME's
// classic mode name GNOME after their own name and keep GNOME's
// background setting.
const DesktopName session_names[] = {
    {"GNOME", DesktopGnome},   {"KDE", DesktopPlasma},         {"XFCE", DesktopXfce},
    {"X-Cinnamon", DesktopCinnamon}, {"Cinnamon", DesktopCinnamon}, {"MATE", DesktopMate},
};

}  // namespace

std::span<const DesktopName> desktop_names() { return names; }

const char* desktop_name(DesktopKind kind) {
  for (const DesktopName& n : names)
    if (n.kind == kind) return n.name;
  return "auto";
}

std::string desktop_names_text() {
  std::string text;
  const std::size_t count = std::size(names);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += names[i].name;
  }
  return text;
}

void parse_desktop_spec(Settings& settings, char* text) {
  for (const DesktopName& n : names)
    if (std::strcmp(text, n.name) == 0) {
      settings.run.desktop = n.kind;
      return;
    }
  issue_fatal(("arg to -desktop must be " + desktop_names_text()).c_str());
}

DesktopKind resolve_desktop(DesktopKind asked, const SessionFacts& facts) {
  if (asked != DesktopAuto) return asked;
  // An X display named on the command line is a request for X11.
  if (facts.display_given) return DesktopX11;
  // These desktops cover the root window, and Plasma's shell the
  // background layer too: their own setting is the one that shows.
  if (const DesktopKind named = desktop_from_session(facts.current_desktop); named != DesktopAuto)
    return named;
  if (facts.wayland_works && facts.wayland_works()) return DesktopWayland;
  return DesktopX11;
}

DesktopKind desktop_from_session(const std::string& current_desktop) {
  std::size_t start = 0;
  while (start <= current_desktop.size()) {
    std::size_t end = current_desktop.find(':', start);
    if (end == std::string::npos) end = current_desktop.size();
    const std::string part = current_desktop.substr(start, end - start);
    for (const DesktopName& n : session_names)
      if (strcasecmp(part.c_str(), n.name) == 0) return n.kind;
    start = end + 1;
  }
  return DesktopAuto;
}

bool keeps_own_background(DesktopKind kind) {
  return kind == DesktopGnome || kind == DesktopPlasma || kind == DesktopXfce || kind == DesktopCinnamon ||
         kind == DesktopMate;
}

SessionFacts session_facts(bool display_given, std::function<bool()> wayland_works) {
  SessionFacts facts;
  facts.display_given = display_given;
  if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) facts.current_desktop = desktop;
  facts.wayland_works = std::move(wayland_works);
  return facts;
}

}  // namespace orbvis
