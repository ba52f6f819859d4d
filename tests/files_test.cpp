// Picture files as the desktops without a root window use them: markers
// and the label drawn into PNG and PPM pictures as the X11 mode draws them
// on the screen, -output FILE with its atomic replacement, the file that
// keeps itself current with -wait, -fork and -nice.
//
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_images.h"
#include "support/xvfb_server.h"
#include "support/scratch_folder.h"

namespace {

using orbvis_test::differences;
using orbvis_test::grab_window;
using orbvis_test::join;
using orbvis_test::Picture;
using orbvis_test::read_png;
using orbvis_test::read_ppm;
using orbvis_test::run_orbvis;
using orbvis_test::RunOptions;
using orbvis_test::RunResult;
using orbvis_test::XvfbServer;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder, removed with what is in it.
struct Folder : orbvis_test::ScratchFolder {
  Folder() : ScratchFolder("files") {}
  std::set<std::string> entries() const {
    std::set<std::string> names;
    if (DIR* d = opendir(path().c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
};

// The Done-when view: London, Cairo and Moscow on the near side.
const std::vector<std::string> europe = {"-size", "800,600", "-pos", "fixed,50,10", "-nostars",
                                         "-noshade", "-time", "1700000000"};

Picture png_of(const std::vector<std::string>& args) {
  const RunResult r = run_orbvis(join({"-png"}, args));
  EXPECT_EQ(r.status, 0) << r.err;
  return read_png(r.out);
}

bool is(const uint8_t* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; }

// The colours of a 24-bit TrueColor root, as a picture.
Picture root_picture(Display* d) {
  const orbvis_test::WindowPixels w = grab_window(d, DefaultRootWindow(d));
  Picture p;
  p.w = w.width;
  p.h = w.height;
  for (unsigned long v : w.pixels) {
    p.pixels.push_back(static_cast<char>((v >> 16) & 0xff));
    p.pixels.push_back(static_cast<char>((v >> 8) & 0xff));
    p.pixels.push_back(static_cast<char>(v & 0xff));
  }
  return p;
}

// The children this process has adopted (it is their subreaper) that run
// the program.
std::vector<pid_t> adopted_orbvis_children() {
  std::vector<pid_t> found;
  DIR* d = opendir("/proc");
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(orbvis)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != 'Z') found.push_back(pid);
  }
  closedir(d);
  return found;
}

void end_adopted_children() {
  for (pid_t pid : adopted_orbvis_children()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// Niceness of a running process (field 19 of its stat line).
int niceness_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19; ++i) rest >> field;
  return std::atoi(field.c_str());
}

// The niceness "-nice 10" gives a run started by this test: ten more than
// the test's own (a suite may itself run niced), at most 19.
int ten_nicer() {
  return std::min(19, getpriority(PRIO_PROCESS, 0) + 10);
}

// A run in the background that the test ends, its standard error into the
// file `errors`.
pid_t start_orbvis_logging(const std::vector<std::string>& args, const std::string& errors) {
  const pid_t pid = fork();
  if (pid == 0) {
    orbvis_test::start_as_from_a_shell();
    const int devnull = open("/dev/null", O_RDWR);
    const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(log, 2);
    std::vector<char*> argv{const_cast<char*>(orbvis_test::orbvis_binary())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The same with its messages dropped.
pid_t start_orbvis(const std::vector<std::string>& args) { return start_orbvis_logging(args, "/dev/null"); }

TEST(PictureMarkers, DotsWhereTheScreenDrawsThem) {
  // Labels that draw nothing leave only the dots, comparable pixel for
  // pixel with the screen's.
  Folder folder;
  const std::string markers = folder / "three";
  write_file(markers, "51.50 -0.17 \"\"\n30.04 31.24 \"\"\n55.76 37.62 \"\"\n");
  const std::vector<std::string> dots_only = join(europe, {"-markers", "-markerfile", markers});

  XvfbServer server("800x600x24");
  RunOptions on;
  on.extra_env = {server.env()};
  const RunResult shown = run_orbvis(join({"-once"}, dots_only), on);
  ASSERT_EQ(shown.status, 0) << shown.err;
  const Picture screen = root_picture(server.display());
  const Picture file = png_of(dots_only);
  ASSERT_EQ(file.w, 800);
  ASSERT_EQ(screen.w, 800);

  // The same red discs, with the same black rims around them.
  int red = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const bool screen_red = is(screen.at(x, y), 255, 0, 0);
      ASSERT_EQ(is(file.at(x, y), 255, 0, 0), screen_red) << x << "," << y;
      if (!screen_red) continue;
      ++red;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          EXPECT_EQ(is(file.at(x + dx, y + dy), 0, 0, 0), is(screen.at(x + dx, y + dy), 0, 0, 0))
              << x + dx << "," << y + dy;
    }
  EXPECT_EQ(red, 3 * 11);

  // The built-in list has its dots in the same places, and texts beside;
  // later markers' texts may cover part of a dot (Moscow's, here), as on
  // the screen.
  const Picture marked = png_of(join(europe, {"-markers"}));
  int kept = 0, marked_red = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      kept += is(screen.at(x, y), 255, 0, 0) && is(marked.at(x, y), 255, 0, 0);
      marked_red += is(marked.at(x, y), 255, 0, 0);
    }
  EXPECT_GE(kept, 2 * 11);
  EXPECT_GT(marked_red, 40 * 11 + 2000);
}

TEST(PictureMarkers, LabelInTheCornerAndTheSameInPpm) {
  const Picture marked = png_of(join(europe, {"-markers"}));
  const Picture labelled = png_of(join(europe, {"-markers", "-label"}));
  const orbvis_test::Box box = differences(marked, labelled);
  ASSERT_FALSE(box.empty());
  // Right-aligned 5 pixels in from the right edge, the outline one beyond.
  EXPECT_GT(box.x0, 800 / 2);
  EXPECT_GT(box.y0, 600 * 3 / 4);
  EXPECT_GE(box.x1, 800 - 5 - 1);
  EXPECT_LE(box.x1, 800 - 5);
  EXPECT_LE(box.y1, 600 - 5);
  int white = 0;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) white += is(labelled.at(x, y), 255, 255, 255);
  EXPECT_GT(white, 100);

  // -labelpos moves it: +0+0 is the top left corner.
  const orbvis_test::Box top_left =
      differences(marked, png_of(join(europe, {"-markers", "-label", "-labelpos", "+0+0"})));
  ASSERT_FALSE(top_left.empty());
  EXPECT_LE(top_left.x0, 1);
  EXPECT_LE(top_left.y0, 3);
  EXPECT_LT(top_left.x1, 800 / 3);

  const RunResult ppm = run_orbvis(join({"-ppm", "-markers", "-label"}, europe));
  ASSERT_EQ(ppm.status, 0) << ppm.err;
  EXPECT_EQ(ppm.err, "");
  EXPECT_TRUE(read_ppm(ppm.out, 800, 600).pixels == labelled.pixels);
}

TEST(PictureMarkers, OnlyWhenAskedAndNeverInGif) {
  const std::vector<std::string> small = {"-size", "200,150", "-nostars", "-time", "1700000000"};
  // Markers are not drawn by default, and switched off again draw nothing.
  const RunResult plain = run_orbvis(join({"-png"}, small));
  const RunResult off = run_orbvis(join({"-png", "-markers", "-label", "-nomarkers", "-nolabel"}, small));
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(off.err, "");
  EXPECT_TRUE(plain.out == off.out);

  // GIF keeps its warnings and its picture.
  const RunResult gif = run_orbvis(join({"-gif"}, small));
  const RunResult gif_marked = run_orbvis(join({"-gif", "-markers", "-label", "-labelpos", "+0+0",
                                                "-markerfile", "/nonexistent", "-font", "mono"},
                                               small));
  EXPECT_EQ(gif_marked.status, 0);
  EXPECT_EQ(gif_marked.err,
            "orbvis 1.1: warning - markers not supported with GIF output\n"
            "orbvis 1.1: warning - labeling not supported with GIF output\n"
            "orbvis 1.1: warning - -labelpos not relevant for GIF output\n"
            "orbvis 1.1: warning - -markerfile not relevant for GIF output\n"
            "orbvis 1.1: warning - -font not relevant for GIF output\n");
  EXPECT_TRUE(gif.out == gif_marked.out);

  // A marker file asks for its markers, unless -nomarkers stands anywhere.
  Folder folder;
  const std::string places = folder / "places";
  write_file(places, "51.50 -0.17 \"London\"\n");
  const std::vector<std::string> europe_small = join(small, {"-pos", "fixed,51,0"});
  const RunResult unmarked = run_orbvis(join({"-png"}, europe_small));
  const RunResult asked = run_orbvis(join({"-png", "-markers", "-markerfile", places}, europe_small));
  const RunResult by_file = run_orbvis(join({"-png", "-markerfile", places}, europe_small));
  EXPECT_EQ(by_file.err, "");
  EXPECT_FALSE(asked.out == unmarked.out);
  EXPECT_TRUE(by_file.out == asked.out);
  for (const auto& refused : {std::vector<std::string>{"-png", "-nomarkers", "-markerfile", places},
                              std::vector<std::string>{"-png", "-markerfile", places, "-nomarkers"}})
    EXPECT_TRUE(run_orbvis(join(refused, europe_small)).out == unmarked.out) << refused[1];
}

// -seed starts the random draws at its number: the stars and a random
// viewpoint come out the same in every run, in every file format, and
// another seed (or none) gives other stars.
TEST(Seed, TheSameSeedDrawsTheSamePicture) {
  const std::vector<std::string> line = {"-png", "-seed", "7", "-time", "1700000000", "-size",
                                         "160,120"};
  const RunResult first = run_orbvis(line);
  const RunResult second = run_orbvis(line);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(first.out == second.out);
  EXPECT_FALSE(first.out == run_orbvis(join(line, {"-seed", "8"})).out);
  std::vector<std::string> unseeded = line;
  unseeded.erase(unseeded.begin() + 1, unseeded.begin() + 3);
  EXPECT_FALSE(run_orbvis(unseeded).out == run_orbvis(unseeded).out);
  for (const char* mode : {"-gif", "-ppm"}) {
    const std::vector<std::string> other = join(line, {mode, "-pos", "random"});
    EXPECT_TRUE(run_orbvis(other).out == run_orbvis(other).out) << mode;
  }
}

TEST(PictureMarkers, FontPatterns) {
  const std::vector<std::string> small = {"-size", "300,200", "-nostars", "-time", "1700000000",
                                          "-nomarkers"};
  const Picture bare = png_of(small);
  const orbvis_test::Box normal = differences(bare, png_of(join(small, {"-label"})));
  const orbvis_test::Box big =
      differences(bare, png_of(join(small, {"-label", "-font", "DejaVu Sans:bold:size=24"})));
  ASSERT_FALSE(normal.empty());
  ASSERT_FALSE(big.empty());
  EXPECT_GT(big.y1 - big.y0, 3 * (normal.y1 - normal.y0) / 2);

  // A pattern no font matches: a warning, and the default font.
  const RunResult r = run_orbvis(join({"-png", "-label", "-font", "No Such Family:bold"}, small));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "orbvis 1.1: warning - unable to load font \"No Such Family:bold\", reverting to default\n");
  EXPECT_TRUE(read_png(r.out).pixels == png_of(join(small, {"-label"})).pixels);
}

// Peak resident memory of a run, in kilobytes.
long peak_kilobytes(const std::vector<std::string>& args) {
  const pid_t pid = start_orbvis(args);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

TEST(PictureMarkers, RowsStillStream) {
  // A picture ten times taller needs no more than a little more memory:
  // the rows are blended one at a time, where the whole taller picture
  // would take 27 MB. (Both are tall enough for the PNG writer to compress
  // on all its workers, whose buffers are the same whatever the height.
  // What does grow with the height is the scan's: the runs, and the
  // crossings of each shape on each of the scan's threads, a few MB for
  // 30,000 rows, more under the sanitizers.)
  Folder folder;
  const std::vector<std::string> args = {"-markers", "-label", "-nostars", "-output",
                                         folder / "tall.png", "-pos", "fixed,0,0"};
  const long small = peak_kilobytes(join(args, {"-size", "300,3000"}));
  const long tall = peak_kilobytes(join(args, {"-size", "300,30000"}));
  ASSERT_GT(small, 0);
  ASSERT_GT(tall, 0);
  EXPECT_LT(tall - small, 8192);
}

TEST(OutputFile, PictureGoesToTheFileWhole) {
  Folder folder;
  const std::vector<std::string> small = {"-size", "64,48", "-nostars", "-time", "1700000000"};
  const std::string png = folder / "earth.png";
  write_file(png, "an older picture");
  RunResult r = run_orbvis(join({"-png", "-output", png}, small));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(read_file(png) == run_orbvis(join({"-png"}, small)).out);
  struct stat st {};
  ASSERT_EQ(stat(png.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }());

  // Without a mode word the name decides; a mode word wins over the name.
  r = run_orbvis(join({"-output", folder / "earth.gif"}, small));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(folder / "earth.gif").substr(0, 6), "GIF87a");
  r = run_orbvis(join({"-output", folder / "earth.ppm"}, small));
  EXPECT_EQ(read_file(folder / "earth.ppm").substr(0, 3), "P6\n");
  r = run_orbvis(join({"-ppm", "-output", folder / "picture.img"}, small));
  EXPECT_EQ(read_file(folder / "picture.img").substr(0, 3), "P6\n");
  EXPECT_EQ(folder.entries(),
            (std::set<std::string>{"earth.png", "earth.gif", "earth.ppm", "picture.img"}));
}

// "-output -" is standard output, a picture after every interval with
// -wait; a file named "-" is never made.
TEST(OutputFile, DashIsStandardOutput) {
  const std::vector<std::string> small = {"-size", "64,48", "-nostars", "-time", "1700000000"};
  const RunResult plain = run_orbvis(join({"-png"}, small));
  const RunResult dash = run_orbvis(join({"-png", "-output", "-"}, small));
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.err, "");
  EXPECT_TRUE(dash.out == plain.out);
  EXPECT_NE(access("-", F_OK), 0);
  const RunResult nameless = run_orbvis(join({"-output", "-"}, small));
  EXPECT_EQ(nameless.status, 1);
  EXPECT_EQ(nameless.err, "orbvis 1.1: fatal - cannot tell the picture format from the name \"-\" "
                          "(use .png, .ppm or .gif, or -png, -ppm or -gif)\n\n");
}

// -frames: N pictures in one run, -timestep apart, each the picture a run
// of its own at that moment draws, in files numbered from 0, or one after
// another on standard output; nothing else is left in the folder.
TEST(Frames, EachFrameIsThePictureOfItsMoment) {
  Folder folder;
  const std::vector<std::string> small = {"-ppm", "-size", "64,48", "-nostars"};
  const auto at = [&](long long t) { return run_orbvis(join(small, {"-time", std::to_string(t)})).out; };
  RunResult r = run_orbvis(join(small, {"-time", "1700000000", "-frames", "3", "-timestep", "3600", "-output",
                                        folder / "f-%02d.ppm"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"f-00.ppm", "f-01.ppm", "f-02.ppm"}));
  for (int k = 0; k < 3; k++)
    EXPECT_TRUE(read_file(folder / ("f-0" + std::to_string(k) + ".ppm")) == at(1700000000 + 3600 * k)) << k;
  EXPECT_FALSE(read_file(folder / "f-00.ppm") == read_file(folder / "f-01.ppm"));

  // Standard output, backwards in time.
  r = run_orbvis(join(small, {"-time", "1700000000", "-frames", "2", "-timestep", "-600"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == at(1700000000) + at(1700000000 - 600));
  EXPECT_TRUE(run_orbvis(join(small, {"-time", "1700000000", "-frames", "2", "-timestep", "-600", "-output", "-"}))
                  .out == r.out);

  // A frame at the moment 0 shows 1970, not the clock's time (which is
  // what -time 0 means).
  const RunResult from_before = run_orbvis(join(small, {"-time", "-60", "-frames", "2", "-timestep", "60"}));
  const RunResult from_after = run_orbvis(join(small, {"-time", "60", "-frames", "2", "-timestep", "-60"}));
  const std::size_t one = from_before.out.size() / 2;
  ASSERT_EQ(from_before.out.size(), 2 * one);
  EXPECT_TRUE(from_before.out.substr(one) == from_after.out.substr(one));
  EXPECT_FALSE(from_before.out.substr(one) == run_orbvis(small).out);
}

TEST(Frames, RefusedCountsAndNames) {
  Folder folder;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-ppm", "-frames", "0"}, "arg to -frames must be positive"},
      {{"-ppm", "-frames", "-3"}, "arg to -frames must be positive"},
      // Frames that run past the first or last moment the Sun's position
      // is computed for; the first frame is always one of them.
      {{"-ppm", "-time", "-12212553600", "-frames", "2", "-timestep", "-1"},
       "the last frame of -frames falls outside the times that can be shown (-12212553600 to 253402300799 "
       "seconds since 1970)"},
      {{"-ppm", "-time", "9999-12-31T23:00Z", "-frames", "3", "-timestep", "1800"},
       "the last frame of -frames falls outside the times that can be shown (-12212553600 to 253402300799 "
       "seconds since 1970)"},
      {{"-frames", "2", "-output", folder / "earth.png"},
       "cannot name the frames of -frames after \"" + folder / "earth.png" +
           "\": the name holds no frame number (such as %04d)"},
      {{"-frames", "2", "-output", folder / "%d-%d.png"},
       "cannot name the frames of -frames after \"" + folder / "%d-%d.png" +
           "\": the name holds more than one frame number"},
      {{"-frames", "2", "-output", folder / "%s.png"},
       "cannot name the frames of -frames after \"" + folder / "%s.png" +
           "\": a % in the name is neither a frame number (%d, %04d) nor %%"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_orbvis(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.err, "orbvis 1.1: fatal - " + c.err + "\n\n") << c.args[1];
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(folder.entries().empty());
  // Without -frames a % in the name is the name's own.
  const RunResult r = run_orbvis({"-size", "8,8", "-output", folder / "100%.ppm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.entries(), std::set<std::string>{"100%.ppm"});
}

TEST(OutputFile, RefusedNamesAndFolders) {
  Folder folder;
  write_file(folder / "plain", "");
  const struct {
    std::string file, message;
  } cases[] = {
      {folder / "earth.jpg",
       "cannot tell the picture format from the name \"" + folder / "earth.jpg" +
           "\" (use .png, .ppm or .gif, or -png, -ppm or -gif)"},
      {folder / "earth", "cannot tell the picture format from the name \"" + folder / "earth" +
                             "\" (use .png, .ppm or .gif, or -png, -ppm or -gif)"},
      {folder / "none/earth.png",
       "unable to write the picture to " + folder / "none/earth.png" + " (No such file or directory)"},
      {folder / "plain/earth.png",
       "unable to write the picture to " + folder / "plain/earth.png" + " (Not a directory)"},
  };
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& c : cases) all.emplace_back(c.file, c.message);
  // The superuser writes into any folder.
  if (geteuid() != 0) {
    mkdir((folder / "locked").c_str(), 0555);
    all.emplace_back(folder / "locked/earth.png",
                     "unable to write the picture to " + folder / "locked/earth.png" + " (Permission denied)");
  }
  for (const auto& [file, message] : all) {
    SCOPED_TRACE(file);
    const RunResult r = run_orbvis({"-output", file, "-size", "8,8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orbvis 1.1: fatal - " + message + "\n\n");
  }
  rmdir((folder / "locked").c_str());
  EXPECT_EQ(folder.entries(), std::set<std::string>{"plain"});
}

TEST(OutputFile, KeepsItselfCurrentUntilASignal) {
  Folder folder;
  const std::string file = folder / "earth.png";
  const pid_t pid = start_orbvis({"-output", file, "-wait", "1", "-timewarp", "7200", "-size",
                                  "300,300", "-nostars", "-nice", "10"});
  std::set<std::string> seen;
  int reads = 0;
  // Read until the file has been replaced twice (about two seconds at one
  // picture a second); a busy machine may take up to ten.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.size() < 3 && std::chrono::steady_clock::now() < end) {
    const std::string data = read_file(file);
    if (data.empty()) continue;  // not there yet
    ++reads;
    // Every read finds a whole picture.
    ASSERT_EQ(read_png(data).w, 300) << "read " << reads;
    seen.insert(data);
    if (reads == 1) {
      EXPECT_EQ(niceness_of(pid), ten_nicer());
    }
  }
  EXPECT_GE(seen.size(), 3u);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(folder.entries(), std::set<std::string>{"earth.png"});
}

TEST(OutputFile, SignalsInTheMiddleOfAPictureLeaveNoTemporaryFile) {
  // Large pictures one after the other: the signal comes while one is
  // being written. No core files from SIGQUIT and SIGXCPU.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU}) {
    SCOPED_TRACE(signal_number);
    Folder folder;
    const std::string file = folder / "earth.ppm";
    const pid_t pid = start_orbvis({"-output", file, "-wait", "0", "-size", "1500,1500"});
    for (int i = 0; i < 200 && read_file(file).empty(); ++i) sleep_ms(10);
    sleep_ms(40);
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"earth.ppm"});
  }
}

// Marker and element set files are read from FIFOs too: one that no
// program writes to reads as empty at once (the run goes on with a
// warning) instead of waiting for a writer; a pipe is read. The watchdog
// turns a wait into status 124.
TEST(InputFiles, FifosWithoutAWriterDoNotWait) {
  Folder folder;
  const std::string fifo = folder / "sets";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string out, err;  // standard output, a part of standard error
  } cases[] = {
      {{"-showmarkers", "-markerfile", fifo}, "# orbvis marker data from \"" + fifo + "\":\n", ""},
      {{"-ppm", "-size", "6,4", "-output", "/dev/null", "-satellites", "all", "-satfile", fifo},
       "",
       "orbvis 1.1: warning - satellite file " + fifo + " holds no element sets\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> words = {"10", orbvis_test::orbvis_binary()};
    words.insert(words.end(), c.args.begin(), c.args.end());
    const RunResult r = orbvis_test::run_program("/usr/bin/timeout", words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // A pipe with its writer is read as before.
  RunOptions piped;
  piped.input = read_file(std::string(orbvis_test::source_dir()) + "/tests/data/iss.tle");
  const RunResult r = run_orbvis(
      {"-ppm", "-size", "6,4", "-output", "/dev/null", "-satellites", "ISS", "-satfile", "/dev/stdin"}, piped);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("no satellite ISS"), std::string::npos) << r.err;
}

// What is there stays what it is: a link stays a link and its target
// takes the picture, a file keeps its mode, a FIFO is written into, a new
// file gets 0666 less the umask, and a name of 255 bytes is no problem
// for the temporary file.
TEST(OutputFile, RespectsWhatIsThere) {
  Folder folder;
  write_file(folder / "target.png", "old");
  symlink("target.png", (folder / "link.png").c_str());
  symlink("gone.png", (folder / "dangling.png").c_str());
  write_file(folder / "private.png", "old");
  chmod((folder / "private.png").c_str(), 0600);
  write_file(folder / "readonly.png", "old");
  chmod((folder / "readonly.png").c_str(), 0444);
  const std::string long_name = std::string(251, 'e') + ".png";
  struct stat st {};
  const struct {
    std::string written, holder;  // the name given, the file that holds the picture
    mode_t mode;                  // of the holder
  } cases[] = {
      {"link.png", "target.png", 0644},       {"dangling.png", "gone.png", 0640},
      {"private.png", "private.png", 0600},   {"readonly.png", "readonly.png", 0444},
      {"new.png", "new.png", 0640},           {long_name, long_name, 0640},
  };
  chmod((folder / "target.png").c_str(), 0644);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const RunResult r = orbvis_test::run_program(
        "/bin/sh", {"-c", "umask 027; exec \"$0\" \"$@\"", orbvis_test::orbvis_binary(), "-size", "6,4",
                    "-output", folder / c.written});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_png(read_file(folder / c.holder)).w, 6);
    ASSERT_EQ(stat((folder / c.holder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  for (const char* link : {"link.png", "dangling.png"}) {
    ASSERT_EQ(lstat((folder / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }

  // A FIFO (behind a link) is written into, and stays a FIFO.
  mkfifo((folder / "fifo").c_str(), 0600);
  symlink("fifo", (folder / "fifo.ppm").c_str());
  std::string got;
  std::thread reader([&] { got = read_file(folder / "fifo"); });
  const RunResult r = run_orbvis({"-size", "6,4", "-output", folder / "fifo.ppm"});
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_ppm(got, 6, 4).w, 6);
  ASSERT_EQ(lstat((folder / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A link whose text names no file of its own (standard output, a pipe
  // here) is written into.
  const RunResult piped = run_orbvis({"-size", "6,4", "-output", "/proc/self/fd/1", "-png"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(read_png(piped.out).w, 6);
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"target.png", "link.png", "dangling.png", "gone.png",
                                                      "private.png", "readonly.png", "new.png", long_name,
                                                      "fifo", "fifo.ppm"}));
}

// The temporary file that a killed run left is removed by the next run
// that writes into the folder; files of the same form that are not such
// leftovers (another's, one still being written, a link, another name)
// stay.
TEST(OutputFile, LeftoversOfAKilledRunGo) {
  Folder folder;
  const std::string file = folder / "earth.ppm";
  const pid_t pid = start_orbvis({"-output", file, "-wait", "0", "-size", "1500,1500"});
  auto leftovers = [&] {
    std::set<std::string> found;
    for (const std::string& name : folder.entries())
      if (name.rfind(".orbvis-", 0) == 0) found.insert(name);
    return found;
  };
  for (int i = 0; i < 500 && leftovers().empty(); ++i) sleep_ms(5);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  const std::set<std::string> killed = leftovers();
  ASSERT_EQ(killed.size(), 1u);

  write_file(folder / ".orbvis-held00", "");
  const int held = open((folder / ".orbvis-held00").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  write_file(folder / ".orbvis-toolong0", "");
  symlink("earth.ppm", (folder / ".orbvis-link00").c_str());
  std::set<std::string> staying = {".orbvis-held00", ".orbvis-toolong0", ".orbvis-link00"};
  if (geteuid() == 0) {
    write_file(folder / ".orbvis-theirs", "");
    ASSERT_EQ(chown((folder / ".orbvis-theirs").c_str(), 65534, 65534), 0);
    staying.insert(".orbvis-theirs");
  }
  const RunResult r = run_orbvis({"-size", "6,4", "-output", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(leftovers(), staying);
  close(held);
}

// Polls `done` every 20 ms for up to `ms`.
template <class Done>
bool within_ms(int ms, Done done) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    sleep_ms(20);
  }
  return done();
}

// A loop outlives a picture that cannot be made (a month's image broken
// for a while) or written (the file's folder gone for a while): a warning
// naming the cause, said once while it lasts and a word when it clears;
// the last good picture stays, and the next interval tries again. The
// months go by in seconds (-timewarp); only January's and July's images
// exist, and July's is broken at first.
TEST(OutputFile, LoopsOutliveABadMoment) {
  Folder folder;
  std::vector<unsigned char> red(64 * 32 * 3, 0), blue(64 * 32 * 3, 0);
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = blue[i + 2] = 255;
  ASSERT_TRUE(orbvis::write_test_png(folder / "m01.png", 64, 32, red));
  write_file(folder / "m07.png", "broken");
  mkdir((folder / "pictures").c_str(), 0700);
  symlink("pictures/earth.png", (folder / "earth.png").c_str());
  const std::string file = folder / "earth.png", errors = folder / "errors";
  const pid_t pid = start_orbvis_logging({"-output", file, "-wait", "0", "-timewarp", "1e7", "-size", "40,40",
                                          "-nostars", "-daymap", folder / "m%m.png"},
                                         errors);
  auto centre = [&] {
    const Picture p = read_png(read_file(folder / "pictures/earth.png"));
    return p.w == 40 ? std::string(reinterpret_cast<const char*>(p.at(20, 20)), 3) : std::string();
  };
  const std::string broken = "orbvis 1.1: warning - cannot read -daymap image " + folder / "m07.png" +
                             " (not a PNG or JPEG image) (the last picture stays; trying again at the next "
                             "interval)\n";
  EXPECT_TRUE(within_ms(8000, [&] { return read_file(errors).find(broken) != std::string::npos; }));
  ASSERT_TRUE(orbvis::write_test_png(folder / "m07.png", 64, 32, blue));
  EXPECT_TRUE(within_ms(8000, [&] {
    const std::string c = centre();
    return c.size() == 3 && static_cast<uint8_t>(c[2]) > static_cast<uint8_t>(c[0]);
  }));

  // The folder gone: every picture fails alike, and one warning says so.
  rename((folder / "pictures").c_str(), (folder / "away").c_str());
  sleep_ms(300);
  rename((folder / "away").c_str(), (folder / "pictures").c_str());
  const std::string gone = "orbvis 1.1: warning - unable to write the picture to " + file +
                           " (No such file or directory) (the last picture stays; trying again at the next "
                           "interval)\n";
  EXPECT_TRUE(within_ms(4000, [&] { return read_file(errors).find(gone) != std::string::npos; }));
  const std::string cleared = "orbvis 1.1: warning - the picture is made again: the earlier failure has cleared\n";
  EXPECT_TRUE(within_ms(4000, [&] {
    const std::string e = read_file(errors);
    return e.size() >= cleared.size() && e.compare(e.size() - cleared.size(), cleared.size(), cleared) == 0;
  }));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  const std::string e = read_file(errors);
  EXPECT_EQ(e.find(gone), e.rfind(gone)) << "said more than once while it lasted:\n" << e;
  EXPECT_EQ(e.find("fatal"), std::string::npos) << e;
  unlink((folder / "pictures/earth.png").c_str());
  rmdir((folder / "pictures").c_str());
}

// A cloud file that breaks during a run keeps the last good clouds: the
// pictures go on (a cloud image is no reason to stop them), still cloudy,
// with one warning however many pictures are made meanwhile; a good file
// again is read at the next picture. The cloud files are put in place by
// rename, so the run never reads one half written.
TEST(OutputFile, BrokenCloudsDuringALoopKeepTheLastGoodOnes) {
  Folder folder;
  ASSERT_TRUE(orbvis::write_test_png(folder / "day.png", 32, 16, orbvis::one_colour(32, 16, 0, 0, 200)));
  const std::string clouds = folder / "clouds.png", next = folder / "next.png";
  auto put_clouds = [&](unsigned char cover) {
    ASSERT_TRUE(orbvis::write_test_png(next, 32, 16, orbvis::one_colour(32, 16, cover, cover, cover)));
    ASSERT_EQ(rename(next.c_str(), clouds.c_str()), 0);
  };
  put_clouds(255);
  const std::string file = folder / "earth.png", errors = folder / "errors";
  const pid_t pid = start_orbvis_logging({"-output", file, "-wait", "0", "-size", "40,40", "-nostars", "-noshade",
                                          "-daymap", folder / "day.png", "-cloudmap", clouds},
                                         errors);
  // The red of the centre: high under the white clouds, 0 over the blue day image.
  auto centre_red = [&] {
    const Picture p = read_png(read_file(file));
    return p.w == 40 ? int(p.at(20, 20)[0]) : -1;
  };
  auto inode = [&] {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  EXPECT_TRUE(within_ms(8000, [&] { return centre_red() > 200; }));
  write_file(next, "broken");
  ASSERT_EQ(rename(next.c_str(), clouds.c_str()), 0);
  const std::string broken = "warning - cannot read -cloudmap image " + clouds +
                             " (not a PNG or JPEG image), keeping the last one\n";
  EXPECT_TRUE(within_ms(8000, [&] { return read_file(errors).find(broken) != std::string::npos; }));
  // Three more pictures while it stays broken, each still cloudy.
  for (int i = 0; i < 3; i++) {
    const auto before = inode();
    EXPECT_TRUE(within_ms(8000, [&] { return inode() != before; })) << "no new picture";
    EXPECT_GT(centre_red(), 200) << "picture " << i << " lost its clouds";
  }
  put_clouds(0);
  EXPECT_TRUE(within_ms(8000, [&] { return centre_red() == 0; }));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  const std::string e = read_file(errors);
  EXPECT_NE(e.find(broken), std::string::npos) << e;
  EXPECT_EQ(e.find(broken), e.rfind(broken)) << "said more than once while it lasted:\n" << e;
  EXPECT_EQ(e.find("-cloudmap image"), e.rfind("-cloudmap image")) << "another cloud warning:\n" << e;
  EXPECT_EQ(e.find("fatal"), std::string::npos) << e;
}

TEST(OutputFile, WriteFailuresNameTheFile) {
  // A file size limit of one block: the writes fail with EFBIG (SIGXFSZ,
  // which would end the run without a word, is ignored). A picture
  // smaller than the stream's buffer fails at its last flush, a larger
  // one in the writer that fills the buffer.
  Folder folder;
  const std::string file = folder / "earth.img";
  const struct {
    const char* mode;
    const char* size;
    std::string message;
  } cases[] = {
      {"-ppm", "400,400", "unable to write the picture to " + file + " (File too large)"},
      {"-gif", "400,400", "unable to write the picture to " + file + " (File too large)"},
      {"-png", "400,400", "unable to write the picture to " + file + " (File too large)"},
      {"-png", "3000,3000", "cannot write the PNG image to " + file + " (File too large)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.size);
    const RunResult r = orbvis_test::run_program(
        "/bin/sh",
        {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", orbvis_test::orbvis_binary(), c.mode,
         "-output", file, "-size", c.size});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orbvis 1.1: fatal - " + c.message + "\n\n");
    EXPECT_TRUE(folder.entries().empty());
  }
}

// Standard output may be a terminal: the picture goes elsewhere.
TEST(OutputFile, TerminalIsNoConcern) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not installed";
  Folder folder;
  const std::string command =
      std::string(orbvis_test::orbvis_binary()) + " -png -size 4,4 -output " + folder / "earth.png";
  const RunResult r = orbvis_test::run_program("/usr/bin/script", {"-qec", command, "/dev/null"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_png(read_file(folder / "earth.png")).w, 4);
}

// A run whose standard error goes to a file: a child that -fork leaves
// behind keeps standard error open, and the test must not wait for it.
RunResult run_leaving_a_child(const std::vector<std::string>& args, const std::string& errors,
                              const RunOptions& options = {}) {
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" 2>" + errors, orbvis_test::orbvis_binary()};
  words.insert(words.end(), args.begin(), args.end());
  RunResult r = orbvis_test::run_program("/bin/sh", words, options);
  r.err = read_file(errors);
  return r;
}

// The program's children that -fork leaves behind are adopted here.
class Fork : public testing::Test {
 protected:
  void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override {
    end_adopted_children();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

TEST_F(Fork, FileModeReturnsWithThePictureInPlace) {
  Folder folder;
  const std::string file = folder / "earth.png";
  Folder logs;
  const RunResult r = run_leaving_a_child({"-output", file, "-wait", "1", "-timewarp", "7200",
                                           "-size", "200,200", "-nostars", "-fork"},
                                          logs / "errors");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string first = read_file(file);
  EXPECT_EQ(read_png(first).w, 200);
  ASSERT_EQ(adopted_orbvis_children().size(), 1u);
  // The next picture within a second or so; a busy machine only takes longer.
  bool redrawn = false;
  for (int i = 0; i < 400 && !redrawn; ++i, sleep_ms(50)) redrawn = !(read_file(file) == first);
  EXPECT_TRUE(redrawn);
  end_adopted_children();
  EXPECT_EQ(folder.entries(), std::set<std::string>{"earth.png"});
}

TEST_F(Fork, RootKeepsBeingRedrawn) {
  XvfbServer server("320x240x24");
  RunOptions on;
  on.extra_env = {server.env()};
  const auto start = std::chrono::steady_clock::now();
  Folder logs;
  const RunResult r = run_leaving_a_child(
      {"-fork", "-wait", "1", "-timewarp", "100000", "-nostars", "-nomarkers", "-noshade", "-nice",
       "10"},
      logs / "errors", on);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const std::vector<pid_t> children = adopted_orbvis_children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(niceness_of(children[0]), ten_nicer());
  const Picture first = root_picture(server.display());
  // The next picture within a second or so; a busy machine only takes longer.
  bool redrawn = false;
  for (int i = 0; i < 400 && !redrawn; ++i, sleep_ms(50))
    redrawn = !(root_picture(server.display()).pixels == first.pixels);
  EXPECT_TRUE(redrawn);
}

}  // namespace

// The screen modes are a module beside the program (orbvis-screens.so):
// the file modes start without it and without the X, GLib and Wayland
// libraries that it needs; a screen run without it ends with a message
// that names it.
TEST(ScreenModule, FileModesStartWithoutIt) {
  Folder folder;
  const std::string alone = folder / "orbvis";
  if (link(orbvis_test::orbvis_binary(), alone.c_str()) != 0) {
    std::ifstream from(orbvis_test::orbvis_binary(), std::ios::binary);
    std::ofstream(alone, std::ios::binary) << from.rdbuf();
    ASSERT_EQ(chmod(alone.c_str(), 0755), 0);
  }
  const RunResult picture = orbvis_test::run_program(alone, {"-ppm", "-size", "8,4"});
  EXPECT_EQ(picture.status, 0) << picture.err;
  EXPECT_EQ(read_ppm(picture.out, 8, 4).w, 8);
  RunOptions trace;
  trace.extra_env = {"LD_TRACE_LOADED_OBJECTS=1"};
  const RunResult libraries = orbvis_test::run_program(alone, {}, trace);
  for (const char* library : {"libX11", "libXt", "libgio", "libglib", "libwayland"})
    EXPECT_EQ(libraries.out.find(library), std::string::npos) << library << " in\n" << libraries.out;
  RunOptions no_screen;
  no_screen.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  const RunResult screen = orbvis_test::run_program(alone, {}, no_screen);
  EXPECT_EQ(screen.status, 1);
  EXPECT_NE(screen.err.find("fatal - the screen modes' module orbvis-screens.so is neither beside the program nor in " +
                            folder.path() + "/"),
            std::string::npos)
      << screen.err;
}

// FreeType, fontconfig and libjpeg are opened when a run first needs them:
// with the loader refusing them (as if they were not installed), a picture
// without text or JPEG images is drawn as ever, and one that needs them
// ends as an unreadable image or a missing font does, naming the library.
TEST(OptionalLibraries, OpenedOnlyWhenARunNeedsThem) {
  Folder folder;
  const std::string day = folder / "day.png", night = folder / "night.jpg";
  ASSERT_TRUE(orbvis::write_test_png(day, 64, 32, orbvis::one_colour(64, 32, 20, 90, 200)));
  ASSERT_TRUE(orbvis::write_test_jpeg(night, 64, 32, orbvis::one_colour(64, 32, 200, 180, 40)));
  RunOptions refused;
  refused.extra_env = {std::string("LD_AUDIT=") + ORBVIS_REFUSE_LIBRARIES};
  const std::vector<std::string> at = {"-time", "1700000000", "-seed", "7", "-size", "40,30"};
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-ppm"}, {"-png", "-proj", "merc"}, {"-gif", "-stars", "-grid"}, {"-ppm", "-daymap", day}}) {
    const RunResult without = orbvis_test::run_program(orbvis_test::orbvis_binary(), join(args, at), refused);
    const RunResult with = run_orbvis(join(args, at));
    EXPECT_EQ(without.status, 0) << args[0] << without.err;
    EXPECT_TRUE(without.out == with.out && !with.out.empty()) << args[0];
    EXPECT_EQ(without.err, with.err) << args[0];
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-ppm", "-label"}, "fatal - no font for the markers and the label: cannot load fontconfig (libfontconfig.so"},
      {{"-png", "-markers"}, "fatal - no font for the markers and the label: cannot load fontconfig (libfontconfig.so"},
      {{"-ppm", "-daymap", day, "-nightmap", night},
       "fatal - cannot read -nightmap image " + night + " (cannot load libjpeg (libjpeg.so"},
  };
  for (const Case& c : cases) {
    const RunResult r = orbvis_test::run_program(orbvis_test::orbvis_binary(), join(c.args, at), refused);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.signal, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << c.message;
  }
}
