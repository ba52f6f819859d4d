#include "markers/markers.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/specifiers.h"

namespace orbvis {

std::vector<MarkerInfo> marker_list;

namespace {

// A line keeps at most this many characters; the buffer adds the NUL.
constexpr int line_buffer_size = 1024;
constexpr int max_line_length = line_buffer_size - 1;

const char* const builtin_source = "built-in";

// Line problems share standard error with the image-free standard output
// of -showmarkers, so both are flushed around every message.
void report_line(const char* source, int line, const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s, line %d: %s\n", source, line, message);
  std::fflush(stderr);
}

bool is_builtin(const char* name) {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, builtin_source) == 0;
}

// The range checks are written so that NaN fails them too.
bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// Sets `align` from the optional words of a line; returns the first
// problem, or null. The marker keeps what was set before a problem.
const char* parse_optional(const std::vector<char*>& words, MarkerAlign& align) {
  static const struct {
    const char* word;
    MarkerAlign align;
  } values[] = {
      {"left", MarkerAlignLeft},
      {"right", MarkerAlignRight},
      {"above", MarkerAlignAbove},
      {"below", MarkerAlignBelow},
  };
  for (std::size_t i = 3; i < words.size(); ++i) {
    const char* word = words[i];
    const char* equals = std::strchr(word, '=');
    if (!equals) return "syntax error in optional info";
    const std::size_t key_length = static_cast<std::size_t>(equals - word);
    if (key_length != 5 || std::strncmp(word, "align", 5) != 0)
      return "unrecognized key in optional info";
    bool known = false;
    for (const auto& v : values) {
      if (std::strcmp(equals + 1, v.word) == 0) {
        align = v.align;
        known = true;
      }
    }
    if (!known) return "unrecognized alignment value";
  }
  return nullptr;
}

// Turns the words of one line into a marker; returns the problem, or null.
const char* interpret_words(const std::vector<char*>& words) {
  if (words.empty()) return nullptr;
  if (words.size() <= 2) return "syntax error in required info";
  // A position that does not start with a number is as unusable as a
  // missing one.
  double lat = 0, lon = 0;
  if (!scan_double(words[0], lat) || !scan_double(words[1], lon))
    return "syntax error in required info";
  if (!within(lat, -90, 90)) return "latitude must be between -90 and 90";
  if (!within(lon, -180, 180)) return "longitude must be between -180 and 180";

  MarkerInfo& marker = marker_list.emplace_back(
      MarkerInfo{static_cast<float>(lat), static_cast<float>(lon), words[2], MarkerAlignDefault});
  return parse_optional(words, marker.align);
}

struct LineRead {
  int length;     // characters kept in the buffer
  bool too_long;  // characters after the first max_line_length were dropped
  bool has_nul;   // a kept character was a NUL byte
};

// Reads one line of `stream` into `buf` without its newline. Returns
// false when the stream ends (or fails) before the first character.
bool read_line(std::FILE* stream, char* buf, LineRead& out) {
  out = LineRead{0, false, false};
  int c = std::getc(stream);
  if (c == EOF) return false;
  int n = 0;
  while (c != EOF && c != '\n') {
    if (n == max_line_length) {
      out.too_long = true;
      while (c != EOF && c != '\n') c = std::getc(stream);
      break;
    }
    if (c == '\0') out.has_nul = true;
    buf[n++] = static_cast<char>(c);
    c = std::getc(stream);
  }
  buf[n] = '\0';
  out.length = n;
  return true;
}

}  // namespace

void marker_list_clear() { marker_list.clear(); }

void marker_process_line(char* text, const char* source, int line) {
  int count = 0;
  const char* error = nullptr;
  std::vector<char*> words = tokenize_spec(text, count, error);
  if (error) report_line(source, line, error);
  if (const char* problem = interpret_words(words)) report_line(source, line, problem);
}

void marker_list_read(std::FILE* stream, const char* source) {
  std::vector<char> line_buffer(line_buffer_size);
  char* buf = line_buffer.data();
  int line = 0;
  LineRead got;
  while (read_line(stream, buf, got)) {
    // Saturating, so that an absurdly long file cannot overflow the count.
    if (line < INT_MAX) ++line;
    if (got.too_long) {
      report_line(source, line, "line exceeds maximum length");
      std::fprintf(stderr, " (length = %d)\n", got.length);
      std::fflush(stderr);
    }
    // A NUL would silently cut the line short as C text; such a file is
    // most likely not a text file at all, so the line is refused.
    if (got.has_nul) {
      report_line(source, line, "line contains a NUL byte");
      continue;
    }
    marker_process_line(buf, source, line);
  }
  // A directory opens for reading on most systems but fails at the first
  // read; other read errors end the file early.
  if (std::ferror(stream)) issue_warning("unable to read marker info file");
}

void marker_list_load(const char* name) {
  marker_list_clear();
  if (is_builtin(name)) {
    std::vector<char> buf(line_buffer_size);
    for (int i = 0; i < builtin_marker_count; ++i) {
      std::snprintf(buf.data(), buf.size(), "%s", builtin_marker_lines[i]);
      marker_process_line(buf.data(), builtin_source, i + 1);
    }
  } else if (std::FILE* stream = std::fopen(name, "r")) {
    marker_list_read(stream, name);
    std::fclose(stream);
  } else {
    issue_warning("unable to open marker info file");
  }
}

void marker_list_dump(const char* name) {
  std::printf("# orbvis marker data from \"%s\":\n", is_builtin(name) ? builtin_source : name);
  marker_list_load(name);
  for (const MarkerInfo& marker : marker_list) {
    std::printf("%7.2f %8.2f \"%s\"", marker.lat, marker.lon, marker.label.c_str());
    switch (marker.align) {
      case MarkerAlignLeft: std::printf(" align=left"); break;
      case MarkerAlignRight: std::printf(" align=right"); break;
      case MarkerAlignAbove: std::printf(" align=above"); break;
      case MarkerAlignBelow: std::printf(" align=below"); break;
      default: OV_ASSERT(marker.align == MarkerAlignDefault); break;
    }
    std::printf("\n");
  }
  end_program(0);
}

}  // namespace orbvis
