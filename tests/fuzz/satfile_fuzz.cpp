// A whole satellite file on any bytes (NULs, long lines, CRLF, broken
// columns and checksums), read from memory through the same stream reader
// as a real file, within the bounds on what one file may give; every set
// it gives is run through the orbit model at and around its epoch, which
// must give a finite position or an error, never a NaN.
#include <cmath>
#include <cstring>

#include "astro/satellite.h"
#include "astro/satfile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  orbvis_fuzz::start_input();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
  FUZZ_CHECK(stream != nullptr);
  std::vector<orbvis::TleSet> sets;
  try {
    sets = orbvis::satfile_read(stream, "fuzz");
  } catch (const orbvis::ProgramExit&) {
    FUZZ_CHECK(!"a satellite file never ends the run");
  }
  std::fclose(stream);
  FUZZ_CHECK(sets.size() <= orbvis::satfile_max_sets);
  for (const orbvis::TleSet& set : sets) {
    const orbvis::MeanElements& el = set.elements;
    FUZZ_CHECK(orbvis_fuzz::within(el.eccentricity, 0, 1));
    FUZZ_CHECK(orbvis_fuzz::within(el.inclination, 0, 3.2));
    FUZZ_CHECK(orbvis_fuzz::positive_finite(el.mean_motion));
    FUZZ_CHECK(std::isfinite(el.bstar) && std::isfinite(el.epoch_jd));
    FUZZ_CHECK(set.name.size() <= 1024);
    const orbvis::Satellite sat = orbvis::satellite_from_set(set);
    for (double minutes : {0.0, -90.0, 90.0, 20160.0, -5e5}) {
      const auto t = static_cast<int64_t>(sat.epoch + minutes * 60.0);
      const orbvis::GroundPoint g = orbvis::satellite_ground_point(sat, t);
      if (g.error == orbvis::Sgp4Error::none) {
        FUZZ_CHECK(orbvis_fuzz::within(g.lat, -90, 90));
        FUZZ_CHECK(orbvis_fuzz::within(g.lon, -180, 180));
        FUZZ_CHECK(std::isfinite(g.height_km));
      }
    }
  }
  return 0;
}
