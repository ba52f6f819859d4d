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

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// "ISS (25544)" for messages; the number alone for a set without a name.
std::string label_of(const Satellite& sat) {
  const std::string number = std::to_string(sat.catalog_number);
  return sat.name.empty() ? number : sat.name + " (" + number + ")";
}

}  // namespace

bool satellite_name_matches(const Satellite& sat, const std::string& word) {
  if (all_digits(word)) return word.size() <= 6 && std::stoi(word) == sat.catalog_number;
  const std::string& name = sat.name;
  if (word.empty() || name.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(name[i]) != lower(word[i])) return false;
  return name.size() == word.size() || name[word.size()] == ' ' || name[word.size()] == '(';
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
  std::vector<bool> picked(all.size(), false);
  for (const std::string& word : words) {
    bool found = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (word == "all" || satellite_name_matches(all[i], word)) {
        picked[i] = true;
        found = true;
      }
    }
    if (!found) {
      const std::string text = "no satellite " + word + " in the satellite files: not drawn";
      issue_warning(text.c_str());
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    if (picked[i]) catalog.shown.push_back(CatalogSatellite{all[i]});

  if (!view_name.empty()) {
    for (const Satellite& sat : all) {
      if (satellite_name_matches(sat, view_name)) {
        catalog.view = CatalogSatellite{sat};
        // A satellite both shown and viewed from warns once.
        for (const CatalogSatellite& shown : catalog.shown)
          if (shown.sat.catalog_number == sat.catalog_number) catalog.view = shown;
        break;
      }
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
