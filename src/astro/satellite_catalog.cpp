/*
 * Turns comma-separated file and name lists into the satellites a run draws and the one it looks
 * down from, and later gives their ground points. Loading merges the sets of the files, builds one
 * satellite from each set, and lets satellites_named translate words into indexes of that single
 * vector. When a point is asked for, the age of the elements and the model's error are checked,
 * and each kind of warning goes through a once flag that copies of an entry share by pointer.
 */
#include "astro/satellite_catalog.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "astro/satfile.h"
#include "astro/sunpos.h"
#include "core/messages.h"

namespace orbvis {

namespace {

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added comma closes the last word, so nothing is left to flush after the loop. Blank pieces
  // are dropped and inner blanks stay: " ISS ,,NOAA 15" gives "ISS" and "NOAA 15".
  for (char c : text + ",") {
    if (c == ',') {
      std::size_t a = word.find_first_not_of(" \t"), b = word.find_last_not_of(" \t");
      if (a != std::string::npos) out.push_back(word.substr(a, b - a + 1));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  return out;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string lowered(std::string s) {
  // The cast keeps std::tolower defined for bytes above 0x7f, which a signed char holds as
  // negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "ISS (25544)" for messages; the number alone for a set without a name.
std::string label_of(const Satellite& sat) {
  const std::string number = std::to_string(sat.catalog_number);
  return sat.name.empty() ? number : sat.name + " (" + number + ")";
}

}  // namespace

std::vector<std::size_t> satellites_named(const std::vector<Satellite>& all,
                                          const std::string& word) {
  std::vector<std::size_t> out;
  if (word == "all") {
    for (std::size_t i = 0; i < all.size(); ++i) out.push_back(i);
    return out;
  }
  if (all_digits(word)) {
    // The length is tested first, so std::stoi gets at most six digits and cannot overflow.
    // "025544" still picks 25544, and a longer number picks nothing.
    for (std::size_t i = 0; i < all.size(); ++i)
      if (word.size() <= 6 && std::stoi(word) == all[i].catalog_number) out.push_back(i);
    return out;
  }
  const std::string w = lowered(word);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (lowered(all[i].name) == w) out.push_back(i);
  if (!out.empty()) return out;
  // rfind from position 0 tests only the start of the name: "iss (" fits "ISS (ZARYA)" but not
  // "ISS DEB".
  for (std::size_t i = 0; i < all.size(); ++i)
    if (lowered(all[i].name).rfind(w + " (", 0) == 0) return {i};
  for (std::size_t i = 0; i < all.size(); ++i)
    if (lowered(all[i].name).find("(" + w + ")") != std::string::npos) return {i};
  return out;
}

SatelliteCatalog satellite_catalog_load(const std::string& files, const std::string& names,
                                        const std::string& view_name) {
  std::vector<TleSet> sets;
  for (const std::string& file : split_list(files)) satfile_merge(sets, satfile_load(file.c_str()));
  std::vector<Satellite> all;
  all.reserve(sets.size());
  for (const TleSet& set : sets) all.push_back(satellite_from_set(set));

  SatelliteCatalog catalog;
  const std::vector<std::string> words = split_list(names);
  // Flags instead of a list of indexes: a satellite picked by two words is shown once, and the
  // order is that of the sets, not of the names.
  std::vector<bool> picked(all.size(), false);
  for (const std::string& word : words) {
    const std::vector<std::size_t> named = satellites_named(all, word);
    for (std::size_t i : named) picked[i] = true;
    if (named.empty()) {
      const std::string text = "no satellite " + word + " in the satellite files: not drawn";
      issue_warning(text.c_str());
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    if (picked[i]) catalog.shown.push_back(CatalogSatellite{all[i]});

  if (!view_name.empty()) {
    const std::vector<std::size_t> named = satellites_named(all, view_name);
    if (!named.empty()) {
      const Satellite& sat = all[named.front()];
      // This entry gets once flags of its own; the copy of a shown entry below replaces them with
      // that entry's flags.
      catalog.view = CatalogSatellite{sat};
      // A satellite both shown and viewed from warns once.
      for (const CatalogSatellite& shown : catalog.shown)
        if (shown.sat.catalog_number == sat.catalog_number) catalog.view = shown;
    }
    if (!catalog.view) {
      const std::string text = "no satellite " + view_name + " in the satellite files to view from";
      issue_fatal(text.c_str());
    }
  }
  return catalog;
}

GroundPoint catalog_ground_point(const CatalogSatellite& s, int64_t t) {
  const double age = static_cast<double>(t) - s.sat.epoch;
  if (std::fabs(age) > stale_elements_seconds) {
    std::call_once(*s.stale_warned, [&] {
      // floor, because a plain cast would round an epoch before 1970 up: -0.5 has to become -1,
      // which is still in the day before.
      const UtcFields e = utc_fields(static_cast<int64_t>(std::floor(s.sat.epoch)));
      char text[512];
      std::snprintf(text, sizeof text,
                    "the elements of satellite %s are of %04lld-%02d-%02d, %.0f days %s the moment "
                    "shown: its position may be far off",
                    label_of(s.sat).c_str(), static_cast<long long>(e.year), e.month, e.day,
                    std::fabs(age) / 86400.0, age > 0 ? "before" : "after");
      issue_warning(text);
    });
  }
  // Old elements only cause the warning above; the position is computed and returned all the same.
  const GroundPoint g = satellite_ground_point(s.sat, t);
  if (g.error != Sgp4Error::none) {
    std::call_once(*s.error_warned, [&] {
      const std::string text = "satellite " + label_of(s.sat) + ": " + sgp4_error_text(g.error) +
                               " at the moment shown: left out";
      issue_warning(text.c_str());
    });
  }
  return g;
}

}  // namespace orbvis
