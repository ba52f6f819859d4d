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
  for (const std::string& line : fallback_resources()) XrmPutLineResource(&db, line.c_str());
  const std::string file = resource_file_path();
  if (readable_resource_file(file)) XrmCombineFileDatabase(file.c_str(), &db, True);
  XrmDatabase command_line =
      command_line_database(argc, std::vector<char*>(argv, argv + argc), name.c_str(), rest);
  XrmMergeDatabases(command_line, &db);
  return db;
}

namespace {

// PNG and PPM pictures keep the label position and the font in the
// settings; the X11 front end keeps them itself. The X default font name
// is no fontconfig pattern: the files' default stands for it.
void keep_text_settings(Settings& s, const X11Settings& x) {
  s.label_position.x = x.label_x;
  s.label_position.y = x.label_y;
  s.label_position.from_left = (x.label_anchor & LabelFromLeft) != 0;
  s.label_position.from_top = (x.label_anchor & LabelFromTop) != 0;
  s.font_pattern = x.font == "variable" ? "" : x.font;
}

}  // namespace

OfflineResources::OfflineResources(OfflineResources&& other) noexcept
    : context(std::move(other.context)),
      settings_before(std::move(other.settings_before)),
      x11_before(std::move(other.x11_before)),
      x11(std::move(other.x11)) {
  other.context.database = nullptr;
}

OfflineResources& OfflineResources::operator=(OfflineResources&& other) noexcept {
  if (this != &other) {
    if (context.database) XrmDestroyDatabase(context.database);
    context = std::move(other.context);
    other.context.database = nullptr;
    settings_before = std::move(other.settings_before);
    x11_before = std::move(other.x11_before);
    x11 = std::move(other.x11);
  }
  return *this;
}

OfflineResources::~OfflineResources() {
  if (context.database) XrmDestroyDatabase(context.database);
}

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
  ResourceContext resources;
  resources.name = application_name(argc, argv);
  resources.database = offline_resources(argc, argv, resources.name, nullptr);
  if (std::unique_ptr<char[]> desktop = res_get_string(resources, "desktop", "Desktop"))
    r.desktop = desktop.get();
  // As the front end reads them: root when "root" says so, else an own
  // window when it says no or a geometry is given.
  if (res_get_string(resources, "root", "Root"))
    r.root = res_get_bool(resources, "root", "Root");
  else
    r.root = !res_get_string(resources, "geometry", "Geometry");
  XrmDestroyDatabase(resources.database);
  // Only the command line can name the display here.
  resources.database = command_line_database(argc, std::vector<char*>(argv, argv + argc),
                                             resources.name.c_str(), nullptr);
  r.display_given = static_cast<bool>(res_get_string(resources, "display", "Display"));
  XrmDestroyDatabase(resources.database);
  return r;
}

OfflineResources load_settings_without_display(Settings& settings, int argc, char** argv) {
  const std::string name = application_name(argc, argv);
  std::vector<char*> rest;
  XrmDatabase db = offline_resources(argc, argv, name, &rest);
  if (rest.size() > 1) {
    XrmDestroyDatabase(db);
    refuse_unknown_word(settings.progname, rest[1]);
  }
  OfflineResources r;
  r.context.database = db;
  settings.progname = r.context.name = name;
  r.settings_before = settings;
  r.x11_before = r.x11;
  x11_load_settings(r.context, settings, r.x11);
  keep_text_settings(settings, r.x11);
  return r;
}

Settings output_settings(const OfflineResources& resources, const Settings& run, const std::string& name) {
  XrmDatabase db = monitor_resources(resources.context.database, name);
  if (!db) return run;
  const DatabaseGuard guard{db};
  ResourceContext output = resources.context;
  output.monitor = name;
  output.monitor_database = db;
  Settings s = resources.settings_before;
  X11Settings x11 = resources.x11_before;
  x11_load_settings(output, s, x11);
  keep_text_settings(s, x11);
  // What belongs to the run, not to a picture, stays the run's (the
  // interval, -fork, -nice, the satellites read), and so does the time
  // warp, whose clock the outputs share.
  s.run = run.run;
  s.timewarp = run.timewarp;
  return s;
}

void merge_resource_file(XrmDatabase& db, Display* display, const std::string& name, int argc, char** argv) {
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
  XrmMergeDatabases(command_line_database(argc, std::vector<char*>(argv, argv + argc), name.c_str(), nullptr),
                    &db);
}

}  // namespace orbvis
