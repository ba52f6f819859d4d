// The satellites of a run: the sets of every -satfile, merged, and out of
// them the satellites -satellites names (drawn on the pictures) and the one
// -pos sat,NAME looks down from. Made once when the run starts and then
// only read; the warnings about a satellite (elements far from the moment
// shown, a model that gives no position) are written once per satellite
// and run, which is what the flags shared by the catalog's copies keep.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "astro/satellite.h"

namespace orbvis {

// More than this far between a set's epoch and the moment shown, its
// position may be far off.
inline constexpr double stale_elements_seconds = 14 * 86400.0;

struct CatalogSatellite {
  Satellite sat;
  // Shared by the copies of the catalog: each warning once per run.
  std::shared_ptr<std::once_flag> stale_warned = std::make_shared<std::once_flag>();
  std::shared_ptr<std::once_flag> error_warned = std::make_shared<std::once_flag>();
};

struct SatelliteCatalog {
  std::vector<CatalogSatellite> shown;   // in the order of their sets
  std::optional<CatalogSatellite> view;  // -pos sat,NAME
};

// The satellites of `all` (their indexes) that `word` picks: all digits,
// the one of that catalogue number; otherwise, ignoring case, every one of
// that name, or else the first whose name is the word and a parenthesised
// part ("ISS" picks "ISS (ZARYA)"), or else the first with the word in
// parentheses ("ZARYA"). "all" picks every one.
std::vector<std::size_t> satellites_named(const std::vector<Satellite>& all, const std::string& word);

// Reads the comma-separated files of `files` (each a warning when it
// cannot be read), then picks the satellites of the comma-separated
// `names` ("all" for every one; a name that picks none is a warning) and
// the satellite `view_name` (when not empty; when it picks none the run
// ends with a message, as for any viewpoint that cannot be had).
SatelliteCatalog satellite_catalog_load(const std::string& files, const std::string& names,
                                        const std::string& view_name);

// The point under a catalogue satellite at t, with the warnings once per
// run: the set's epoch more than 14 days from t, and an error of the
// model (the satellite is then left out: `error` is set).
GroundPoint catalog_ground_point(const CatalogSatellite& s, int64_t t);

}  // namespace orbvis
