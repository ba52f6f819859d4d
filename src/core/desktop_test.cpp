// The names -desktop takes and the choice that "auto" makes.
#include "core/desktop.h"

#include <gtest/gtest.h>

#include <string>

#include "support/in_process.h"
#include "support/message_text.h"

namespace orbvis {
namespace {

using DesktopOption = orbvis_test::ExitCatchingTest;

// Each name must set its own kind and be found again from that kind. The refused texts differ by
// letter case, a trailing blank, a missing ending or an added name, because the parser compares
// whole strings.
TEST_F(DesktopOption, TakesEveryNameExactlyAndRefusesOthers) {
  for (const DesktopName& n : desktop_names()) {
    // The parser takes a writable char*, so it gets a copy of the name.
    std::string text = n.name;
    settings.run.desktop = DesktopAuto;
    parse_desktop_spec(settings, text.data());
    EXPECT_EQ(settings.run.desktop, n.kind) << n.name;
    EXPECT_STREQ(desktop_name(n.kind), n.name);
  }
  for (const char* bad : {"", "X11", "wayland ", "way", "auto,x11"}) {
    std::string text = bad;
    // A refusal ends the run through issue_fatal, so the call is wrapped to catch the exit status
    // and the error text.
    auto r = orbvis_test::capture_exit([&] { parse_desktop_spec(settings, text.data()); });
    EXPECT_EQ(r.status, 1) << '"' << bad << '"';
    EXPECT_EQ(r.err, orbvis_test::fatal("arg to -desktop must be " + desktop_names_text()));
  }
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // and leaves the rest of the list free to grow.
  EXPECT_EQ(desktop_names_text().rfind("auto, x11", 0), 0u);
}

// No case sets current_desktop, so auto passes over the session's desktop and goes on to the
// Wayland probe.
TEST(DesktopChoice, AutoFollowsTheSessionAndOtherNamesStand) {
  // Both lambdas hold a reference to this counter, so the copies stored in the table and in
  // `facts` still count here.
  int probes = 0;
  auto works = [&probes] { ++probes; return true; };
  auto fails = [&probes] { ++probes; return false; };
  const struct {
    DesktopKind asked;
    bool display_given;
    // A null entry makes an empty function, which resolve_desktop tests before calling.
    std::function<bool()> wayland;
    DesktopKind chosen;
    int probes;  // how often the Wayland display was tried
  } cases[] = {
      {DesktopAuto, false, works, DesktopWayland, 1},
      {DesktopAuto, false, fails, DesktopX11, 1},
      {DesktopAuto, false, nullptr, DesktopX11, 0},
      {DesktopAuto, true, works, DesktopX11, 0},  // -display means X11
      {DesktopX11, false, works, DesktopX11, 0},
      {DesktopWayland, true, fails, DesktopWayland, 0},
  };
  for (const auto& c : cases) {
    probes = 0;
    SessionFacts facts;
    facts.display_given = c.display_given;
    facts.wayland_works = c.wayland;
    EXPECT_EQ(resolve_desktop(c.asked, facts), c.chosen) << desktop_name(c.asked);
    EXPECT_EQ(probes, c.probes) << desktop_name(c.asked);
  }
}

// $XDG_CURRENT_DESKTOP comes before the Wayland display and the X11 root.
TEST(DesktopChoice, TheSessionsDesktopComesFirst) {
  // Each part between colons is compared whole and without regard to letter case:
  // "GNOME-Classic:GNOME" matches at its second part, while "GNOMEX" matches nothing and falls
  // through to Wayland.
  const struct {
    const char* current_desktop;
    DesktopKind chosen;  // with a working Wayland display
  } cases[] = {
      {"GNOME", DesktopGnome},
      {"ubuntu:GNOME", DesktopGnome},
      {"GNOME-Classic:GNOME", DesktopGnome},
      {"KDE", DesktopPlasma},
      {"XFCE", DesktopXfce},
      {"X-Cinnamon", DesktopCinnamon},
      {"MATE", DesktopMate},
      {"mate", DesktopMate},
      {"sway", DesktopWayland},
      {"", DesktopWayland},
      {"GNOMEX:LXQt", DesktopWayland},
  };
  for (const auto& c : cases) {
    SessionFacts facts;
    facts.current_desktop = c.current_desktop;
    facts.wayland_works = [] { return true; };
    EXPECT_EQ(resolve_desktop(DesktopAuto, facts), c.chosen) << c.current_desktop;
    facts.display_given = true;
    EXPECT_EQ(resolve_desktop(DesktopAuto, facts), DesktopX11) << c.current_desktop << " with -display";
    // Cleared so that the X11 expected next can come only from the name asked for, as -display
    // would also lead there.
    facts.display_given = false;
    EXPECT_EQ(resolve_desktop(DesktopX11, facts), DesktopX11) << c.current_desktop;
  }
}

}  // namespace
}  // namespace orbvis
