// The orbit model against the reference cases of its 2006 revision
// (tests/data/sgp4): every element set run over its stated span, every
// position within 1 m and velocity within 1 mm/s of the reference output,
// and the cases that must fail failing with the same errors.
#include "astro/sgp4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "astro/tle.h"

namespace orbvis {
namespace {

const std::string data_dir = std::string(ORBVIS_SOURCE_DIR) + "/tests/data/sgp4/";

struct RefLine {
  double t;
  double r[3];
  double v[3];
};

// tcppver.out: "<number> xx" heads the lines of each set.
std::vector<std::pair<int, std::vector<RefLine>>> read_reference() {
  std::ifstream in(data_dir + "tcppver.out");
  std::vector<std::pair<int, std::vector<RefLine>>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("xx") != std::string::npos) {
      out.emplace_back(std::stoi(line), std::vector<RefLine>{});
      continue;
    }
    std::istringstream words(line);
    RefLine r{};
    words >> r.t >> r.r[0] >> r.r[1] >> r.r[2] >> r.v[0] >> r.v[1] >> r.v[2];
    if (words && !out.empty()) out.back().second.push_back(r);
  }
  return out;
}

struct RefCase {
  std::string line1, line2;
  double start, stop, step;
};

std::vector<RefCase> read_cases() {
  std::ifstream in(data_dir + "SGP4-VER.TLE");
  std::vector<RefCase> out;
  std::string line, line2;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '1') continue;
    std::getline(in, line2);
    RefCase c;
    c.line1 = line.substr(0, 69);
    c.line2 = line2.substr(0, 69);
    std::istringstream span(line2.substr(69));
    span >> c.start >> c.stop >> c.step;
    out.push_back(c);
  }
  return out;
}

TEST(Sgp4Reference, EveryCaseMatchesTheReferenceOutput) {
  const auto reference = read_reference();
  const auto cases = read_cases();
  ASSERT_EQ(cases.size(), 33u);
  ASSERT_EQ(reference.size(), cases.size());

  std::vector<Sgp4Error> errors;
  int lines_checked = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const RefCase& c = cases[k];
    TleSet set{};
    int bad_line = 0;
    ASSERT_EQ(tle_parse(c.line1, c.line2, false, set, bad_line), nullptr) << c.line1;
    ASSERT_EQ(set.catalog_number, reference[k].first);
    const Sgp4Model model = sgp4_model(set.elements);
    const std::vector<RefLine>& want = reference[k].second;

    // The runs as the reference made them: the epoch, then start to stop
    // by step, and the stop itself when the steps do not land on it; the
    // first error ends a run.
    std::vector<double> times{0.0};
    double t = c.start;
    for (; t <= c.stop; t += c.step)
      if (!(t == 0.0 && c.start == 0.0)) times.push_back(t);
    if (t - c.stop < c.step - 1e-6) times.push_back(c.stop);

    std::size_t line = 0;
    for (double tt : times) {
      const Sgp4State s = sgp4_state(model, tt);
      if (s.error != Sgp4Error::none) {
        errors.push_back(s.error);
        // A set that fails at its epoch still has its line in the
        // reference, a copy of the one before: it is not compared.
        if (tt == 0.0) line++;
        break;
      }
      ASSERT_LT(line, want.size()) << set.catalog_number << " at " << tt;
      const RefLine& w = want[line++];
      ASSERT_NEAR(w.t, tt, 1e-6);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.r[i], w.r[i], 1e-3) << set.catalog_number << " at " << tt;
        EXPECT_NEAR(s.v[i], w.v[i], 1e-6) << set.catalog_number << " at " << tt;
      }
      lines_checked++;
    }
    EXPECT_EQ(line, want.size()) << set.catalog_number;
  }
  EXPECT_EQ(lines_checked + 1, 700 - 33);
  const std::vector<Sgp4Error> want_errors{
      Sgp4Error::mean_eccentricity, Sgp4Error::mean_eccentricity, Sgp4Error::decayed,
      Sgp4Error::decayed,           Sgp4Error::semi_latus_rectum, Sgp4Error::perturbed_eccentricity,
      Sgp4Error::decayed};
  EXPECT_EQ(errors, want_errors);
}

}  // namespace
}  // namespace orbvis
