/*
 * Scans the command line for the words that bear on the desktop, the last one winning, then
 * resolves the choice without opening a display.
 */
#include "app/root_desktop.h"

#include <cstring>
#include <string>

#include "core/desktop.h"
#include "core/messages.h"
#include "core/options.h"

namespace orbvis {

DesktopKind choose_root_desktop(int argc, char** argv) {
  bool root = true, display_given = false;
  std::string desktop;
  for (int i = 1; i < argc; ++i) {
    const OptionWord* w = nullptr;
    const Option* o = find_option_word(argv[i], &w);
    if (!o) continue;
    const char* value = takes_word(*w) ? (i + 1 < argc ? argv[i + 1] : nullptr) : w->value;
    // A value is stepped over, so that one spelled like an option is not looked up as one.
    if (takes_word(*w)) ++i;
    if (!value) continue;
    if (o->parse == parse_desktop_spec) desktop = value;
    if (std::strcmp(w->word, "-display") == 0) display_given = true;
    if (std::strcmp(w->word, "-geometry") == 0) root = false;
    if (o->resource && std::strcmp(o->resource, "root") == 0) root = std::strcmp(value, "on") == 0;
  }
  const DesktopKind saved = settings.desktop;
  // The parser leaves its result in the shared settings.desktop, so the old value is saved before
  // and put back after; without -desktop that value is resolved.
  if (!desktop.empty()) parse_desktop_spec(desktop.data());
  const DesktopKind asked = settings.desktop;
  settings.desktop = saved;
  // The own window is an X11 window, under XWayland too.
  if (!root) return DesktopX11;
  return resolve_desktop(asked, session_facts(display_given, nullptr));
}

}  // namespace orbvis
