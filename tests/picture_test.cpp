// Whole pictures from the built program: the PPM and PNG modes, the Sun's
// light on the globe, and what happens when the picture cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/test_images.h"

namespace {

using orbvis_test::Picture;
using orbvis_test::read_png;
using orbvis_test::read_ppm;
using orbvis_test::run_orbvis;
using orbvis_test::run_program;

std::vector<std::string> globe_args(const char* mode, const char* sunpos) {
  return {mode, "-sunpos", sunpos, "-pos", "fixed,0,0", "-nostars", "-size", "101,101",
          "-time", "1750000000"};
}

TEST(Picture, DiscCentreFullyLitWithSunBehindViewer) {
  const auto r = run_orbvis(globe_args("-ppm", "0,0"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Picture p = read_ppm(r.out, 101, 101);
  ASSERT_EQ(p.w, 101) << "not a 101 x 101 PPM";
  const uint8_t* c = p.at(50, 50);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(std::max(c[1], c[2]), 255);
  EXPECT_EQ(std::min(c[1], c[2]), 0);
  // The corners are space.
  for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {0, 100}, {100, 100}})
    EXPECT_EQ(p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2], 0);
}

TEST(Picture, SunBehindTheEarthLeavesTheDiscAtNightShade) {
  const auto r = run_orbvis(globe_args("-ppm", "0,180"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture p = read_ppm(r.out, 101, 101);
  ASSERT_EQ(p.w, 101);
  // Only the outermost ring, where the globe's depth counts as 0 and the
  // Sun's direction is off the line of sight by rounding alone, may sit
  // on the terminator (15) instead of the night side (12).
  const double radius = 0.99 * 101 / 2, centre = 50.5;
  int night = 0;
  for (int y = 0; y < 101; y++)
    for (int x = 0; x < 101; x++) {
      const uint8_t* c = p.at(x, y);
      const int v = std::max(c[1], c[2]);
      ASSERT_EQ(c[0], 0) << x << "," << y;
      ASSERT_EQ(std::min(c[1], c[2]), 0) << x << "," << y;
      if (v == 12) {
        night++;
      } else if (v != 0) {
        const double dx = x - centre, dy = centre - y;
        EXPECT_EQ(v, 15) << x << "," << y;
        EXPECT_GE(dx * dx + dy * dy, radius * radius) << x << "," << y;
      }
    }
  EXPECT_GT(night, 7500);  // nearly all of the disc's 7850 pixels
}

TEST(Picture, PngHasThePpmPixels) {
  const std::vector<std::vector<std::string>> cases = {
      {"-size", "320,200"},
      {"-proj", "merc", "-size", "300,170", "-pos", "fixed,10,20"},
      {"-proj", "cyl", "-size", "257,129", "-noshade", "-grid"},
      {"-size", "1,1"},
  };
  for (const auto& extra : cases) {
    std::vector<std::string> args = {"-nostars", "-time", "1750000000"};
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(testing::Message() << extra[0] << " " << extra[1]);
    auto ppm_args = args, png_args = args;
    ppm_args.insert(ppm_args.begin(), "-ppm");
    png_args.insert(png_args.begin(), "-png");
    const auto ppm = run_orbvis(ppm_args);
    const auto png = run_orbvis(png_args);
    ASSERT_EQ(ppm.status, 0) << ppm.err;
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.err, "");
    const Picture a = read_png(png.out);
    ASSERT_GT(a.w, 0) << "not a PNG";
    const Picture b = read_ppm(ppm.out, a.w, a.h);
    ASSERT_EQ(b.w, a.w) << "sizes differ";
    EXPECT_TRUE(a.pixels == b.pixels) << "pixels differ";
  }
}

// Every writer leaves its last bytes to the final flush of standard
// output; a failure there still ends the run as a failure.
TEST(Picture, PictureThatCannotBeWrittenIsAFailure) {
  for (const char* mode : {"-ppm", "-png", "-gif"}) {
    SCOPED_TRACE(mode);
    const std::string command = std::string("exec \"$0\" ") + mode + " -size 8,8 > /dev/full";
    const auto r = run_program("/bin/sh", {"-c", command, orbvis_test::orbvis_binary()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "orbvis 1.1: fatal - unable to write the picture to standard output (No space left on "
              "device)\n\n");
  }
}

// Large pictures go to a pipe or a device in whole bands, past the
// stream's buffer, and to a file through it: the bytes are the same, and
// a band that cannot be written ends the run as a row would.
TEST(Picture, LargePpmBandsGoStraightOutAndFailLikeRows) {
  orbvis_test::ScratchFolder folder("ppm-bands");
  const std::string file = folder / "earth.ppm";
  for (const char* proj : {"orthographic", "merc"}) {
    SCOPED_TRACE(proj);
    const std::vector<std::string> args = {"-ppm", "-size", "1600,1200", "-proj", proj, "-nostars", "-time", "1750000000"};
    const auto piped = run_orbvis(args);
    ASSERT_EQ(piped.status, 0) << piped.err;
    const std::string command = "exec \"$0\" \"$@\" > \"" + file + "\"";
    std::vector<std::string> shell_args = {"-c", command, orbvis_test::orbvis_binary()};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    ASSERT_EQ(run_program("/bin/sh", shell_args).status, 0);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string written;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) written.append(chunk, n);
    std::fclose(f);
    EXPECT_EQ(written.size(), 1600u * 1200 * 3 + 17);
    EXPECT_TRUE(written == piped.out) << "the piped picture differs from the file";
  }
  const auto r = run_program("/bin/sh", {"-c", "exec \"$0\" -ppm -size 1600,1200 > /dev/full", orbvis_test::orbvis_binary()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbvis 1.1: fatal - unable to write the picture to standard output (No space left on device)\n\n");
}

// A picture whose dots do not fit into the memory left ends with a
// message, not an abort: 16 million stars need some 200 MB, the address
// space is limited to 100 MB. (The sanitizers reserve terabytes of
// address space, so the limit cannot be set under them.)
TEST(Picture, RunningOutOfMemoryIsAFatalMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer";
#endif
  const auto r = run_program(
      "/bin/sh", {"-c", "ulimit -v 100000 && exec \"$0\" -ppm -size 4000,4000 -starfreq 1 > /dev/null",
                  orbvis_test::orbvis_binary()});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbvis 1.1: fatal - out of memory\n\n");
}

// Day and night images read at once, each on a thread of its own, in an
// address space that holds both, one, or only part of an image and its
// reduced levels: whatever the limit, the run draws or ends with a
// message, never with an abort from a worker that ran out of memory.
TEST(Picture, ImagesTooLargeForTheMemoryEndWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer";
#endif
  const std::string day = orbvis::test_image_dir() + "/memory-day.png", night = orbvis::test_image_dir() + "/memory-night.png";
  ASSERT_TRUE(orbvis::write_test_png(day, 4000, 2000, orbvis::one_colour(4000, 2000, 20, 60, 120)));
  ASSERT_TRUE(orbvis::write_test_png(night, 4000, 2000, orbvis::one_colour(4000, 2000, 5, 5, 40)));
  const std::string no_room = " (not enough memory for a 4000 x 2000 image)\n\n";
  for (int megabytes = 60; megabytes <= 200; megabytes += 10) {
    SCOPED_TRACE(megabytes);
    const auto r = run_program("/bin/sh",
                               {"-c", "ulimit -v " + std::to_string(megabytes * 1024) +
                                          " && exec \"$0\" -ppm -size 64,64 -daymap \"$1\" -nightmap \"$2\" > /dev/null",
                                orbvis_test::orbvis_binary(), day, night});
    EXPECT_EQ(r.signal, 0) << r.err;
    if (r.status == 0) continue;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err == "orbvis 1.1: fatal - cannot read -daymap image " + day + no_room ||
                r.err == "orbvis 1.1: fatal - cannot read -nightmap image " + night + no_room ||
                r.err == "orbvis 1.1: fatal - out of memory\n\n")
        << r.err;
  }
}

// A picture is never poured onto a terminal: the run ends with a message
// instead (the terminal here is the one `script` gives its command).
TEST(Picture, TerminalIsRefused) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not installed";
  for (const char* mode : {"-ppm", "-png", "-gif"}) {
    SCOPED_TRACE(mode);
    const std::string command = std::string(orbvis_test::orbvis_binary()) + " " + mode + " -size 4,4";
    const auto r = run_program("/usr/bin/script", {"-qec", command, "/dev/null"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "orbvis 1.1: fatal - standard output is a terminal: redirect the picture to a file "
              "or a pipe\r\n\r\n");
  }
}

// Every size is drawn whole with a few rows of memory, or refused at once
// with the bound before anything is written; the widest one also under an
// address-space limit, where allocating its rows would fail.
TEST(Picture, SizesAreDrawnOrRefusedAtOnce) {
  const std::string ppm_bound = "picture size must be at most 1000000 by 1000000 with PPM output";
  const std::string png_bound = "picture size must be at most 1000000 by 1000000 with PNG output";
  const std::string gif_bound = "picture size must be at most 65535 by 65535 with GIF output";
  struct Case {
    std::string words;
    std::string message;  // empty: a whole picture of `bytes` bytes
    std::size_t bytes;
  } cases[] = {
      {"-ppm -size 2147483647,1", ppm_bound, 0},
      {"-ppm -size 1,2147483647", ppm_bound, 0},
      {"-ppm -size 1000001,1", ppm_bound, 0},
      {"-png -size 2147483647,1", png_bound, 0},
      {"-png -size 1,1000001", png_bound, 0},
      {"-gif -size 2147483647,1", gif_bound, 0},
      {"-ppm -size 1000000,1", "", 17 + 3000000},
      {"-ppm -size 1,1000000 -mag 1e6", "", 17 + 3000000},
  };
  std::vector<std::string> limits = {""};
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve more address space than this for themselves.
  limits.push_back("ulimit -v 4194304; ");
#endif
  for (const std::string& limit : limits) {
    for (const Case& c : cases) {
      SCOPED_TRACE(limit + c.words);
      const auto r = run_program(
          "/bin/sh", {"-c", limit + "exec \"$0\" -nostars " + c.words, orbvis_test::orbvis_binary()});
      if (c.message.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), c.bytes);
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "orbvis 1.1: fatal - " + c.message + "\n\n");
      }
    }
  }
}

// A picture large enough that rows are written while it is drawn, and the
// marker dump: every writer ends a lost write with the system's reason and
// status 1, and a closed pipe with SIGPIPE at its default ends the run by
// that signal (status 141 in the shell), as for any filter.
TEST(Picture, WriteFailuresEndWithTheReason) {
  const std::string lost = "orbvis 1.1: fatal - unable to write the picture to standard output (";
  struct Writer {
    const char* words;
    std::string message;  // up to the reason
  };
  const Writer writers[] = {
      {"-ppm -nostars -size 2000,2000", lost},
      {"-gif -nostars -size 2000,2000", lost},
      {"-png -nostars -size 2000,2000", "orbvis 1.1: fatal - cannot write the PNG image ("},
      {"-showmarkers -markerfile \"$1\"",
       "orbvis 1.1: fatal - unable to write the marker list to standard output ("},
  };
  struct Where {
    const char* what;
    const char* before;    // shell text before the run
    const char* redirect;  // after the run's words, inside the subshell
    const char* after;     // after the subshell
    const char* reason;    // null: killed by SIGPIPE, no message
  };
  const Where wheres[] = {
      {"full device", "", "> /dev/full", "", "No space left on device"},
      {"closed output", "", ">&-", "", "Bad file descriptor"},
      {"pipe closed early, SIGPIPE ignored", "trap '' PIPE; ", "", "| head -c 10 > /dev/null",
       "Broken pipe"},
      {"pipe closed early, SIGPIPE at its default", "", "", "| head -c 10 > /dev/null", nullptr},
  };
  // A dump larger than a pipe holds, so that it meets the closed pipe.
  // Named after the process: the plain and the sanitizer suites may run at once.
  const std::string markers =
      testing::TempDir() + "orbvis_many_markers_" + std::to_string(getpid());
  if (std::FILE* f = std::fopen(markers.c_str(), "w")) {
    for (int i = 0; i < 20000; i++) std::fprintf(f, "%d %d \"marker %d\"\n", i % 90, i % 180, i);
    std::fclose(f);
  }
  for (const Writer& writer : writers) {
    for (const Where& w : wheres) {
      SCOPED_TRACE(testing::Message() << writer.words << ", " << w.what);
      const std::string command = std::string(w.before) + "(\"$0\" " + writer.words + " " +
                                  w.redirect + "; echo \"status $?\" >&2) " + w.after;
      const auto r =
          run_program("/bin/sh", {"-c", command, orbvis_test::orbvis_binary(), markers});
      const std::string expected =
          w.reason ? writer.message + w.reason + ")\n\nstatus 1\n" : "status 141\n";
      EXPECT_EQ(r.err, expected);
    }
  }
  std::remove(markers.c_str());
}

// A textured picture's rows are built by worker threads while the sink
// writes them: a write that fails ends the run only once the workers have
// stopped, so every run ends with the message and status 1, never a
// crash (the sanitizer suite runs this too). Standard output on a full
// device, and -output past a file size limit.
TEST(Picture, FailedWritesOfTexturedPicturesEndCleanly) {
  const std::string dir = testing::TempDir() + "orbvis_failing_writes_" + std::to_string(getpid());
  const std::string image = dir + "-day.png", file = dir + "-earth";
  std::vector<unsigned char> rgb(256 * 128 * 3);
  for (std::size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<unsigned char>(i * 13 % 256);
  ASSERT_TRUE(orbvis::write_test_png(image, 256, 128, rgb));
  const int runs = 12;
  const struct {
    const char* what;
    const char* words;
    std::string message;
  } cases[] = {
      {"PPM to a full device", "-ppm > /dev/full", "unable to write the picture to standard output (No space left on device)"},
      {"PNG to a full device", "-png > /dev/full", "cannot write the PNG image (No space left on device)"},
      {"PPM past the size limit", "-output \"$2.ppm\"", "unable to write the picture to " + file + ".ppm (File too large)"},
      {"PNG past the size limit", "-output \"$2.png\"", "cannot write the PNG image to " + file + ".png (File too large)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string command = "ulimit -f 64; for i in $(seq " + std::to_string(runs) +
                                "); do \"$0\" -size 1500,1500 -daymap \"$1\" -nightmap \"$1\" " + c.words +
                                "; echo \"status $?\" >&2; done";
    const auto r = run_program("/bin/sh", {"-c", command, orbvis_test::orbvis_binary(), image, file});
    std::string expected;
    for (int i = 0; i < runs; i++) expected += "orbvis 1.1: fatal - " + c.message + "\n\nstatus 1\n";
    EXPECT_EQ(r.err, expected);
  }
  std::remove(image.c_str());
}

// The orbit's angle comes from the time modulo the period: the shortest and
// the longest accepted periods both give a globe with land on it.
TEST(Picture, OrbitOfExtremePeriodsShowsTheGlobe) {
  for (const char* pos : {"orbit,1e-303,0", "orbit,1e300,45"}) {
    for (const char* shade : {"-shade", "-noshade"}) {
      SCOPED_TRACE(testing::Message() << pos << " " << shade);
      const auto r = run_orbvis({"-ppm", "-pos", pos, shade, "-nostars", "-size", "64,64",
                                 "-time", "1750000000"});
      ASSERT_EQ(r.status, 0) << r.err;
      const Picture p = read_ppm(r.out, 64, 64);
      ASSERT_EQ(p.w, 64);
      int land = 0, water = 0;
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
          const uint8_t* c = p.at(x, y);
          if (c[1] > 0 && c[2] == 0) land++;
          if (c[2] > 0 && c[1] == 0) water++;
        }
      EXPECT_GT(land, 0);
      EXPECT_GT(water, 0);
    }
  }
}

}  // namespace
