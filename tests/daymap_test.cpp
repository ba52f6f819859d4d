// -daymap and -nightmap from the command line: the pictures they make are
// checked by the renderer's tests; here, the refusals and messages a user
// sees.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/message_text.h"
#include "support/run_program.h"
#include "support/test_images.h"
#include "support/scratch_folder.h"

namespace {

using orbvis_test::fatal;
using orbvis_test::run_orbvis;
using orbvis_test::run_program;
using orbvis_test::warning;

std::string scratch(const std::string& name) {
  static const orbvis_test::ScratchFolder dir("daymap");
  return dir / name;
}

TEST(Daymap, RefusalsAndMessages) {
  std::ofstream(scratch("text.jpg")) << "not a picture";
  ASSERT_TRUE(orbvis::write_test_png(scratch("day.png"), 4, 2, orbvis::one_colour(4, 2, 10, 20, 30)));
  const std::string missing = scratch("missing-07.png");
  // Refused at once, without waiting for a writer or reading a device.
  mkdir(scratch("folder.png").c_str(), 0700);
  mkfifo(scratch("fifo.jpg").c_str(), 0600);
  const struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"-gif", "-daymap", missing}, fatal("-daymap not supported with GIF output"), 1},
      {{"-daymap", missing, "-gif"}, fatal("-daymap not supported with GIF output"), 1},
      {{"-ppm", "-daymap", missing},
       fatal("cannot read -daymap image " + missing + " (No such file or directory)"), 1},
      {{"-png", "-size", "8,8", "-daymap", scratch("text.jpg")},
       fatal("cannot read -daymap image " + scratch("text.jpg") + " (not a PNG or JPEG image)"), 1},
      {{"-ppm", "-daymap", scratch("missing-%m.png"), "-time", "1752580800"},
       fatal("cannot read -daymap image " + missing + " (No such file or directory)"), 1},
      {{"-png", "-daymap", scratch("folder.png")},
       fatal("cannot read -daymap image " + scratch("folder.png") + " (is a directory)"), 1},
      {{"-png", "-daymap", scratch("fifo.jpg")},
       fatal("cannot read -daymap image " + scratch("fifo.jpg") + " (is not a regular file)"), 1},
      {{"-ppm", "-daymap", "/dev/zero"}, fatal("cannot read -daymap image /dev/zero (is not a regular file)"), 1},
      {{"-test", "-nightmap", missing}, warning("-nightmap without -daymap is ignored"), 0},
      // The two images are read at once; the message is the day image's
      // when both fail, the night image's when only it does.
      {{"-ppm", "-daymap", missing, "-nightmap", scratch("text.jpg")},
       fatal("cannot read -daymap image " + missing + " (No such file or directory)"), 1},
      {{"-ppm", "-size", "8,8", "-daymap", scratch("day.png"), "-nightmap", scratch("text.jpg")},
       fatal("cannot read -nightmap image " + scratch("text.jpg") + " (not a PNG or JPEG image)"), 1},
  };
  for (const auto& c : cases) {
    const auto r = run_orbvis(c.args);
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[0] << " " << c.args[1];
  }
}

// A day image damaged anywhere ends the run with the file's name and
// libjpeg's or libpng's reason, never with a picture drawn from what
// was read before the damage: a JPEG cut at twenty points through its
// headers and its data, one whose data is overwritten, and PNGs whose
// chunk checksums are wrong.
TEST(Daymap, DamagedImagesEndTheRunWithTheReason) {
  std::vector<unsigned char> rgb(256 * 128 * 3);
  for (std::size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
  ASSERT_TRUE(orbvis::write_test_jpeg(scratch("whole.jpg"), 256, 128, rgb, 90));
  ASSERT_TRUE(orbvis::write_test_png(scratch("whole.png"), 256, 128, rgb));
  const std::string jpeg = orbvis::file_bytes(scratch("whole.jpg")), png = orbvis::file_bytes(scratch("whole.png"));
  ASSERT_GT(jpeg.size(), 4000u);
  struct Damaged {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  std::vector<Damaged> cases;
  for (int i = 1; i <= 20; i++) {
    const std::size_t cut = i < 4 ? std::size_t(i) * 40 : jpeg.size() * i / 21;
    cases.push_back({"cut-" + std::to_string(cut) + ".jpg", jpeg.substr(0, cut), "Premature end of JPEG file"});
  }
  std::string overwritten = jpeg;
  for (std::size_t k = jpeg.size() / 4; k < jpeg.size() / 4 + 200; k += 7) overwritten[k] = k % 2 ? '\xff' : '\xd9';
  cases.push_back({"overwritten.jpg", overwritten, "Corrupt JPEG data: premature end of data segment"});
  // The checksum of a chunk is the four bytes after its data.
  auto bad_checksum = [&](const char* chunk) {
    std::string bytes = png;
    const auto [at, length] = orbvis::png_chunk(bytes, chunk);
    bytes[at + 8 + length] ^= 0x5a;
    return bytes;
  };
  cases.push_back({"header-checksum.png", bad_checksum("IHDR"), "IHDR: CRC error"});
  cases.push_back({"data-checksum.png", bad_checksum("IDAT"), "IDAT: CRC error"});
  for (const Damaged& c : cases) {
    ASSERT_TRUE(orbvis::write_file_bytes(scratch(c.name), c.bytes));
    const auto r = run_orbvis({"-ppm", "-size", "64,64", "-daymap", scratch(c.name)});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, fatal("cannot read -daymap image " + scratch(c.name) + " (" + c.reason + ")")) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Images are read from regular files only; a marker file may still come
// from a pipe (-markerfile <(command)), within its own limits.
TEST(Daymap, MarkerFileFromAPipe) {
  orbvis_test::RunOptions piped;
  piped.input = "51.5 -0.17 \"London\"\n";
  const auto r = run_orbvis({"-showmarkers", "-markerfile", "/dev/stdin"}, piped);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  51.50    -0.17 \"London\"\n"), std::string::npos) << r.out;
}

// scripts/get-blue-marble.sh against stand-ins for apt-get and dpkg-deb
// that unpack packages with the given map files (or none): the Blue Marble
// months and the city lights land in $XDG_DATA_HOME/orbvis, the resource
// lines name them, a package without the months is an error and one
// without the lights leaves the day images.
TEST(Daymap, BlueMarbleScriptFillsTheDataFolder) {
  const struct {
    const char* what;
    std::vector<std::string> maps;
    bool lights;
    int status;
    std::vector<std::string> copied;
  } cases[] = {
      {"the months and the lights",
       {"nasa-bmng-01_2048.jpg", "nasa-bmng-07_2048.jpg", "nasa-bmng-07_1024.jpg", "earth_800.png"},
       true,
       0,
       {"nasa-bmng-01_2048.jpg", "nasa-bmng-07_2048.jpg", "citylights.jpg"}},
      {"the months without lights", {"nasa-bmng-03_2048.jpg"}, false, 0, {"nasa-bmng-03_2048.jpg"}},
      {"no months", {"earth_800.png"}, true, 1, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = scratch("script-" + std::to_string(n++));
    const std::string bin = dir + "/bin", data = dir + "/data";
    mkdir(dir.c_str(), 0700);
    mkdir(bin.c_str(), 0700);
    std::string unpack =
        "#!/bin/sh\n[ \"$1\" = -x ] || exit 2\n"
        "case \"$2\" in marble*) l=\"$3/usr/share/marble/data/maps/earth/citylights\"\n"
        "  mkdir -p \"$l\"\n" +
        std::string(c.lights ? "  echo lights > \"$l/citylights.jpg\"\n" : "") +
        "  exit 0;;\nesac\n"
        "m=\"$3/usr/share/pixmaps/gpredict/maps\"\nmkdir -p \"$m\"\n";
    for (const std::string& m : c.maps) unpack += "echo image > \"$m/" + m + "\"\n";
    std::ofstream(bin + "/dpkg-deb") << unpack;
    std::ofstream(bin + "/apt-get") << "#!/bin/sh\n[ \"$1\" = download ] || exit 2\n"
                                       "case \"$2\" in gpredict|marble-qt-data) echo deb > \"$2\"_2.3_all.deb;;\n"
                                       "*) exit 2;; esac\n";
    chmod((bin + "/dpkg-deb").c_str(), 0700);
    chmod((bin + "/apt-get").c_str(), 0700);
    orbvis_test::RunOptions o;
    o.extra_env = {"PATH=" + bin + ":/usr/bin:/bin", "XDG_DATA_HOME=" + data, "XDG_CONFIG_HOME=" + dir + "/config"};
    const std::string script = std::string(ORBVIS_SOURCE_DIR) + "/scripts/get-blue-marble.sh";
    const auto r = run_program("/bin/bash", {script}, o);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    std::string listed;
    for (const std::string& f : c.copied) {
      listed += data + "/orbvis/" + f + "\n";
      struct stat st;
      EXPECT_EQ(stat((data + "/orbvis/" + f).c_str(), &st), 0) << c.what << ": " << f;
    }
    EXPECT_EQ(r.out, listed) << c.what;
    if (c.status == 0) {
      EXPECT_NE(r.err.find("Lines for " + dir + "/config/orbvis/resources:\norbvis*daymap:    " + data +
                           "/orbvis/nasa-bmng-%m_2048.jpg\n"),
                std::string::npos)
          << c.what << ": " << r.err;
      EXPECT_EQ(r.err.find("orbvis*nightmap:  " + data + "/orbvis/citylights.jpg\n") != std::string::npos,
                c.lights)
          << c.what << ": " << r.err;
    }
    struct stat st;
    EXPECT_NE(stat((data + "/orbvis/nasa-bmng-07_1024.jpg").c_str(), &st), 0) << c.what;
  }
}

}  // namespace
