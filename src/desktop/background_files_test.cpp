// The pair of picture files, the folder they live in, and the names a
// monitor gives them.
#include "desktop/background_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/in_process.h"
#include "support/scratch_folder.h"

namespace orbvis {
namespace {

void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(BackgroundPair, TheFirstPictureTakesTheNameNotOnShow) {
  const struct {
    const char* name;
    bool a, b;           // files left by an earlier run
    bool b_newer;        // when both are there
    const char* first;   // the name written first
    const char* shown;   // the file taken to be on show before it
  } cases[] = {
      {"none", false, false, false, "gnome-a.png", ""},
      {"a only", true, false, false, "gnome-b.png", "gnome-a.png"},
      {"b only", false, true, false, "gnome-a.png", "gnome-b.png"},
      {"both, b newer", true, true, true, "gnome-a.png", "gnome-b.png"},
      {"both, a newer", true, true, false, "gnome-b.png", "gnome-a.png"},
  };
  for (const auto& c : cases) {
    const orbvis_test::ScratchFolder t("backgrounds");
    const std::string a = t.path() + "/gnome-a.png", b = t.path() + "/gnome-b.png";
    if (c.a) touch(a);
    if (c.b) touch(b);
    if (c.a && c.b) {
      const timespec older[2] = {{1000, 0}, {1000, 0}}, newer[2] = {{2000, 0}, {2000, 0}};
      utimensat(AT_FDCWD, a.c_str(), c.b_newer ? older : newer, 0);
      utimensat(AT_FDCWD, b.c_str(), c.b_newer ? newer : older, 0);
    }
    BackgroundPair pair = background_pair(t.path(), "gnome");
    EXPECT_EQ(pair.next_path(), t.path() + "/" + c.first) << c.name;
    EXPECT_EQ(pair.shown, c.shown[0] ? t.path() + "/" + c.shown : "") << c.name;
    // Shown, the new file replaces the old one, and the other name is next.
    const std::string path = pair.next_path();
    LeftoverSweep sweep;
    write_file_atomically(path, [](std::FILE* f) { std::fputs("picture", f); }, sweep);
    picture_now_shown(pair, path);
    EXPECT_EQ(pair.shown, path);
    EXPECT_NE(pair.next_path(), path);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.path())) {
      ++files;
      EXPECT_EQ(e.path().string(), path) << c.name;
    }
    EXPECT_EQ(files, 1u) << c.name;
  }
}

using BackgroundFolder = orbvis_test::ExitCatchingTest;

TEST_F(BackgroundFolder, FollowsXdgCacheHomeAndMakesItsFolders) {
  const orbvis_test::ScratchFolder t("backgrounds");
  const char* cache_before = std::getenv("XDG_CACHE_HOME");
  const std::string saved_cache = cache_before ? cache_before : "";
  const char* home_before = std::getenv("HOME");
  const std::string saved_home = home_before ? home_before : "";
  setenv("XDG_CACHE_HOME", (t.path() + "/deep/cache/").c_str(), 1);
  EXPECT_EQ(background_folder(), t.path() + "/deep/cache/orbvis");
  EXPECT_TRUE(std::filesystem::is_directory(t.path() + "/deep/cache/orbvis"));
  // A relative XDG_CACHE_HOME is no base folder: ~/.cache is.
  setenv("XDG_CACHE_HOME", "relative", 1);
  setenv("HOME", t.path().c_str(), 1);
  EXPECT_EQ(background_folder(), t.path() + "/.cache/orbvis");
  // A file where the folder should be is refused with its name.
  touch(t.path() + "/file");
  setenv("XDG_CACHE_HOME", (t.path() + "/file").c_str(), 1);
  auto r = orbvis_test::capture_exit([] { background_folder(); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(t.path() + "/file"), std::string::npos) << r.err;
  // A picture folder others may write to is refused, whoever made it.
  for (const mode_t mode : {0777, 0770, 0702}) {
    const std::string shared = t.path() + "/shared" + std::to_string(mode);
    std::filesystem::create_directories(shared + "/orbvis");
    chmod((shared + "/orbvis").c_str(), mode);
    setenv("XDG_CACHE_HOME", shared.c_str(), 1);
    r = orbvis_test::capture_exit([] { background_folder(); });
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_NE(r.err.find("cannot use " + shared + "/orbvis for the background pictures: it must belong to this "
                         "user and be writable by no one else"),
              std::string::npos)
        << r.err;
  }
  if (cache_before) setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
  if (home_before) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

TEST(BackgroundFiles, MonitorNamesBecomePlainFileNames) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {{"HDMI-1", "HDMI-1"}, {"DP-1.2", "DP-1.2"}, {"../x", ".._x"}, {"..", "__"}, {"a b/c", "a_b_c"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(file_name_part(c.name), c.part) << c.name;
}

}  // namespace
}  // namespace orbvis
