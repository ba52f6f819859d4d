// One marker-file line on any text: a good line adds one marker whose
// position is in range and whose label is a piece of the line; a bad one
// adds nothing or, for bad optional info, a marker with a valid alignment.
#include <cstring>

#include "fuzz_support.h"
#include "markers/markers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  orbvis_fuzz::start_input();
  orbvis::MarkerList list;
  std::vector<char> text = orbvis_fuzz::as_text(data, size);
  const std::size_t length = std::strlen(text.data());
  try {
    list.process_line(text.data(), "fuzz", 1);
  } catch (const orbvis::ProgramExit&) {
    FUZZ_CHECK(!"a marker line never ends the run");
  }
  FUZZ_CHECK(list.markers.size() <= 1);
  for (const orbvis::MarkerInfo& m : list.markers) {
    FUZZ_CHECK(orbvis_fuzz::within(m.lat, -90, 90));
    FUZZ_CHECK(orbvis_fuzz::within(m.lon, -180, 180));
    FUZZ_CHECK(m.label.size() <= length);
    FUZZ_CHECK(m.align >= orbvis::MarkerAlignDefault && m.align <= orbvis::MarkerAlignBelow);
  }
  return 0;
}
