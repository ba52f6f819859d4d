// One specifier parser (chosen at build time by FUZZ_SPECIFIER) on any text.
// The parser either ends the run with a fatal message (caught here) or
// leaves settings that pass its own range checks; an accepted orbit also
// gives a viewpoint on the globe.
#include "astro/positions.h"
#include "core/specifiers.h"
#include "fuzz_support.h"

using orbvis_fuzz::within;

namespace {

enum SpecifierKind { SpecifierProj, SpecifierPos, SpecifierRot, SpecifierSunpos, SpecifierSize, SpecifierShift };

void check_settings(orbvis::Settings& settings, SpecifierKind kind) {
  switch (kind) {
    case SpecifierProj:
      FUZZ_CHECK(settings.proj == orbvis::ProjectionOrthographic ||
                 settings.proj == orbvis::ProjectionMercator ||
                 settings.proj == orbvis::ProjectionCylindrical);
      break;
    case SpecifierPos:
      FUZZ_CHECK(within(settings.view_lat, -90, 90) && within(settings.view_lon, -180, 180));
      FUZZ_CHECK(within(settings.sun_rel_lat, -90, 90) &&
                 within(settings.sun_rel_lon, -180, 180));
      if (settings.viewpoint_kind == orbvis::ViewpointOrbit) {
        FUZZ_CHECK(orbvis_fuzz::positive_finite(settings.orbit_period));
        FUZZ_CHECK(within(settings.orbit_inclination, -90, 90));
        // Any accepted period puts the viewpoint on the globe at any time.
        for (int64_t t : {int64_t{0}, int64_t{1700000000}, int64_t{-12212553600}}) {
          settings.fixed_time = t;
          orbvis::PictureClock clock;
          const orbvis::Positions p = orbvis::picture_positions(settings, clock);
          FUZZ_CHECK(within(p.view_lat, -90, 90) && within(p.view_lon, -180, 180));
        }
      }
      break;
    case SpecifierRot:
      FUZZ_CHECK(within(settings.rot, -180, 360));
      break;
    case SpecifierSunpos:
      FUZZ_CHECK(within(settings.sun_lat, -90, 90) && within(settings.sun_lon, -180, 180));
      FUZZ_CHECK(!settings.track_sun);
      break;
    case SpecifierSize:
      FUZZ_CHECK(settings.wdth > 0 && settings.hght > 0);
      break;
    case SpecifierShift:
      break;
  }
}

void (*const parsers[])(orbvis::Settings&, char*) = {
    orbvis::parse_proj_spec,   orbvis::parse_pos_spec,  orbvis::parse_rot_spec,
    orbvis::parse_sunpos_spec, orbvis::parse_size_spec, orbvis::parse_shift_spec,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  orbvis::Settings settings = orbvis_fuzz::start_input();
  std::vector<char> text = orbvis_fuzz::as_text(data, size);
  const SpecifierKind kind = static_cast<SpecifierKind>(FUZZ_SPECIFIER);
  try {
    parsers[kind](settings, text.data());
  } catch (const orbvis::ProgramExit& e) {
    FUZZ_CHECK(e.status == 1);
    return 0;
  }
  check_settings(settings, kind);
  return 0;
}
