#include "markers/markers.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/input_file.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/specifiers.h"

namespace orbvis {

// The file being read: how much more it may give, and how many of its
// line problems may still be shown. No file is read outside
// MarkerList::read, where every report is shown.
struct MarkerFileBudget {
  long bytes_left;
  int reports_left;
  int reports_dropped;
  int read_error;  // errno of a failed read, else 0
};

namespace {

// A line keeps at most this many characters; the buffer adds the NUL.
constexpr int line_buffer_size = 1024;
constexpr int max_line_length = line_buffer_size - 1;

const char* const builtin_source = "built-in";

// What one file may hold: past either bound the rest is left out, so that
// a device such as /dev/zero or a runaway file cannot hold up the run or
// fill the memory.
constexpr long max_file_bytes = 16L * 1024 * 1024;
constexpr std::size_t max_file_markers = 100000;
// Line problems shown per file and load; the rest are only counted.
constexpr int max_line_reports = 5;

using FileBudget = MarkerFileBudget;

// Line problems share standard error with the image-free standard output
// of -showmarkers, so both are flushed around every message.
// `detail`, when given, is a line of its own after the message.
void report_line(FileBudget* budget, const char* source, int line, const char* message,
                 const char* detail = nullptr) {
  if (budget && budget->reports_left == 0) {
    budget->reports_dropped++;
    return;
  }
  if (budget) budget->reports_left--;
  std::fflush(stdout);
  std::fprintf(stderr, "%s, line %d: %s\n", source, line, message);
  if (detail) std::fprintf(stderr, "%s\n", detail);
  std::fflush(stderr);
}

// "unable to <doing> marker info file <name> (<reason>)".
void warn_about_file(const char* doing, const char* name, int error) {
  char text[1400];
  std::snprintf(text, sizeof text, "unable to %s marker info file %s (%s)", doing, name,
                error ? std::strerror(error) : "read error");
  issue_warning(text);
}

using FileStamp = MarkerFileStamp;

bool same_stamp(const FileStamp& a, const FileStamp& b) {
  return a.name == b.name && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// Only regular files are stamped: a device or a pipe gives new bytes on
// every read whatever its times say.
bool stamp_of(const struct stat& st, const char* name, FileStamp& out) {
  if (!S_ISREG(st.st_mode)) return false;
  out = FileStamp{name, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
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
const char* interpret_words(std::vector<MarkerInfo>& marker_list, const std::vector<char*>& words) {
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

// One character of the file, or EOF once the file's byte bound is spent.
int next_char(std::FILE* stream, FileBudget& file) {
  if (file.bytes_left == 0) return EOF;
  errno = 0;
  const int c = std::getc(stream);
  if (c != EOF)
    file.bytes_left--;
  else if (std::ferror(stream))
    file.read_error = errno;
  return c;
}

// Reads one line of `stream` into `buf` without its newline, and without
// the carriage return of a CRLF line end. Returns false when the stream
// ends (or fails, or the byte bound is spent) before the first character.
bool read_line(std::FILE* stream, char* buf, LineRead& out, FileBudget& file) {
  out = LineRead{0, false, false};
  int c = next_char(stream, file);
  if (c == EOF) return false;
  int n = 0;
  while (c != EOF && c != '\n') {
    if (n == max_line_length) {
      // A carriage return just past the limit is the line's end, not more.
      if (c == '\r') c = next_char(stream, file);
      if (c == EOF || c == '\n') break;
      out.too_long = true;
      while (c != EOF && c != '\n') c = next_char(stream, file);
      break;
    }
    if (c == '\0') out.has_nul = true;
    buf[n++] = static_cast<char>(c);
    c = next_char(stream, file);
  }
  if (!out.too_long && n > 0 && buf[n - 1] == '\r') n--;
  buf[n] = '\0';
  out.length = n;
  return true;
}

}  // namespace

void MarkerList::clear() {
  from_stamp = false;
  markers.clear();
}

void MarkerList::process_line(char* text, const char* source, int line) {
  int count = 0;
  const char* error = nullptr;
  std::vector<char*> words = tokenize_spec(text, count, error);
  if (error) report_line(budget, source, line, error);
  if (const char* problem = interpret_words(markers, words)) report_line(budget, source, line, problem);
}

void MarkerList::read(std::FILE* stream, const char* source) {
  std::vector<char> line_buffer(line_buffer_size);
  char* buf = line_buffer.data();
  FileBudget file{max_file_bytes, max_line_reports, 0, 0};
  budget = &file;
  const std::size_t markers_before = markers.size();
  bool too_many = false;
  int line = 0;
  LineRead got;
  while (read_line(stream, buf, got, file)) {
    // Saturating, so that an absurdly long file cannot overflow the count.
    if (line < INT_MAX) ++line;
    if (got.too_long) {
      char length[32];
      std::snprintf(length, sizeof length, " (length = %d)", got.length);
      report_line(budget, source, line, "line exceeds maximum length", length);
    }
    // A NUL would silently cut the line short as C text; such a file is
    // most likely not a text file at all, so the line is refused.
    if (got.has_nul) {
      report_line(budget, source, line, "line contains a NUL byte");
      continue;
    }
    process_line(buf, source, line);
    if (markers.size() - markers_before > max_file_markers) {
      // One marker past the bound: it and the rest of the file are left out.
      markers.pop_back();
      too_many = true;
      break;
    }
  }
  budget = nullptr;
  if (file.reports_dropped > 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %d more problems left out\n", source, file.reports_dropped);
    std::fflush(stderr);
  }
  if (too_many) {
    char text[1200];
    std::snprintf(text, sizeof text,
                  "marker info file %s holds more than %d markers: the rest is left out", source,
                  static_cast<int>(max_file_markers));
    issue_warning(text);
  } else if (file.bytes_left == 0 && std::getc(stream) != EOF) {
    char text[1200];
    std::snprintf(text, sizeof text,
                  "marker info file %s is larger than %ld MB: the rest is left out", source,
                  max_file_bytes / (1024 * 1024));
    issue_warning(text);
  }
  // A directory opens for reading on most systems but fails at the first
  // read; other read errors end the file early.
  if (std::ferror(stream)) warn_about_file("read", source, file.read_error);
}

void MarkerList::load(const char* name) {
  // An unchanged file keeps the list it gave last time.
  if (!is_builtin(name) && from_stamp) {
    struct stat st;
    FileStamp now;
    if (stat(name, &st) == 0 && stamp_of(st, name, now) && same_stamp(now, stamp)) return;
  }
  clear();
  if (is_builtin(name)) {
    std::vector<char> buf(line_buffer_size);
    for (int i = 0; i < builtin_marker_count; ++i) {
      std::snprintf(buf.data(), buf.size(), "%s", builtin_marker_lines[i]);
      process_line(buf.data(), builtin_source, i + 1);
    }
  } else if (std::FILE* stream = open_input_file(name)) {
    struct stat before;
    const bool stamped = fstat(fileno(stream), &before) == 0 && stamp_of(before, name, stamp);
    read(stream, name);
    from_stamp = stamped && !std::ferror(stream);
    std::fclose(stream);
  } else {
    warn_about_file("open", name, errno);
  }
}

void marker_list_dump(const char* name) {
  std::printf("# orbvis marker data from \"%s\":\n", is_builtin(name) ? builtin_source : name);
  MarkerList list;
  list.load(name);
  for (const MarkerInfo& marker : list.markers) {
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
  // The dump is the run's only product: one that did not arrive in full
  // is no success.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    issue_write_failure("the marker list to standard output", errno);
  end_program(0);
}

}  // namespace orbvis
