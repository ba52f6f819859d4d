/*
 * Describes the command line options in one constant table and derives the rest from its rows:
 * lookup by word or resource name, conversion of text into settings, range checks, warnings for
 * modes where a word has no effect, and the texts of the help. A caller finds a row and hands it
 * with the value's text to set_option_from_text, which converts by the row's kind and stores
 * through the row's member pointers. Range checks are a separate step, check_option, which reads
 * the stored value back and so has to come after the store. Defaults take the same path as given
 * values.
 */
#include "core/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/desktop.h"
#include "core/messages.h"
#include "core/near_words.h"
#include "core/numbers.h"
#include "core/specifiers.h"
#include "core/time_range.h"

namespace orbvis {

namespace {

// Upper limit for a check that has only a lower one: within() asks v <= hi, which holds for every
// finite value. With it the row of -wait takes 0 and 86400 and refuses -1.
constexpr double unbounded = std::numeric_limits<double>::infinity();

using K = OptionKind;
using S = Settings;
using R = RunSettings;

// Short names for the table's file_modes column. file_mode_warning does not test for Warns itself:
// a row marked so warns through the not_relevant or not_supported text of its words, and the mark
// only keeps the files out of option_applies_text. A new row marked with it therefore needs such a
// text on each of its words.
constexpr InFileModes warns = InFileModes::Warns;
constexpr InFileModes pictures = InFileModes::Pictures;
constexpr InFileModes with_output = InFileModes::WithOutput;
constexpr InFileModes repeating = InFileModes::Repeating;
// Values for the screens column, a set of bits that screen_warning tests against the screen in
// use. A row marked x11_only thus warns on Wayland, and screens_text names just X11 for it; a row
// marked no_screen gets no screen name in the help.
constexpr unsigned x11_only = ScreenX11;
constexpr unsigned no_screen = ScreenNone;

// In the order of the toolkit's option list; the fallback resource list
// and the help text follow the same order. Every member a row does not
// name keeps its default (g++ warns about them all the same).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Option option_table[] = {
    {.kind = K::Specifier, .words = {{"-proj"}}, .resource = "proj", .resource_class = "Proj",
     .default_text = "orthographic", .fallback = true, .parse = parse_proj_spec,
     .arg = "proj_type", .help = "orthographic (orth), mercator (merc) or cylindrical (cyl)"},
    {.kind = K::Specifier, .words = {{"-pos"}}, .resource = "pos", .resource_class = "Pos",
     .default_text = "sunrel 0 0", .fallback = true, .parse = parse_pos_spec, .arg = "pos_spec",
     .help = "viewpoint: fixed or sunrel LAT LON, orbit HOURS INCL, random, moon or sat NAME"},
    {.kind = K::Specifier, .words = {{"-rot"}}, .resource = "rot", .resource_class = "Rotation",
     .default_text = "0", .fallback = true, .parse = parse_rot_spec, .arg = "angle",
     .help = "turn the picture, degrees -180 to 360, or galactic"},
    {.kind = K::Specifier, .words = {{"-shift"}}, .resource = "shift", .resource_class = "Shift",
     .default_text = "0 0", .fallback = true, .parse = parse_shift_spec, .arg = "shift_spec",
     .help = "move the centre of the picture by X Y pixels"},
    {.kind = K::Real, .words = {{"-mag"}}, .resource = "mag", .resource_class = "Mag",
     .default_text = "1.0", .fallback = true, .field = &S::mag,
     .check = check_positive("viewing magnification must be positive"), .arg = "factor",
     .help = "magnification, greater than 0"},
    {.kind = K::Flag, .words = {{"-shade", "on"}, {"-noshade", "off"}}, .resource = "shade",
     .resource_class = "Shade", .default_text = "on", .fallback = true, .field = &S::shade,
     .help = "day and night shading, or flat colours"},
    {.kind = K::Specifier, .words = {{"-sunpos"}}, .resource = "sunpos",
     .resource_class = "Sunpos", .parse = parse_sunpos_spec, .arg = "sun_pos_spec",
     .help = "fix the point under the Sun at LAT LON", .default_help = "from the time"},
    {.kind = K::Specifier, .words = {{"-size"}}, .resource = "size", .resource_class = "Size",
     .default_text = "512 512", .parse = parse_size_spec, .screens = x11_only,
     .files_default = "512 512",
     .arg = "size_spec", .help = "picture size, WIDTH HEIGHT or WIDTHxHEIGHT in pixels",
     .default_help = "the screen's, 512 512 in an own window"},
    {.kind = K::Flag,
     .words = {{"-label", "on", nullptr, "labeling"}, {"-nolabel", "off"}},
     .resource = "label", .resource_class = "Label", .default_text = "off", .fallback = true,
     .field = &S::label, .file_modes = pictures,
     .help = "a label with the time, the view and the Sun's position"},
    {.kind = K::Text, .words = {{"-labelpos", nullptr, "-labelpos"}}, .resource = "labelpos",
     .resource_class = "Labelpos", .default_text = "-5-5", .fallback = true,
     .file_modes = pictures, .picture_field = &S::labelpos, .arg = "geom",
     .help = "where the label goes, +X+Y or -X-Y offsets"},
    {.kind = K::Flag,
     .words = {{"-markers", "on", nullptr, "markers"}, {"-nomarkers", "off"}},
     .resource = "markers", .resource_class = "Markers", .default_text = "on", .fallback = true,
     .field = &S::markers, .file_modes = pictures, .files_default = "off",
     .help = "the markers (cities and poles)",
     .files_default_help = "-nomarkers, -markers with -markerfile"},
    {.kind = K::Text, .words = {{"-markerfile", nullptr, "-markerfile"}},
     .resource = "markerfile", .resource_class = "Markerfile", .default_text = "built-in",
     .fallback = true, .field = &S::markerfile, .file_modes = pictures, .arg = "file",
     .help = "read the markers from a file"},
    {.kind = K::Specifier, .words = {{"-satfile"}}, .resource = "satfile",
     .resource_class = "Satfile", .parse = parse_satfile_spec, .arg = "file",
     .help = "read two- or three-line element sets; several times or a comma list",
     .default_help = "none"},
    {.kind = K::Text, .words = {{"-satellites", nullptr, "-satellites"}}, .resource = "satellites",
     .resource_class = "Satellites", .field = &S::satellites, .file_modes = pictures,
     .arg = "names", .help = "draw these satellites (names or catalogue numbers, comma list, or all)",
     .default_help = "none"},
    {.kind = K::Int, .words = {{"-sattrack", nullptr, "-sattrack"}}, .resource = "sattrack",
     .resource_class = "Sattrack", .default_text = "0", .field = &S::sattrack,
     .check = check_between(0, 1440, "satellite track must be 0 to 1440 minutes"),
     .file_modes = pictures, .arg = "minutes",
     .help = "each satellite's ground track this many minutes before and after"},
    {.kind = K::Flag, .words = {{"-satfootprint", "on", "-satfootprint"}, {"-nosatfootprint", "off"}},
     .resource = "satfootprint", .resource_class = "Satfootprint", .default_text = "off",
     .field = &S::satfootprint, .file_modes = pictures,
     .help = "the circle from which each satellite is above the horizon"},
    {.kind = K::Flag, .words = {{"-showmarkers", "on", "-showmarkers"}},
     .resource = "showmarkers", .resource_class = "Showmarkers", .file_modes = warns,
     .help = "print the marker list and exit (also without a display)"},
    {.kind = K::Int, .words = {{"-wait"}}, .resource = "wait", .resource_class = "Wait",
     .default_text = "300", .fallback = true, .field = &R::wait,
     .check = check_between(0, unbounded, "arg to -wait must be non-negative"),
     .file_modes = with_output, .arg = "secs", .help = "seconds between pictures, 0 or more",
     .files_default_help = "one picture"},
    {.kind = K::Flag, .words = {{"-neat", "on"}}, .resource = "neat", .resource_class = "Neat",
     .default_text = "off", .fallback = true, .field = &R::neat, .file_modes = repeating,
     .help = "the interval between pictures that moves the terminator by about a pixel"},
    {.kind = K::Real, .words = {{"-timewarp"}}, .resource = "timewarp",
     .resource_class = "Timewarp", .default_text = "1", .fallback = true, .field = &S::timewarp,
     .check = check_positive("arg to -timewarp must be positive"), .file_modes = repeating,
     .arg = "factor",
     .help = "let the shown time run faster than the clock, greater than 0"},
    {.kind = K::Int, .words = {{"-day"}}, .resource = "day", .resource_class = "Day",
     .default_text = "100", .fallback = true, .field = &S::day,
     .check = check_between(0, 100, "arg to -day must be between 0 and 100"), .arg = "pct",
     .help = "brightness under the Sun, percent"},
    {.kind = K::Int, .words = {{"-night"}}, .resource = "night", .resource_class = "Night",
     .default_text = "5", .fallback = true, .field = &S::night,
     .check = check_between(0, 100, "arg to -night must be between 0 and 100"), .arg = "pct",
     .help = "brightness of the night side, percent"},
    {.kind = K::Int, .words = {{"-term"}}, .resource = "term", .resource_class = "Term",
     .default_text = "1", .fallback = true, .field = &S::term,
     .check = check_between(0, 100, "arg to -term must be between 0 and 100"), .arg = "pct",
     .help = "brightness where the day side starts, percent from night to day"},
    {.kind = K::Flag, .words = {{"-twilight", "on"}, {"-notwilight", "off"}}, .resource = "twilight",
     .resource_class = "Twilight", .default_text = "off", .field = &S::twilight,
     .help = "brightness by the Sun's altitude: day above 0, twilight down to -18 degrees"},
    {.kind = K::Flag, .words = {{"-twilightlines", "on"}, {"-notwilightlines", "off"}},
     .resource = "twilightlines", .resource_class = "Twilightlines", .default_text = "off",
     .field = &S::twilight_lines,
     .help = "orange lines where the Sun stands at 0, -6, -12 and -18 degrees"},
    {.kind = K::Flag, .words = {{"-onepix", "off", "-onepix"}, {"-twopix", "on", "-twopix"}},
     .resource = "twopix", .resource_class = "Twopix", .default_text = "on", .fallback = true,
     .field = &S::twopix, .screens = x11_only,
     .help = "draw into the picture on show, or into a second one"},
    {.kind = K::Int, .words = {{"-ncolors"}}, .resource = "ncolors", .resource_class = "Ncolors",
     .default_text = "64", .fallback = true, .field = &S::ncolors,
     .check = check_between(4, 1024, "arg to -ncolors must be between 4 and 1024"),
     .file_modes = InFileModes::GifOnly, .screens = x11_only, .arg = "num_colors",
     .help = "colours of GIF pictures and of X11 displays, 4 to 1024"},
    {.kind = K::Flag, .words = {{"-fork", "on"}, {"-nofork", "off"}}, .resource = "fork",
     .resource_class = "Fork", .default_text = "off", .fallback = true, .field = &R::fork,
     .file_modes = repeating, .help = "go into the background once the first picture is drawn"},
    {.kind = K::Flag, .words = {{"-once", "on", "-once"}, {"-noonce", "off", "-once"}},
     .resource = "once", .resource_class = "Once", .default_text = "off", .fallback = true,
     .file_modes = warns, .x11_keeps = true,
     .help = "draw one picture only (then exit on X11; keep it shown on Wayland)"},
    {.kind = K::Int, .words = {{"-nice"}}, .resource = "nice", .resource_class = "Nice",
     .default_text = "0", .fallback = true, .field = &R::nice, .arg = "priority",
     .help = "lower the program's priority by this much before drawing"},
    {.kind = K::Version, .words = {{"-version", "on"}}, .resource = "version",
     .resource_class = "Version", .help = "print the version banner on standard error and exit"},
    {.kind = K::VersionOut, .words = {{"--version", "on"}},
     .help = "print the version banner on standard output and exit"},
    {.kind = K::Help, .words = {{"--help", "on"}, {"-help", "on"}, {"-h", "on"}},
     .help = "print this help and exit"},
    {.kind = K::Flag, .words = {{"-stars", "on"}, {"-nostars", "off"}}, .resource = "stars",
     .resource_class = "Stars", .default_text = "on", .fallback = true, .field = &S::stars,
     .help = "stars in space around the globe"},
    {.kind = K::Real, .words = {{"-starfreq"}}, .resource = "starfreq",
     .resource_class = "Starfreq", .default_text = "0.002", .fallback = true,
     .field = &S::starfreq, .check = check_between(0, 1, "arg to -starfreq must be between 0 and 1"),
     .arg = "frequency", .help = "stars per pixel, 0 to 1"},
    {.kind = K::Int, .words = {{"-bigstars"}}, .resource = "bigstars",
     .resource_class = "Bigstars", .default_text = "0", .fallback = true, .field = &S::bigstars,
     .check = check_between(0, 100, "arg to -bigstars must be between 0 and 100"),
     .arg = "percent", .help = "percent of stars two pixels wide"},
    {.kind = K::Flag, .words = {{"-grid", "on"}, {"-nogrid", "off"}}, .resource = "grid",
     .resource_class = "Grid", .default_text = "off", .fallback = true, .field = &S::grid,
     .help = "a grid of latitude and longitude dots"},
    {.kind = K::Int, .words = {{"-grid1"}}, .resource = "grid1", .resource_class = "Grid1",
     .default_text = "6", .fallback = true, .field = &S::grid1,
     .check = check_positive("arg to -grid1 must be positive"), .arg = "grid1",
     .help = "grid lines per 90 degrees, at least 1"},
    {.kind = K::Int, .words = {{"-grid2"}}, .resource = "grid2", .resource_class = "Grid2",
     .default_text = "15", .fallback = true, .field = &S::grid2,
     .check = check_positive("arg to -grid2 must be positive"), .arg = "grid2",
     .help = "dots per grid spacing, at least 1"},
    {.kind = K::Time, .words = {{"-time"}}, .resource = "time", .resource_class = "Time",
     .field = &S::fixed_time,
     .check = check_between(static_cast<double>(earliest_supported_time),
                            static_cast<double>(latest_supported_time),
                            "arg to -time must be between -12212553600 and 253402300799"),
     .arg = "fixed_time",
     .help = "the moment shown: seconds since 1970, or YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]",
     .default_help = "0: the clock"},
    {.kind = K::Int, .words = {{"-seed"}}, .resource = "seed", .resource_class = "Seed",
     .field = &R::seed,
     .check = check_between(0, 4294967295.0, "arg to -seed must be between 0 and 4294967295"),
     .arg = "number",
     .help = "start the random draws (stars, random viewpoints) here, so that pictures repeat",
     .default_help = "the clock and the process id"},
    {.kind = K::Real, .words = {{"-gamma", nullptr, nullptr, "gamma correction"}},
     .resource = "gamma", .resource_class = "Gamma", .default_text = "1.0", .fallback = true,
     .field = &S::gamma, .check = check_positive("arg to -gamma must be positive"),
     .screens = x11_only, .arg = "gamma_value",
     .help = "gamma correction of the colours, greater than 0"},
    {.kind = K::Text, .words = {{"-font", nullptr, "-font"}}, .resource = "font",
     .resource_class = "Font", .default_text = "variable", .fallback = true,
     .file_modes = pictures, .x11_keeps = true, .picture_field = &S::font_pattern,
     .files_default = "sans:bold:pixelsize=12", .arg = "font_name",
     .help = "the font of the label and markers (an X font on X11, else a fontconfig pattern)"},
    {.kind = K::Flag,
     .words = {{"-mono", "on", nullptr, "monochrome mode"},
               {"-nomono", "off", nullptr, "monochrome mode"}},
     .resource = "mono", .resource_class = "Mono", .file_modes = warns, .x11_keeps = true,
     .screens = x11_only, .help = "black and white", .default_help = "-nomono; -mono on a one-bit screen"},
    {.kind = K::Flag, .words = {{"-root", "on", "-root"}, {"-noroot", "off", "-noroot"}},
     .resource = "root", .resource_class = "Root", .file_modes = warns,
     .help = "draw on the desktop, or into an own window (an X11 window)",
     .default_help = "-root unless -geometry"},
    {.kind = K::Flag, .words = {{"-span", "on", "-span"}, {"-nospan", "off", "-nospan"}},
     .resource = "span", .resource_class = "Span", .file_modes = warns, .x11_keeps = true,
     .screens = x11_only, .help = "one picture over all monitors, or one on each",
     .default_help = "-nospan"},
    {.kind = K::Specifier, .words = {{"-desktop", nullptr, "-desktop"}}, .resource = "desktop",
     .resource_class = "Desktop", .default_text = "auto",
     .parse = parse_desktop_spec, .file_modes = warns, .arg = "name",
     .help = "root mode: the desktop to draw on, auto, x11, wayland, gnome, plasma, xfce, cinnamon or mate"},
    {.kind = K::Text, .words = {{"-geometry", nullptr, "-geometry"}}, .resource = "geometry",
     .resource_class = "Geometry", .file_modes = warns, .screens = x11_only, .arg = "geom",
     .help = "size and place of an own window, such as 600x600-10+10"},
    {.kind = K::Text, .words = {{"-title", nullptr, "-title"}}, .resource = "title",
     .resource_class = "Title", .default_text = "orbvis", .fallback = true, .file_modes = warns,
     .screens = x11_only, .arg = "title", .help = "the title of the own window"},
    {.kind = K::Text, .words = {{"-iconname", nullptr, "-iconname"}}, .resource = "iconname",
     .resource_class = "Iconname", .default_text = "orbvis", .fallback = true,
     .file_modes = warns, .screens = x11_only, .arg = "iconname",
     .help = "the icon name of the own window"},
    // Images of the Earth by day and by night ("%m" for the month).
    {.kind = K::Text, .words = {{"-daymap"}}, .resource = "daymap", .resource_class = "Daymap",
     .field = &S::daymap, .arg = "file",
     .help = "colour the Earth from this image (PNG or JPEG, %m: the month)",
     .default_help = "none: flat colours"},
    {.kind = K::Text, .words = {{"-nightmap"}}, .resource = "nightmap", .resource_class = "Nightmap",
     .field = &S::nightmap, .arg = "file", .help = "with -daymap: the image of the night side",
     .default_help = "none: the dimmed day image"},
    {.kind = K::Text, .words = {{"-cloudmap"}}, .resource = "cloudmap", .resource_class = "Cloudmap",
     .field = &S::cloudmap, .arg = "file",
     .help = "with -daymap: cloud cover from this image (%m %Y %d %H: the moment)",
     .default_help = "none: no clouds"},
    {.kind = K::Text, .words = {{"-atmosphere", "on"}, {"-noatmosphere", "off"}}, .resource = "atmosphere",
     .resource_class = "Atmosphere", .field = &S::atmosphere,
     .help = "a thin blue glow around the globe, bright on its lit limb",
     .default_help = "on with -daymap, else off"},

    // The file and test modes' own words.
    {.kind = K::Mode, .words = {{"-ppm", "on"}}, .mode = OutputModePPM, .screens = no_screen,
     .help = "write one PPM picture to standard output"},
    {.kind = K::Mode, .words = {{"-png", "on"}}, .mode = OutputModePNG, .screens = no_screen,
     .help = "write one PNG picture to standard output"},
    {.kind = K::Mode, .words = {{"-gif", "on"}}, .mode = OutputModeGIF, .screens = no_screen,
     .help = "write one GIF picture to standard output"},
    {.kind = K::Mode, .words = {{"-test", "on"}}, .mode = OutputModeTest, .screens = no_screen,
     .help = "check the command line and exit"},
    // The picture goes to this file (the file modes only; the word alone
    // takes the run there, as a mode word does).
    {.kind = K::Text, .words = {{"-output"}}, .field = &R::output_file, .screens = no_screen,
     .arg = "file",
     .help = "write the picture to a file (its format from -png, -ppm, -gif or the name), "
             "- for standard output"},
    {.kind = K::Int, .words = {{"-frames"}}, .resource = "frames", .resource_class = "Frames",
     .field = &R::frames, .screens = no_screen, .arg = "count",
     .help = "draw this many pictures, -timestep apart, each to its own file: -output names them "
             "with a frame number such as %04d (or they follow one another on standard output)",
     .default_help = "one picture"},
    {.kind = K::Int, .words = {{"-timestep"}}, .resource = "timestep", .resource_class = "Timestep",
     .default_text = "60", .field = &R::timestep, .screens = no_screen, .arg = "secs",
     .help = "seconds of the Earth's time from one picture of -frames to the next (negative: back)"},

    // The toolkit's own options: on a display the toolkit reads them; the
    // file modes take their values and warn.
    {.kind = K::Text, .words = {{"-display", nullptr, "-display"}}, .file_modes = warns,
     .toolkit = true, .toolkit_specifier = ".display", .screens = x11_only, .arg = "dpyname",
     .help = "the X display to use", .default_help = "$DISPLAY"},
    {.kind = K::Text, .words = {{"-name", nullptr, "-name"}}, .file_modes = warns,
     .toolkit = true, .toolkit_specifier = ".name", .arg = "name",
     .help = "the application name of the resources",
     .default_help = "the program's name"},
    {.kind = K::Text, .words = {{"-xrm", nullptr, "-xrm"}}, .file_modes = warns, .toolkit = true,
     .arg = "resource_line", .help = "a resource line, such as '*grid: on'"},
    {.kind = K::Text,
     .words = {{"-background", nullptr, "-background"}, {"-bg", nullptr, "-bg"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = "*background", .screens = no_screen,
     .arg = "color", .help = "an X toolkit option; no effect"},
    {.kind = K::Text,
     .words = {{"-bordercolor", nullptr, "-bordercolor"}, {"-bd", nullptr, "-bd"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = "*borderColor", .screens = no_screen,
     .arg = "color", .help = "an X toolkit option; no effect"},
    {.kind = K::Text,
     .words = {{"-borderwidth", nullptr, "-borderwidth"}, {"-bw", nullptr, "-bw"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = ".borderWidth", .screens = no_screen,
     .arg = "pixels", .help = "an X toolkit option; no effect"},
    {.kind = K::Text,
     .words = {{"-foreground", nullptr, "-foreground"}, {"-fg", nullptr, "-fg"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = "*foreground", .screens = no_screen,
     .arg = "color", .help = "an X toolkit option; no effect"},
    {.kind = K::Text, .words = {{"-fn", nullptr, "-fn"}}, .file_modes = warns, .toolkit = true,
     .toolkit_specifier = "*font", .arg = "font_name", .help = "as -font"},
    {.kind = K::Flag, .words = {{"-iconic", "on", "-iconic"}}, .file_modes = warns,
     .toolkit = true, .toolkit_specifier = ".iconic", .screens = no_screen, .help = "an X toolkit option; no effect"},
    {.kind = K::Flag,
     .words = {{"-reverse", "on", "-reverse"}, {"-rv", "on", "-rv"}, {"+rv", "off", "+rv"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = "*reverseVideo",
     .screens = no_screen, .help = "an X toolkit option; no effect"},
    {.kind = K::Text, .words = {{"-selectionTimeout", nullptr, "-selectionTimeout"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = ".selectionTimeout",
     .screens = no_screen, .arg = "ms", .help = "an X toolkit option; no effect"},
    {.kind = K::Flag,
     .words = {{"-synchronous", "on", "-synchronous"}, {"+synchronous", "off", "+synchronous"}},
     .file_modes = warns, .toolkit = true, .toolkit_specifier = "*synchronous",
     .screens = x11_only, .help = "talk to the X server synchronously (for debugging)"},
    {.kind = K::Text, .words = {{"-xnllanguage", nullptr, "-xnllanguage"}}, .file_modes = warns,
     .toolkit = true, .toolkit_specifier = ".xnlLanguage", .screens = no_screen,
     .arg = "language", .help = "an X toolkit option; no effect"},
    {.kind = K::Text, .words = {{"-xtsessionID", nullptr, "-xtsessionID"}}, .file_modes = warns,
     .toolkit = true, .toolkit_specifier = ".sessionID", .screens = no_screen,
     .arg = "id", .help = "an X toolkit option; no effect"},
};
#pragma GCC diagnostic pop


}  // namespace

// The table has static storage, so the span, and pointers to its rows, stay valid for the whole
// run. Its order is visible to users, since the usage and help texts walk it from front to back.
std::span<const Option> all_options() { return option_table; }

// Compares whole words, letter case included, and returns the first row that matches. "--version"
// and "-version" are separate rows of different kinds, and "--size" matches nothing, so a caller
// that accepts two dashes for any option has to try the word as written before it drops a dash;
// the other order would turn "--version" into "-version". Unused word slots hold null and are
// skipped before strcmp.
const Option* find_option_word(const char* word, const OptionWord** which) {
  for (const Option& o : option_table)
    for (const OptionWord& w : o.words)
      if (w.word && std::strcmp(w.word, word) == 0) {
        // Tells the caller which spelling was found, since the words of one row can carry
        // different values and warning texts (-shade gives "on", -noshade "off"). It points into
        // the table and is written only on a match, so after a null result `*which` still holds
        // what it held before.
        if (which) *which = &w;
        return &o;
      }
  return nullptr;
}

// Offers the table's words to nearest_word, which answers with one word or an empty string. For
// "--pnj" the first dash is dropped and "-pnj" is one edit from "-png", within the single edit
// allowed for three letters; with both dashes it would be two edits away and get no hint. "-grid3"
// is one edit from -grid, -grid1 and -grid2 alike, and this tie gives an empty string.
std::string option_word_hint(const char* word) {
  // The words are gathered as strings of their own on each call, which is cheap enough for a path
  // that leads to an error message. Words spelled with two dashes stay out; their one-dash forms
  // -version and -help are in the list.
  std::vector<std::string> words;
  for (const Option& o : option_table)
    for (const OptionWord& w : o.words)
      if (w.word && std::strncmp(w.word, "--", 2) != 0) words.push_back(w.word);
  // "--pnj" is looked for as "-pnj", as the two-dash words are.
  return nearest_word(std::strncmp(word, "--", 2) == 0 ? word + 1 : word, words);
}

// Finds a row by its resource name, which need not resemble the words: "twopix" belongs to both
// -onepix and -twopix, with "off" standing for the first. Rows without a resource, such as -png,
// -output and the toolkit's own options, hold null there and cannot be found this way; the null
// test also keeps strcmp from reading them.
const Option* find_option_resource(const char* resource) {
  for (const Option& o : option_table)
    if (o.resource && std::strcmp(o.resource, resource) == 0) return &o;
  return nullptr;
}

// Stores through pointers to members: `settings.*o.field.flag_field` reads as
// settings.*(o.field.flag_field), because the plain dot binds tighter. The fields with run_ in
// their name belong to settings.run. A row without a flag field, such as -root or -once, stores
// nothing here, so giving it a value through this function has no effect on the settings.
void store_option_flag(Settings& settings, const Option& o, bool on) {
  if (o.field.flag_field) settings.*o.field.flag_field = on;
  if (o.field.run_flag_field) settings.run.*o.field.run_flag_field = on;
}

// The casts to int keep the value only if it already fits. set_option_from_text sees to that by
// reading narrow fields with read_whole_int, which saturates at the int limits; another caller has
// to pass a value in that range for a row whose field is an int.
void store_option_int(Settings& settings, const Option& o, int64_t value) {
  if (o.field.int_field) settings.*o.field.int_field = static_cast<int>(value);
  if (o.field.int64_field) settings.*o.field.int64_field = value;
  if (o.field.run_int_field) settings.run.*o.field.run_int_field = static_cast<int>(value);
  if (o.field.run_int64_field) settings.run.*o.field.run_int64_field = value;
}

void store_option_real(Settings& settings, const Option& o, double value) {
  if (o.field.real_field) settings.*o.field.real_field = value;
}

// A text field has to own its characters, because the caller's buffer may be short-lived: the one
// apply_option_defaults passes is gone after its loop step. Rows that name only a picture_field,
// such as -labelpos and -font, are not stored by this function.
void store_option_text(Settings& settings, const Option& o, const char* text) {
  if (o.field.text_field) settings.*o.field.text_field = text;
  if (o.field.run_text_field) settings.run.*o.field.run_text_field = text;
}

namespace {

// Ends the run for a value that could not be read at all; a readable value out of range gets the
// row's own message from check_option instead. The row's first word stands in the text, so "-mag
// abc" gives "arg to -mag must be a number". It does not return, so the callers go straight on to
// use the value.
[[noreturn]] void refuse_value(const Option& o) {
  const char* what = o.kind == OptionKind::Time
                         ? " must be seconds since 1970 or a date "
                           "(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM])"
                         : " must be a number";
  issue_fatal(("arg to " + std::string(o.words[0].word) + what).c_str());
}

}  // namespace

// Converts `text` by the row's kind and stores the result, without looking at o.check: "-day 200"
// is stored as 200 here and refused only by check_option. Text that is no number for a numeric
// kind ends the run at once, before anything is stored. The pointer is not const, so a literal
// cannot be passed; apply_option_defaults makes a copy for that reason.
void set_option_from_text(Settings& settings, const Option& o, char* text) {
  switch (o.kind) {
    case OptionKind::Flag:
      // Only the exact text "on" switches a flag on. Anything else, "On", "yes" and "1" included,
      // is stored as off without a message.
      store_option_flag(settings, o, std::strcmp(text, "on") == 0);
      break;
    case OptionKind::Specifier:
      // The parse function gets the whole Settings, as one specifier may fill several members, and
      // does both the reading and the storing. The pointer is called untested, so each row of this
      // kind must name one.
      o.parse(settings, text);
      break;
    case OptionKind::Int: {
      // A 64-bit setting is read at its own width, so that a large value
      // meets the check rather than the int limits.
      int64_t value = 0;
      // Starts at 0 like `value`, and only one of the two is read into, depending on the width of
      // the field. Saturation shows why the width matters: 4294967296 read as an int becomes
      // 2147483647, which would pass a check for 0 to 4294967295 such as -seed has, while read at
      // 64 bits it arrives whole and fails it.
      int narrow = 0;
      if (o.field.wide() ? !read_whole_int64(text, value) : !read_whole_int(text, narrow))
        refuse_value(o);
      // For a narrow field a value too large for an int arrives saturated, so "-day 99999999999"
      // stores 2147483647 and the check for 0 to 100 still refuses it.
      store_option_int(settings, o, o.field.wide() ? value : narrow);
      break;
    }
    case OptionKind::Time: {
      int64_t value = 0;
      // A whole number is tried first, so "2024" means 2024 seconds after the start of 1970 and
      // not a year. "2024-05-01" fails that test, since a dash follows the digits, and goes on to
      // read_utc_date. Swapping the two would leave the meaning of a bare number to the date
      // reader.
      if (!read_whole_int64(text, value) && !read_utc_date(text, value)) refuse_value(o);
      store_option_int(settings, o, value);
      break;
    }
    case OptionKind::Real: {
      double value = 0;
      // The whole word has to be a number, so "1.5x" and an empty word are refused here. "1e999"
      // is a number to strtod but too large for a double; it comes back as an infinity and is
      // stopped by the finite test below.
      if (!read_whole_double(text, value)) refuse_value(o);
      // strtod takes "inf" and "nan": numbers, but never a setting's value.
      if (!std::isfinite(value))
        issue_fatal("arg to " + std::string(o.words[0].word) + " must be a finite number");
      store_option_real(settings, o, value);
      break;
    }
    case OptionKind::Text:
      // The text is taken as it is, with no check of its form. -atmosphere comes this way too: its
      // words give "on" and "off", but its row is a Text one, so the setting holds that word and
      // not a bool.
      store_option_text(settings, o, text);
      break;
    case OptionKind::Mode:
      // The mode comes from the row and `text` is ignored. Each mode word overwrites the one
      // before, so after -ppm and -png the setting is PNG.
      settings.run.output_mode = o.mode;
      break;
    // These kinds ask for an answer rather than change a setting, so nothing is stored; a caller
    // has to look at the row's kind to act on them.
    case OptionKind::Version:
    case OptionKind::VersionOut:
    case OptionKind::Help:
      break;
  }
}

// Returns the text of a warning, or an empty string when there is nothing to say. The first rule
// that fits wins: what the row requires of the run (-output, repetition, the GIF format) comes
// before the texts of the single word. So -wait without -output gives "-wait not relevant without
// -output". `output` and `repeating` describe the whole command line, so the caller must have read
// all words before it asks.
std::string file_mode_warning(const Option& o, const OptionWord& w, OutputMode mode, bool output,
                              bool repeating) {
  const std::string word = w.word;
  if (o.file_modes == InFileModes::WithOutput && !output)
    return word + " not relevant without -output";
  if (o.file_modes == InFileModes::Repeating && !repeating)
    return word + " not relevant without -output and -wait";
  // Only PNG and PPM are named here, so -ncolors warns for these two and passes quietly in GIF and
  // test mode.
  if (o.file_modes == InFileModes::GifOnly && (mode == OutputModePNG || mode == OutputModePPM))
    return word + " not relevant for " + (mode == OutputModePNG ? "PNG" : "PPM") + " output";
  // PNG and PPM pictures draw the label and markers: their words warn
  // only where GIF's do.
  const char* relevant = "GIF or PPM";
  const char* supported = "GIF and PPM";
  if (mode == OutputModePNG) relevant = supported = "PNG";
  else if (o.file_modes == InFileModes::Pictures) relevant = supported = "GIF";
  // The stored text is the subject of the sentence and need not be the word typed: it lets several
  // spellings share one wording, as -once and -noonce do with "-once". not_relevant is tested
  // first and would hide a not_supported text on the same word.
  if (w.not_relevant) return std::string(w.not_relevant) + " not relevant for " + relevant + " output";
  if (w.not_supported)
    return std::string(w.not_supported) + " not supported with " + supported + " output";
  return "";
}

// The counterpart of file_mode_warning for runs on a display: empty when the option works on
// `screen`, which must be a single screen bit, since the message knows just two names. -ncolors on
// Wayland gives "-ncolors not relevant for Wayland output". Rows of kind Mode are let through
// first because their screens are marked no_screen and would otherwise warn.
std::string screen_warning(const Option& o, const OptionWord& w, unsigned screen) {
  // The file modes' own words take the run to them; they never get here.
  if (o.kind == OptionKind::Mode || (o.screens & screen)) return "";
  return std::string(w.word) + " not relevant for " + (screen == ScreenWayland ? "Wayland" : "X11") +
         " output";
}
namespace {

// A value as the help text writes it: for a flag of two words the word
// that gives it, else the value itself.
std::string shown_value(const Option& o, const char* value) {
  // Needs a flag with a second word, since a lone word cannot name both states: "on" for -shade is
  // shown as "-shade" and "on" for the twopix row as "-twopix", but "off" for -neat stays "off".
  // The kind is tested first because words of Text rows may have a null value, which strcmp must
  // not get.
  if (o.kind == OptionKind::Flag && o.words[1].word)
    for (const OptionWord& w : o.words)
      if (w.word && std::strcmp(w.value, value) == 0) return w.word;
  return value;
}

// Whether every word of the option warns in the file modes.
bool every_word_warns(const Option& o) {
  // One word without a warning text is enough to say that the option does something in the file
  // modes. Empty slots have no text either and must be skipped, or a row with a single word would
  // fail this test whatever that word says.
  for (const OptionWord& w : o.words)
    if (w.word && !w.not_relevant && !w.not_supported) return false;
  return true;
}

}  // namespace

// Names X11 before Wayland and puts `between` only between two names: " and " gives "X11 and
// Wayland" for the default in the help, ", " gives "X11, Wayland" for the mark. With neither bit
// set the result is empty, which option_applies_text relies on to decide about its comma.
std::string screens_text(unsigned screens, const char* between) {
  std::string text = (screens & ScreenX11) ? "X11" : "";
  if (screens & ScreenWayland) text += (text.empty() ? "" : between) + std::string("Wayland");
  return text;
}

// Gives the default in two forms: `value`, a text that can be set, and `shown`, what the help
// prints. Where only a description is known, `value` is not filled in. For -size the screen
// default is shown as "the screen's, 512 512 in an own window" without a value, although the row
// has a default_text; with `files` true both are "512 512". Keep the order of the branches, as
// default_help has to outrank default_text.
OptionDefault option_default(const Option& o, bool files) {
  OptionDefault d;
  // Either member is enough to give the file modes a default of their own; with neither, they
  // share the screen's. -wait has only the description "one picture", so its value remains unset,
  // and shown_value is called only where files_default is not null.
  if (files && (o.files_default || o.files_default_help)) {
    d.value = o.files_default;
    d.shown = o.files_default_help ? o.files_default_help : shown_value(o, o.files_default);
  } else if (o.default_help) {
    d.shown = o.default_help;
  } else if (o.default_text) {
    d.value = o.default_text;
    d.shown = shown_value(o, o.default_text);
  }
  return d;
}

// Builds the mark in square brackets of the help entry from the screens and from file_modes:
// -ncolors gives "X11, GIF", -title just "X11". An empty result, as for -bg, which works nowhere,
// makes help_text leave the mark out. Mode words return early with no mark, as they choose the
// mode themselves.
std::string option_applies_text(const Option& o) {
  if (o.kind == OptionKind::Mode) return "";
  const char* files = "";
  switch (o.file_modes) {
    case InFileModes::Applied:
      // The words can overrule the row: where each of them carries a warning text, as the one of
      // -gamma does, the files are not listed even though the row is marked Applied.
      files = every_word_warns(o) ? "" : "files";
      break;
    case InFileModes::Warns:
      break;
    case InFileModes::Pictures:
      files = "PNG and PPM";
      break;
    case InFileModes::WithOutput:
      files = "files with -output";
      break;
    case InFileModes::Repeating:
      files = "files with -output and -wait";
      break;
    case InFileModes::GifOnly:
      files = "GIF";
      break;
  }
  // The short form needs the plain "files" as well as all screens. An option tied to -output, or
  // to some formats only, is spelled out instead, so that its condition stays visible.
  if (o.screens == every_screen && std::strcmp(files, "files") == 0) return "every mode";
  std::string text = screens_text(o.screens, ", ");
  if (*files) text += (text.empty() ? "" : ", ") + std::string(files);
  return text;
}

// Judges the number now in the settings, not the text it came from, so it works whatever put it
// there. The branches take the first numeric field the row has. A double is wide enough for these
// comparisons: integers up to 2^53 are exact in it, which covers 4294967295 of -seed and
// 253402300799 of -time, and a saturated 64-bit value is still far outside either range after
// rounding.
bool option_value_ok(const Settings& settings, const Option& o) {
  double value = 0;
  bool real = false;
  if (o.field.int_field) {
    value = settings.*o.field.int_field;
  } else if (o.field.int64_field) {
    value = static_cast<double>(settings.*o.field.int64_field);
  } else if (o.field.run_int_field) {
    value = settings.run.*o.field.run_int_field;
  } else if (o.field.run_int64_field) {
    value = static_cast<double>(settings.run.*o.field.run_int64_field);
  } else if (o.field.real_field) {
    value = settings.*o.field.real_field;
    real = true;
  } else {
    // Flags, texts and specifiers have no numeric field and pass here, so true does not mean that
    // such a value makes sense. A check added to a row without a numeric field would not take
    // effect.
    return true;
  }
  switch (o.check.kind) {
    case CheckKind::Unchecked:
      return true;
    case CheckKind::Between:
      // Both ends belong to the range: for -day 0 and 100 pass, -1 and 101 do not.
      return within(value, o.check.lo, o.check.hi);
    case CheckKind::Positive:
      // For an integer, greater than 0 means at least 1, as -grid1 wants. A real must be finite
      // too, so that an infinity placed in the settings by other means than the text reader is
      // also refused.
      return real ? positive_finite(value) : value > 0;
  }
  return true;
}

// Ends the run with the row's message on the first bad value. It sees only what is stored at the
// time of the call: a bad value that was overwritten before goes unnoticed. A row with a check
// needs a message, while an unchecked one never gets as far as using it.
void check_option(const Settings& settings, const Option& o) {
  if (!option_value_ok(settings, o)) issue_fatal(o.check.message);
}

// Has to run before any given value is stored, since it overwrites the settings without asking
// whether they were set. It uses default_text alone, so -markers becomes on here even though its
// default for the file modes is "off"; that difference is not applied by this function. The values
// go through the usual conversion, so a default that cannot be read ends the run, but they are not
// range-checked.
void apply_option_defaults(Settings& settings) {
  for (const Option& o : option_table) {
    // Rows such as -title and -font have a default text but neither a field nor a parse function,
    // so there is nowhere to store it. Rows without a default text, such as -time and -daymap,
    // keep what the Settings object already held.
    if (!o.default_text || (o.field.empty() && !o.parse)) continue;
    // A writable copy for each row, so that the parse functions never get a pointer into the
    // table's constant text. The + 1 takes the closing zero along ("0 0" needs 4 characters);
    // without it the readers would run past the end of the buffer.
    std::vector<char> text(o.default_text, o.default_text + std::strlen(o.default_text) + 1);
    set_option_from_text(settings, o, text.data());
  }
}

}  // namespace orbvis
