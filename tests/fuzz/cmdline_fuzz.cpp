// The command line of the file and test modes on argument vectors made
// from the input: words split at NUL and newline bytes, after a fixed
// program name. A run either ends (usage, fatal error, version banner:
// caught here) or leaves settings that pass the option checks.
#include <string>

#include "app/cmdline.h"
#include "core/options.h"
#include "fuzz_support.h"

using orbvis_fuzz::within;

namespace {

// Every option's own check, and the specifiers' ranges.
void check_settings(const orbvis::Settings& settings) {
  for (const orbvis::Option& o : orbvis::all_options()) FUZZ_CHECK(orbvis::option_value_ok(settings, o));
  FUZZ_CHECK(settings.wdth > 0 && settings.hght > 0);
  FUZZ_CHECK(within(settings.view_lat, -90, 90) && within(settings.view_lon, -180, 180));
  FUZZ_CHECK(within(settings.sun_lat, -90, 90) && within(settings.sun_lon, -180, 180));
  FUZZ_CHECK(within(settings.rot, -180, 360));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  orbvis::Settings settings = orbvis_fuzz::start_input();
  std::vector<std::string> words = {"orbvis"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // A final separator ends the last word rather than starting an empty one.
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  try {
    orbvis::parse_command_line(settings, argc, argv.data());
  } catch (const orbvis::ProgramExit& e) {
    FUZZ_CHECK(e.status == 0 || e.status == 1);
    return 0;
  }
  check_settings(settings);
  return 0;
}
