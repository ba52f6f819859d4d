// The manual page against the program: every option word of the usage
// text and of the option table is documented, the animation example runs,
// and the page renders without warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/options.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

using orbvis_test::run_orbvis;
using orbvis_test::run_program;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string manpage_path() { return std::string(orbvis_test::source_dir()) + "/docs/orbvis.1"; }

bool have_program(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

TEST(ManPage, DocumentsEveryOptionOfTheUsageText) {
  // An unknown option prints the usage text on standard error.
  auto r = run_orbvis({"-no-such-option", "-test"});
  ASSERT_EQ(r.status, 1);
  auto usage_start = r.err.find("usage: ");
  ASSERT_NE(usage_start, std::string::npos);
  std::string usage = r.err.substr(usage_start);
  usage = usage.substr(usage.find('\n'));  // past the invocation name

  std::set<std::string> words;
  std::regex option_word(R"((^|[\[| ])(-[a-z0-9]+))");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option_word);
       it != std::sregex_iterator(); ++it)
    words.insert((*it)[2]);
  ASSERT_GT(words.size(), 40u);
  // And every word of the option table but the toolkit's less common ones.
  for (const orbvis::Option& o : orbvis::all_options())
    for (const orbvis::OptionWord& w : o.words)
      if (w.word && (!o.toolkit || o.toolkit_specifier == nullptr ||
                     std::string(w.word) == "-display" || std::string(w.word) == "-name"))
        words.insert(w.word);

  const std::string page = read_file(manpage_path());
  ASSERT_FALSE(page.empty());
  for (const auto& w : words) {
    // roff writes a literal minus as "\-"; the word must not continue.
    std::regex documented("\\\\-" + std::regex_replace(w.substr(1), std::regex("-"), "\\\\-") +
                          "([^a-z0-9]|$)");
    EXPECT_TRUE(std::regex_search(page, documented)) << w << " is missing from docs/orbvis.1";
  }
}

// The animation example, as the page prints it, run for three frames in
// bash and in dash: every frame is a picture of its own moment.
TEST(ManPage, AnimationExampleRunsInBashAndDash) {
  const std::string page = read_file(manpage_path());
  const std::size_t intro = page.find("The frames of an animation");
  ASSERT_NE(intro, std::string::npos);
  const std::size_t start = page.find(".nf\n", intro);
  const std::size_t end = page.find(".fi\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string script = page.substr(start + 4, end - start - 4);
  // roff's escapes for the minus and the backslash.
  script = std::regex_replace(script, std::regex(R"(\\-)"), "-");
  script = std::regex_replace(script, std::regex(R"(\\e)"), "\\");
  // The frames only (ffmpeg is not needed here), three of them.
  const std::size_t video = script.find("ffmpeg");
  ASSERT_NE(video, std::string::npos) << script;
  script.erase(video);
  const std::size_t count = script.find("-frames 96");
  ASSERT_NE(count, std::string::npos) << script;
  script.replace(count, 10, "-frames 3");

  const std::string binary = orbvis_test::orbvis_binary();
  const std::string bin_dir = binary.substr(0, binary.rfind('/'));
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    if (!have_program(shell)) continue;
    const orbvis_test::ScratchFolder folder("animation");
    const std::string& dir = folder.path();
    orbvis_test::RunOptions env;
    env.extra_env = {"PATH=" + bin_dir + ":/usr/bin:/bin"};
    auto r = run_program(shell, {"-c", "cd '" + dir + "' && " + script}, env);
    EXPECT_EQ(r.status, 0) << shell << ": " << r.err;
    EXPECT_EQ(r.err, "") << shell;
    std::string frames[3];
    for (int i = 0; i < 3; ++i) {
      const std::string path = dir + "/frame-0" + std::to_string(i) + ".png";
      frames[i] = read_file(path);
      EXPECT_EQ(frames[i].rfind("\x89PNG\r\n\x1a\n", 0), 0u) << shell << ": " << path;
      std::remove(path.c_str());
    }
    EXPECT_NE(frames[0], frames[1]) << shell;
    EXPECT_NE(frames[1], frames[2]) << shell;
    EXPECT_EQ(rmdir(dir.c_str()), 0) << shell << ": the example wrote more than three frames";
  }
}

TEST(ManPage, RendersWithoutWarnings) {
  if (!have_program("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  auto r = run_program("/usr/bin/groff", {"-ww", "-man", "-Tutf8", manpage_path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("coastlines"), std::string::npos);
}

TEST(ManPage, PassesMandocLint) {
  if (!have_program("/usr/bin/mandoc")) GTEST_SKIP() << "mandoc is not installed";
  auto r = run_program("/usr/bin/mandoc", {"-Tlint", manpage_path()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
}

}  // namespace
