/*
 * Two short scripts carry everything between this process and Plasma's shell: one asks where the
 * screens are, the other writes the pictures. Both go through evaluate, which hands back the
 * printed text. screens_from_output turns that text into rectangles named by screen number, and
 * wallpaper_script takes screen numbers as keys, so the number ties a rectangle to its picture.
 * Building and parsing need no bus.
 */
#include "desktop/plasma_background.h"

#include <gio/gio.h>

#include <cstdio>
#include <sstream>

#include "core/messages.h"
#include "desktop/session_bus.h"

namespace orbvis {

namespace {

constexpr const char* what = "Plasma's wallpaper setting (org.kde.PlasmaShell.evaluateScript on the session bus)";

// The script's printed output; the run ends when the call fails.
std::string evaluate(DesktopSession& session, const std::string& script) {
  GDBusConnection* bus = session_bus(session, what);
  std::string error;
  // g_variant_new returns a floating reference, which the call takes over, so only the reply has
  // to be released here.
  GVariant* reply = call_method(bus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript",
                                g_variant_new("(s)", script.c_str()), error);
  if (!reply) issue_fatal(("cannot reach " + std::string(what) + ": " + error).c_str());
  std::string output;
  // Older shells answer with nothing.
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
    const gchar* text = nullptr;
    // The format &s lends a pointer into reply, so the text is copied before the unref below.
    g_variant_get(reply, "(&s)", &text);
    if (text) output = text;
  }
  g_variant_unref(reply);
  return output;
}

}  // namespace

std::string script_string(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a UTF-8 byte such as 0xc3 would be negative as a signed char and pass the
    // c < 0x20 test.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // Backslash, u, four hex digits and the terminating null take 7 bytes; a newline gives the
      // digits 000a.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // U+2028 and U+2029 end a line inside older JavaScript literals.
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Several desktops can name the same screen, so seen keeps the first; a negative number marks a
// desktop that is on no screen.
std::string screens_script() {
  return "var seen = {};\n"
         "var lines = [];\n"
         "var all = desktops();\n"
         "for (var i = 0; i < all.length; ++i) {\n"
         "  var s = all[i].screen;\n"
         "  if (s < 0 || seen[s]) continue;\n"
         "  seen[s] = true;\n"
         "  var g = screenGeometry(s);\n"
         "  lines.push(s + \" \" + g.x + \" \" + g.y + \" \" + g.width + \" \" + g.height);\n"
         "}\n"
         "print(lines.join(\"\\n\"));\n";
}

std::vector<ScreenArea> screens_from_output(const std::string& output) {
  std::vector<ScreenArea> screens;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    int screen = 0, x = 0, y = 0, w = 0, h = 0;
    char extra = 0;
    // Anything but white space after the height lands in extra and makes the count 6, so such a
    // line is dropped; x and y may be negative.
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %c", &screen, &x, &y, &w, &h, &extra) == 5 && screen >= 0 &&
        w > 0 && h > 0)
      screens.push_back({std::to_string(screen), x, y, w, h});
  }
  return screens;
}

std::string wallpaper_script(const std::map<int, std::string>& files) {
  std::string script = "var files = {};\n";
  for (const auto& [screen, file] : files)
    script += "files[" + std::to_string(screen) + "] = " + script_string(file) + ";\n";
  // currentConfigGroup is set before writeConfig, since it picks the group that the key is written
  // to.
  script +=
      "var all = desktops();\n"
      "for (var i = 0; i < all.length; ++i) {\n"
      "  var d = all[i];\n"
      "  if (!(d.screen in files)) continue;\n"
      "  d.wallpaperPlugin = \"org.kde.image\";\n"
      "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
      "  d.writeConfig(\"Image\", files[d.screen]);\n"
      "}\n";
  return script;
}

std::vector<ScreenArea> plasma_screens(DesktopSession& session) {
  return screens_from_output(evaluate(session, screens_script()));
}

void set_plasma_wallpapers(DesktopSession& session, const std::map<int, std::string>& files) {
  std::map<int, std::string> uris;
  for (const auto& [screen, file] : files) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    uris[screen] = uri ? uri : file;
    g_free(uri);
  }
  evaluate(session, wallpaper_script(uris));
}

}  // namespace orbvis
