#include "x11/resource_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/messages.h"
#include "core/options.h"
#include "x11/monitors.h"
#include "x11/resources.h"
#include "x11/setup.h"

namespace orbvis {

namespace {

// The text of the environment variable, or empty.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The application name the toolkit would use: the value of the last
// -name, or the last part of the program's name.
std::string application_name(int argc, char** argv) {
  for (int i = argc - 2; i >= 1; --i)
    if (std::strcmp(argv[i], "-name") == 0) return argv[i + 1];
  std::string name = argc > 0 && argv[0] ? argv[0] : "orbvis";
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? "orbvis" : name;
}

// Only a regular file (or a link to one) is read: Xlib opens the file
// and reads it to its end, which for a FIFO without a writer never comes.
bool readable_resource_file(const std::string& file) {
  struct stat st {};
  return !file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

XrmDatabase offline_resources(int argc, char** argv, const std::string& name, std::vector<char*>* rest) {
  XrmInitialize();
  XrmDatabase db = nullptr;
  for (const char* const* line = fallback_resources(); *line; ++line) XrmPutLineResource(&db, *line);
  const std::string file = resource_file_path();
  if (readable_resource_file(file)) XrmCombineFileDatabase(file.c_str(), &db, True);
  XrmDatabase command_line =
      command_line_database(argc, std::vector<char*>(argv, argv + argc), name.c_str(), rest);
  XrmMergeDatabases(command_line, &db);
  return db;
}

namespace {

// The database load_settings_without_display made.
XrmDatabase offline_settings_database = nullptr;

// The front end's own values of the run, read at start-up.
X11Settings run_x11;
Settings settings_before;  // before any resource was read
X11Settings x11_before;

// PNG and PPM pictures keep the label position and the font in `settings`;
// the X11 front end keeps them itself. The X default font name is no
// fontconfig pattern: the files' default stands for it.
void keep_text_settings(Settings& s, const X11Settings& x) {
  s.label_position.x = x.label_x;
  s.label_position.y = x.label_y;
  s.label_position.from_left = (x.label_anchor & LabelFromLeft) != 0;
  s.label_position.from_top = (x.label_anchor & LabelFromTop) != 0;
  s.font_pattern = x.font == "variable" ? "" : x.font;
}

}  // namespace

std::string resource_file_path() {
  std::string config = env("XDG_CONFIG_HOME");
  // Relative paths do not count, as the XDG rule says.
  if (config.empty() || config[0] != '/') {
    const std::string home = env("HOME");
    if (home.empty()) return "";
    config = home + "/.config";
  }
  return config + "/orbvis/resources";
}

StartupResources read_startup_resources(int argc, char** argv) {
  StartupResources r;
  const std::string name = application_name(argc, argv);
  XrmDatabase db = offline_resources(argc, argv, name, nullptr);
  const std::string progname = settings.progname;
  const std::string cls = app_class;
  XrmDatabase before = res_database;
  settings.progname = name;
  app_class = "Orbvis";
  res_database = db;
  if (std::unique_ptr<char[]> desktop = res_get_string("desktop", "Desktop")) r.desktop = desktop.get();
  // As the front end reads them: root when "root" says so, else an own
  // window when it says no or a geometry is given.
  if (res_get_string("root", "Root"))
    r.root = res_get_bool("root", "Root");
  else
    r.root = !res_get_string("geometry", "Geometry");
  // Only the command line can name the display here.
  XrmDatabase command_line =
      command_line_database(argc, std::vector<char*>(argv, argv + argc), name.c_str(), nullptr);
  res_database = command_line;
  r.display_given = static_cast<bool>(res_get_string("display", "Display"));
  XrmDestroyDatabase(command_line);
  XrmDestroyDatabase(db);
  res_database = before;
  settings.progname = progname;
  app_class = cls;
  return r;
}

void load_settings_without_display(int argc, char** argv) {
  const std::string name = application_name(argc, argv);
  std::vector<char*> rest;
  XrmDatabase db = offline_resources(argc, argv, name, &rest);
  if (rest.size() > 1) {
    XrmDestroyDatabase(db);
    refuse_unknown_word(rest[1]);
  }
  // The database of an earlier call (the tests load more than once) was
  // this module's own.
  if (res_database && res_database == offline_settings_database) XrmDestroyDatabase(res_database);
  res_database = offline_settings_database = db;
  settings.progname = name;
  app_class = "Orbvis";
  settings_before = settings;
  x11_before = x11_settings;
  x11_load_settings();
  keep_text_settings(settings, x11_settings);
  run_x11 = x11_settings;
}

Settings output_settings(const std::string& name) {
  // The run's settings as the program has finished them (its interval in
  // hundredths, the satellites it read).
  const Settings run = settings;
  XrmDatabase db = monitor_resources(res_database, name);
  if (!db) return run;
  settings = settings_before;
  x11_settings = x11_before;
  res_monitor = name;
  res_monitor_database = db;
  x11_load_settings();
  res_monitor_database = nullptr;
  res_monitor.clear();
  XrmDestroyDatabase(db);
  Settings s = settings;
  keep_text_settings(s, x11_settings);
  // What belongs to the run, not to a picture, stays the run's.
  s.output_mode = run.output_mode;
  s.wait = run.wait;
  s.neat = run.neat;
  s.timewarp = run.timewarp;
  s.fork = run.fork;
  s.nice = run.nice;
  s.desktop = run.desktop;
  s.satfile = run.satfile;
  s.satellite_catalog = run.satellite_catalog;
  settings = run;
  x11_settings = run_x11;
  return s;
}

void merge_resource_file(XrmDatabase& db, Display* display, int argc, char** argv) {
  const std::string file = resource_file_path();
  if (!readable_resource_file(file)) return;
  XrmDatabase from_file = XrmGetFileDatabase(file.c_str());
  if (!from_file) return;
  // The file over everything, then the server's resources and the command
  // line again over it: of what the toolkit read, only the fallback lines
  // stay under the file.
  XrmMergeDatabases(from_file, &db);
  if (const char* server = XResourceManagerString(display))
    XrmMergeDatabases(XrmGetStringDatabase(server), &db);
  if (char* screen = XScreenResourceString(DefaultScreenOfDisplay(display))) {
    XrmMergeDatabases(XrmGetStringDatabase(screen), &db);
    XFree(screen);
  }
  std::string name = settings.progname;
  XrmMergeDatabases(command_line_database(argc, std::vector<char*>(argv, argv + argc), name.c_str(), nullptr),
                    &db);
}

}  // namespace orbvis
