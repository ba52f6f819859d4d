// The resources read without an X server: where the file is, the order
// of the fallback lines, the file and the command line, and the settings
// of one output by its name.
// GoogleTest before the X headers: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "x11/resource_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "x11/resources.h"
#include "support/scratch_folder.h"

namespace orbvis {
namespace {

// The environment variable `name` set to `value` (null: unset) while it
// lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(ResourceFile, PathFollowsTheXdgRule) {
  const struct {
    const char* config_home;
    const char* home;
    const char* path;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/orbvis/resources"},
      {nullptr, "/home/u", "/home/u/.config/orbvis/resources"},
      {"", "/home/u", "/home/u/.config/orbvis/resources"},
      {"relative/cfg", "/home/u", "/home/u/.config/orbvis/resources"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {"/cfg", nullptr, "/cfg/orbvis/resources"},
  };
  for (const auto& c : cases) {
    ScopedEnv a("XDG_CONFIG_HOME", c.config_home), b("HOME", c.home);
    EXPECT_EQ(resource_file_path(), c.path) << (c.config_home ? c.config_home : "(unset)");
  }
}

class WithoutDisplay : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<orbvis_test::ScratchFolder>("resources");
    dir_ = folder_->path();
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir_.c_str());
    settings = default_settings();
  }
  void TearDown() override { folder_.reset(); }
  void write_file(const std::string& text) {
    mkdir((dir_ + "/orbvis").c_str(), 0755);
    std::ofstream(dir_ + "/orbvis/resources") << text;
  }
  void load(std::vector<std::string> words) {
    words.insert(words.begin(), "/usr/bin/orbvis");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    resources = load_settings_without_display(settings, static_cast<int>(words.size()), argv.data());
  }
  Settings settings;           // the run's, as the resources give them
  OfflineResources resources;  // what they give besides
  std::unique_ptr<orbvis_test::ScratchFolder> folder_;
  std::string dir_;
  std::unique_ptr<ScopedEnv> config_;
};

// The command line (its -xrm lines and its options) over the file, the
// file over the fallback lines; an output named in the file gets its own
// values and the others the plain ones.
TEST_F(WithoutDisplay, CommandLineOverFileOverFallbacksAndOutputsByName) {
  write_file(
      "orbvis.proj: merc\n"
      "*grid: on\n"
      "*night: 20\n"
      "orbvis.labelpos: +7+9\n"
      "orbvis.font: DejaVu Sans:size=9\n"
      "orbvis.HEADLESS-2.mag: 2.5\n"
      "orbvis.HEADLESS-2.label: on\n"
      "orbvis.HEADLESS-2.wait: 5\n"
      "orbvis.HEADLESS-2.timewarp: 60\n");
  load({"-xrm", "*night: 30", "-nogrid", "-day", "90"});
  EXPECT_EQ(settings.proj, ProjectionMercator);
  EXPECT_FALSE(settings.grid);
  EXPECT_EQ(settings.night, 30);
  EXPECT_EQ(settings.day, 90);
  EXPECT_EQ(settings.term, 1);  // the fallback line
  EXPECT_TRUE(settings.markers);
  EXPECT_EQ(settings.progname, "orbvis");
  // The label and the font as the files' text takes them.
  EXPECT_EQ(settings.label_position.x, 7);
  EXPECT_EQ(settings.label_position.y, 9);
  EXPECT_TRUE(settings.label_position.from_left && settings.label_position.from_top);
  EXPECT_EQ(settings.font_pattern, "DejaVu Sans:size=9");

  const Settings two = output_settings(resources, settings, "HEADLESS-2");
  EXPECT_EQ(two.mag, 2.5);
  EXPECT_TRUE(two.label);
  EXPECT_EQ(two.proj, ProjectionMercator);
  EXPECT_EQ(two.night, 30);
  // What holds for the run stays the run's on every output.
  EXPECT_EQ(two.run.wait, 300);
  EXPECT_EQ(two.timewarp, 1.0);
  const Settings one = output_settings(resources, settings, "HEADLESS-1");
  EXPECT_EQ(one.mag, 1.0);
  EXPECT_FALSE(one.label);
}

TEST_F(WithoutDisplay, NoFileGivesTheBuiltInValuesAndTheXFontStandsForTheDefault) {
  load({});
  EXPECT_EQ(settings.proj, ProjectionOrthographic);
  EXPECT_EQ(settings.run.wait, 300);
  EXPECT_EQ(settings.font_pattern, "");
  EXPECT_EQ(settings.label_position.x, -5);
  EXPECT_FALSE(settings.label_position.from_left);
}

// A resource file that is a FIFO no program writes to (or a device) is
// left out instead of waited on: the run starts with the built-in values.
TEST_F(WithoutDisplay, AFileThatIsNoRegularFileIsLeftOut) {
  mkdir((dir_ + "/orbvis").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir_ + "/orbvis/resources").c_str(), 0600), 0);
  load({"-proj", "merc"});
  EXPECT_EQ(settings.proj, ProjectionMercator);
  EXPECT_EQ(settings.run.wait, 300);
}

TEST_F(WithoutDisplay, BadValuesAndWordsEndTheRunAsOnADisplay) {
  write_file("orbvis.mag: -1\n");
  testing::internal::CaptureStderr();
  try {
    load({});
    ADD_FAILURE() << "a bad value in the file was taken";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("viewing magnification must be positive"),
            std::string::npos);
  write_file("");
  testing::internal::CaptureStderr();
  try {
    load({"-nosuchoption"});
    ADD_FAILURE() << "an unknown word was taken";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown option -nosuchoption"), std::string::npos);
}

}  // namespace
}  // namespace orbvis
