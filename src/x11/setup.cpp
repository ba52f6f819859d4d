// The X11 run's connection and set-up: the toolkit's option list and the
// command line read with it, the display opened and its facts recorded,
// the colours, pixmaps and font, the previous root painter and the
// target window (the root, a virtual root or a window of the program's own).
#include "x11/setup.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/specifiers.h"
#include "markers/markers.h"
#include "render/dither.h"
#include "render/textured.h"
#include "x11/error_trap.h"
#include "x11/resource_file.h"
#include "x11/resources.h"
#include "x11/root.h"

namespace orbvis {

namespace {

// The toolkit keeps pointers into the table; its texts are never written.
XrmOptionDescRec sep(const char* option, const char* specifier) {
  return {const_cast<char*>(option), const_cast<char*>(specifier), XrmoptionSepArg, nullptr};
}
XrmOptionDescRec fixed(const char* option, const char* specifier, const char* value) {
  return {const_cast<char*>(option), const_cast<char*>(specifier), XrmoptionNoArg,
          const_cast<char*>(value)};
}

}  // namespace

// Every specifier is ".<instance>": it binds the application's own name
// only, and so wins over "*" lines of the fallback list and resource files.
ToolkitOptions x11_options() {
  ToolkitOptions l;
  for (const Option& o : all_options())
    if (o.resource && !o.toolkit) l.specifiers.push_back(std::string(".") + o.resource);
  std::size_t n = 0;
  for (const Option& o : all_options()) {
    if (!o.resource || o.toolkit) continue;
    const char* specifier = l.specifiers[n++].c_str();
    for (const OptionWord& w : o.words)
      if (w.word)
        l.entries.push_back(takes_word(w) ? sep(w.word, specifier) : fixed(w.word, specifier, w.value));
  }
  return l;
}

namespace {

// Looks up an option's value in a database built from the command line.
const char* command_line_value(XrmDatabase db, const char* instance, const char* cls) {
  char name[64], class_name[64];
  std::snprintf(name, sizeof name, "orbvis.%s", instance);
  std::snprintf(class_name, sizeof class_name, "Orbvis.%s", cls);
  char* type = nullptr;
  XrmValue value;
  if (!XrmGetResource(db, name, class_name, &type, &value) || !value.addr) return nullptr;
  return value.addr;
}

// The toolkit's own options from the option table (those of ours it
// shares, -font, -geometry and -title, are ours) and ours, for a command
// line parsed without the toolkit, so that words neither knows get the
// usage text, as they do with a display. The entries of ours point into
// `ours`.
std::vector<XrmOptionDescRec> command_line_options(const ToolkitOptions& ours) {
  std::vector<XrmOptionDescRec> options;
  for (const Option& o : all_options()) {
    if (!o.toolkit) continue;
    for (const OptionWord& w : o.words) {
      if (!w.word) continue;
      if (!o.toolkit_specifier)
        options.push_back({const_cast<char*>(w.word), nullptr, XrmoptionResArg, nullptr});
      else
        options.push_back(takes_word(w) ? sep(w.word, o.toolkit_specifier)
                                        : fixed(w.word, o.toolkit_specifier, w.value));
    }
  }
  options.insert(options.end(), ours.entries.begin(), ours.entries.end());
  return options;
}

}  // namespace

XrmDatabase command_line_database(int argc, const std::vector<char*>& argv, const char* name,
                                  std::vector<char*>* rest) {
  const ToolkitOptions ours = x11_options();
  const std::vector<XrmOptionDescRec> options = command_line_options(ours);
  XrmInitialize();
  XrmDatabase db = nullptr;
  int count = argc;
  std::vector<char*> words = argv;  // the parser removes what it consumes
  words.push_back(nullptr);
  XrmParseCommand(&db, const_cast<XrmOptionDescRec*>(options.data()), static_cast<int>(options.size()),
                  name, &count, words.data());
  if (rest) rest->assign(words.begin(), words.begin() + count);
  return db;
}

// Without a display there are no resources to read, but the version
// banner and the marker list need none: they are answered from the
// command line, parsed against the same option table. Anything else ends
// with a message that names the display.
void answer_without_display(const std::string& progname, int argc, std::vector<char*> argv) {
  std::vector<char*> words;
  XrmDatabase db = command_line_database(argc, argv, "orbvis", &words);
  // Every answer here ends the run by unwinding to main: the database goes
  // on the way.
  const DatabaseGuard guard{db};
  if (words.size() > 1) refuse_unknown_word(progname, words[1]);
  const char* version = command_line_value(db, "version", "Version");
  if (version && std::strcmp(version, "on") == 0) print_version_banner(true);
  const char* showmarkers = command_line_value(db, "showmarkers", "Showmarkers");
  if (showmarkers && std::strcmp(showmarkers, "on") == 0) {
    const char* file = command_line_value(db, "markerfile", "Markerfile");
    marker_list_dump(file ? file : "built-in");
  }
  // The toolkit takes the display from "-display" (or an unambiguous
  // abbreviation of it) and otherwise from DISPLAY.
  const char* requested = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strlen(argv[i]) >= 3 && std::strncmp(argv[i], "-display", std::strlen(argv[i])) == 0)
      requested = argv[i + 1];
  const char* display = XDisplayName(requested);
  if (display[0] == '\0')
    issue_fatal("unable to open display (DISPLAY is not set and no -display was given)");
  issue_fatal(("unable to open display \"" + std::string(display) + "\"").c_str());
}

namespace {

void lost_connection_exit(Display*, void*) {
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

bool x11_connect(X11Session& session, Settings& settings, int argc, char** argv, bool display_optional) {
  ResourceContext& resources = session.resources;
  settings.progname = argv[0] ? argv[0] : "orbvis";
  resources.name = settings.progname;
  resources.app_class = "Orbvis";

  // The toolkit parses the command line against the option table, builds
  // the resource database (with the fallback lines when the class has no
  // application-defaults file) and opens the display; it removes what it
  // consumed from argv. No widget is ever realised.
  // The steps of XtAppInitialize, taken one at a time so that a display
  // that cannot be opened gets an answer of our own instead of the
  // toolkit's exit.
  const int all_argc = argc;
  const std::vector<char*> all_argv(argv, argv + argc);
  XtToolkitInitialize();
  XtAppContext context = XtCreateApplicationContext();
  ToolkitTables& toolkit = session.toolkit;
  toolkit.fallback_lines = fallback_resources();
  for (const std::string& line : toolkit.fallback_lines) toolkit.fallback.push_back(line.c_str());
  toolkit.fallback.push_back(nullptr);
  XtAppSetFallbackResources(context, const_cast<String*>(toolkit.fallback.data()));
  toolkit.options = x11_options();
  // The toolkit only reads the option list.
  session.display = XtOpenDisplay(context, nullptr, nullptr, "Orbvis", toolkit.options.entries.data(),
                                  static_cast<Cardinal>(toolkit.options.entries.size()), &argc, argv);
  if (!session.display) {
    if (!display_optional) answer_without_display(settings.progname, all_argc, all_argv);
    settings_from_command_line(resources, settings, all_argc, all_argv);
    return false;
  }
  // A connection that is lost (the server went away) ends the run after
  // Xlib's own message, with status 1 as ever, but without exit(): the
  // rows' worker threads of a picture may still be running, and the exit
  // handlers would free what they read.
  XSetIOErrorExitHandler(session.display, lost_connection_exit, nullptr);
  if (argc > 1) refuse_unknown_word(settings.progname, argv[1]);

  session.screen = DefaultScreen(session.display);
  resources.database = XtDatabase(session.display);
  const char* name = nullptr;
  const char* cls = nullptr;
  XtGetApplicationNameAndClass(session.display, &name, &cls);
  settings.progname = resources.name = name;
  resources.app_class = cls;
  merge_resource_file(resources.database, session.display, resources.name, all_argc,
                      const_cast<char**>(all_argv.data()));

  session.root = RootWindow(session.display, session.screen);
  session.colormap = DefaultColormap(session.display, session.screen);
  session.visual = DefaultVisual(session.display, session.screen);
  session.depth = DefaultDepth(session.display, session.screen);
  settings.wdth = resources.screen_width = DisplayWidth(session.display, session.screen);
  settings.hght = resources.screen_height = DisplayHeight(session.display, session.screen);
  resources.screen_depth = session.depth;
  session.white = WhitePixel(session.display, session.screen);
  session.black = BlackPixel(session.display, session.screen);

  session.gc = XCreateGC(session.display, session.root, 0, nullptr);
  session.marker_pixel = session.white;
  XSetState(session.display, session.gc, session.white, session.black, GXcopy, AllPlanes);

  session.bpp = pixmap_bits_for_depth(session.display, session.depth);
  return true;
}

// The resources of a run without a display: the fallback lines, with the
// command line's entries (-xrm lines among them) over them. The picture's
// size is the option table's until the desktop's layout tells another.
void settings_from_command_line(ResourceContext& resources, Settings& settings, int argc,
                                const std::vector<char*>& argv) {
  // The application's name, as the toolkit would take it from argv[0].
  std::string name = argc > 0 && argv[0] ? argv[0] : "orbvis";
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty()) name = "orbvis";
  // The resource file lies between the fallback lines and the command line.
  std::vector<char*> words;
  XrmDatabase db = offline_resources(argc, const_cast<char**>(argv.data()), name, &words);
  if (words.size() > 1) refuse_unknown_word(settings.progname, words[1]);
  resources.database = db;
  settings.progname = resources.name = name;
  resources.app_class = "Orbvis";
  resources.screen_width = resources.screen_height = 0;
  resources.screen_depth = 24;
}

int pixmap_bits_for_depth(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  if (!formats) issue_fatal("unable to get pixmap format list");
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) {
      bits = formats[i].bits_per_pixel;
      break;
    }
  }
  XFree(formats);
  if (bits == 0) issue_fatal("unable to determine pixmap format");
  return bits;
}

unsigned short gamma_component(int c, double gamma) {
  double v = 65535.0 * std::pow(c / 255.0, 1.0 / gamma);
  if (!(v >= 0)) v = 0;
  if (v > 65535) v = 65535;
  return static_cast<unsigned short>(std::trunc(v));
}

void x11_alloc_colors(X11Session& session, const Settings& settings) {
  if (session.x11.mono) {
    // The monochrome dither's 0 and 1 select black and white; markers
    // stay white.
    session.dither.mono_prepare(settings.wdth);
    session.colour_pixels = {session.black, session.white};
    return;
  }

  // Without red the markers stay white; that is not worth a message.
  XColor screen_colour{}, exact_colour{};
  if (XAllocNamedColor(session.display, session.colormap, "red", &screen_colour, &exact_colour))
    session.marker_pixel = screen_colour.pixel;

  // Pictures coloured from images go to the screen as they are, which
  // needs a true-colour screen; the allocated colours are the flat ones.
  if (surface_maps_on(settings)) {
    if (session.visual->c_class != TrueColor || session.bpp < 16)
      issue_fatal("-daymap not supported on screens of 8 bits per pixel or fewer");
    return;
  }

  session.dither.prepare(settings.ncolors, settings.wdth);
  session.colour_pixels.assign(static_cast<std::size_t>(session.dither.ncolors), 0);
  for (int i = 0; i < session.dither.ncolors; ++i) {
    const uint8_t* rgb = session.dither.colormap + 3 * i;
    XColor colour{};
    colour.red = gamma_component(rgb[0], settings.gamma);
    colour.green = gamma_component(rgb[1], settings.gamma);
    colour.blue = gamma_component(rgb[2], settings.gamma);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(session.display, session.colormap, &colour)) issue_fatal("unable to allocate enough colors");
    session.colour_pixels[static_cast<std::size_t>(i)] = colour.pixel;
  }
}

std::vector<Pixmap> create_pixmaps(const X11Session& session, int width, int height, int count) {
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  // A server short of memory refuses a large pixmap with BadAlloc; the
  // answer is waited for here, so that the run ends with a message rather
  // than with Xlib's report of a failed request.
  int pixmap_error = 0;
  std::vector<Pixmap> made;
  {
    XErrorTrap trap([](const XErrorEvent& e) { return e.request_code == X_CreatePixmap; });
    for (int i = 0; i < count; ++i)
      made.push_back(XCreatePixmap(session.display, session.root, w, h, static_cast<unsigned>(session.depth)));
    XSync(session.display, False);
    pixmap_error = trap.error;
  }
  if (pixmap_error != 0) {
    char reason[128] = "";
    XGetErrorText(session.display, pixmap_error, reason, sizeof reason);
    char text[256];
    std::snprintf(text, sizeof text, "the X server cannot hold a picture of %d by %d (%s)", width, height,
                  reason);
    issue_fatal(text);
  }
  return made;
}

void x11_make_pixmaps(X11Session& session, const Settings& settings) {
  // The root's pixmaps follow its size and are made with its frames.
  if (session.x11.root) return;
  const std::vector<Pixmap> made = create_pixmaps(session, settings.wdth, settings.hght, settings.twopix ? 2 : 1);
  session.work_pixmap = made[0];
  if (settings.twopix) session.spare_pixmap = made[1];
}

XFontStruct* x11_load_font(const X11Session& session, const char* name) {
  Display* display = session.display;
  XFontStruct* font = (name && *name) ? XLoadQueryFont(display, name) : nullptr;
  if (font) {
    XSetFont(display, session.gc, font->fid);
    return font;
  }
  font = XQueryFont(display, XGContextFromGC(session.gc));
  if (!font) issue_fatal("completely unable to load fonts");
  issue_warning("unable to load font, reverting to default");
  return font;
}

void x11_prepare_root(X11Session& session) {
  session.target = find_virtual_root(session);
  kill_previous_owner(session.display, session.target, session.resources.name);
}

Window find_virtual_root(const X11Session& session) {
  Display* display = session.display;
  // Window managers with a virtual root (the swm convention) mark the
  // window that stands in front of the real root with __SWM_VROOT,
  // holding that window's id.
  Window answer = session.root;
  Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, session.root, &root_return, &parent, &children, &count)) return answer;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      // Format-32 data comes back as an array of longs.
      bool found = items > 0 && format == 32;
      if (found) answer = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
      XFree(data);
      if (found) break;
    }
  }
  if (children) XFree(children);
  return answer;
}

void x11_create_window(X11Session& session, const Settings& settings) {
  const unsigned w = static_cast<unsigned>(settings.wdth), h = static_cast<unsigned>(settings.hght);
  session.target = XCreateSimpleWindow(session.display, session.root, session.x11.x_win_x, session.x11.x_win_y, w, h,
                                 1, session.white, session.black);

  // Width and height fixed: minimum, maximum and base all equal the size.
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) throw std::bad_alloc();
  hints->width = hints->min_width = hints->max_width = hints->base_width = settings.wdth;
  hints->height = hints->min_height = hints->max_height = hints->base_height = settings.hght;
  hints->flags = PSize | PMinSize | PMaxSize | PBaseSize;
  if (session.x11.x_win_pos_set) {
    hints->x = session.x11.x_win_x;
    hints->y = session.x11.x_win_y;
    hints->win_gravity = session.x11.x_win_gravity;
    hints->flags |= USPosition | PWinGravity;
  }

  std::unique_ptr<char[]> title = res_get_string(session.resources, "title", "Title");
  std::unique_ptr<char[]> icon_name = res_get_string(session.resources, "iconname", "Iconname");
  if (!title || !icon_name) issue_fatal("title or iconname is NULL (this shouldn't happen)");

  XSetWMNormalHints(session.display, session.target, hints);
  XStoreName(session.display, session.target, title.get());
  XSetIconName(session.display, session.target, icon_name.get());
  XMapRaised(session.display, session.target);
  XSync(session.display, False);
  XFree(hints);
}

}  // namespace orbvis
