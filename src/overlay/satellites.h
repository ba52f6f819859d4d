// The satellites on a picture, the same for the screen and for picture
// files: a marker with its name at the point under each satellite shown
// (drawn by the marker rules), and its ground track and footprint as thin
// lines in pixel coordinates, broken where they go behind the globe or
// across the edge of the map, for a picture seen through its view frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "markers/markers.h"
#include "overlay/placement.h"
#include "scan/view.h"

namespace orbvis {

struct SatelliteOverlay {
  std::vector<MarkerInfo> markers;             // one per satellite the model places
  std::vector<std::vector<PixelPoint>> lines;  // pieces of tracks and footprints
};

// Whether the picture shows satellites: -satellites picked at least one.
bool satellites_wanted(const Settings& s);

// The markers and lines of the satellites of `s.run.satellite_catalog` at
// time `t` on the picture seen through `view`, with `s.sattrack` minutes
// of track each way and the footprints when `s.satfootprint`.
SatelliteOverlay satellite_overlay(const Settings& s, const ViewFrame& view, int64_t t);

// The same walk for any line of ground points (latitude, longitude in
// degrees; a NaN latitude breaks the line there), for the tests.
void add_ground_line(const ViewFrame& view, const std::vector<double>& lat,
                     const std::vector<double>& lon, Projection proj,
                     std::vector<std::vector<PixelPoint>>& out);

}  // namespace orbvis
