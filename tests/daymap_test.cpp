// -daymap and -nightmap from the command line: the pictures they make are
// checked by the renderer's tests; here, the refusals and messages a user
// sees.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/message_text.h"
#include "support/run_program.h"

namespace {

using orbvis_test::fatal;
using orbvis_test::run_orbvis;
using orbvis_test::warning;

std::string scratch(const std::string& name) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/orbvis-daymap-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir + "/" + name;
}

TEST(Daymap, RefusalsAndMessages) {
  std::ofstream(scratch("text.jpg")) << "not a picture";
  const std::string missing = scratch("missing-07.png");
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
      {{"-test", "-nightmap", missing}, warning("-nightmap without -daymap is ignored"), 0},
  };
  for (const auto& c : cases) {
    const auto r = run_orbvis(c.args);
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[0] << " " << c.args[1];
  }
}

}  // namespace
