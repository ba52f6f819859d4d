// Where a satellite stands over the Earth: its orbit model's TEME position
// at a moment, turned by Greenwich sidereal time into the Earth's frame,
// then into geodetic latitude, longitude and height on the WGS-84
// ellipsoid; and the size of the circle on the ground from which it is
// above the horizon. Errors of the model come back as values, so that a
// caller leaves the satellite out instead of drawing a NaN.
#pragma once

#include <cstdint>
#include <string>

#include "astro/sgp4.h"
#include "astro/tle.h"

namespace orbvis {

// A satellite as the pictures use it: its name, catalogue number and the
// model of its element set.
struct Satellite {
  std::string name;
  int catalog_number = 0;
  Sgp4Model model;
  double epoch = 0;  // Unix time of the set's epoch, seconds
};

Satellite satellite_from_set(const TleSet& set);

struct GroundPoint {
  double lat;        // geodetic latitude, degrees
  double lon;        // longitude east, degrees, -180 .. 180
  double height_km;  // above the ellipsoid
  Sgp4Error error;   // when not none, the other fields are zero
};

// The point under the satellite at Unix time t (whole seconds, as every
// picture's moment is).
GroundPoint satellite_ground_point(const Satellite& sat, int64_t t);

// The Earth-fixed position (km, x toward longitude 0, z toward the north
// pole) of a TEME position at Unix time t.
void teme_to_earth_fixed(const double r[3], int64_t t, double out[3]);

// Geodetic latitude and longitude (degrees) and height (km) of an
// Earth-fixed position on the WGS-84 ellipsoid.
void earth_fixed_to_geodetic(const double r[3], double& lat, double& lon, double& height_km);

// The angular radius, degrees, of the ground a satellite at `height_km`
// sees above the horizon: arccos(R / (R + h)) on a sphere of the Earth's
// mean radius. 0 for a height at or below the ground.
double footprint_radius_deg(double height_km);

}  // namespace orbvis
