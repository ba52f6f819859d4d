// A whole marker file on any bytes (NULs, long lines, no final newline),
// read from memory through the same stream reader as a real file, within
// the bounds on what one file may give.
#include <cstring>

#include "fuzz_support.h"
#include "markers/markers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  orbvis_fuzz::start_input();
  orbvis::MarkerList list;
  if (size > 0) {
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    FUZZ_CHECK(stream != nullptr);
    try {
      list.read(stream, "fuzz");
    } catch (const orbvis::ProgramExit&) {
      FUZZ_CHECK(!"a marker file never ends the run");
    }
    std::fclose(stream);
  }
  // One file gives at most 100,000 markers however it is made.
  FUZZ_CHECK(list.markers.size() <= 100000);
  for (const orbvis::MarkerInfo& m : list.markers) {
    FUZZ_CHECK(orbvis_fuzz::within(m.lat, -90, 90));
    FUZZ_CHECK(orbvis_fuzz::within(m.lon, -180, 180));
    FUZZ_CHECK(m.label.size() < 1024);
  }
  return 0;
}
