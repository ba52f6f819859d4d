// The manual page against the program: every option word of the usage
// text is documented, and the page renders without warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/run_program.h"

namespace {

using orbvis_test::run_orbvis;
using orbvis_test::run_program;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string manpage_path() { return std::string(orbvis_test::source_dir()) + "/doc/orbvis.1"; }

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

  const std::string page = read_file(manpage_path());
  ASSERT_FALSE(page.empty());
  for (const auto& w : words) {
    // roff writes a literal minus as "\-"; the word must not continue.
    std::regex documented("\\\\" + std::string("-") + w.substr(1) + "([^a-z0-9]|$)");
    EXPECT_TRUE(std::regex_search(page, documented)) << w << " is missing from doc/orbvis.1";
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
