#include "astro/satfile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/input_file.h"
#include "core/messages.h"

namespace orbvis {

namespace {

// A line keeps at most this many characters; longer ones are no part of
// any set.
constexpr std::size_t max_line_length = 1024;
constexpr std::size_t set_line_length = 69;

// The file being read: how much more it may give, how many of its line
// problems may still be shown.
struct Reader {
  std::FILE* stream;
  const char* source;
  long bytes_left = satfile_max_bytes;
  int reports_left = satfile_max_reports;
  int reports_dropped = 0;
  int read_error = 0;  // errno of a failed read, else 0
  int line = 0;        // number of the line last read
};

// Spends one of the file's reports, or only counts the problem once they are used up; satfile_read
// prints that count at the end. Standard output is flushed first so that both streams appear in
// the order they were written.
void report(Reader& r, int line, const char* message) {
  if (r.reports_left == 0) {
    r.reports_dropped++;
    return;
  }
  r.reports_left--;
  std::fflush(stdout);
  std::fprintf(stderr, "%s, line %d: %s\n", r.source, line, message);
  std::fflush(stderr);
}

// A used-up byte budget looks like the end of the stream to read_line. errno is cleared before the
// read, so a failure that sets none leaves read_error at 0 and is later worded as "read error".
int next_char(Reader& r) {
  if (r.bytes_left == 0) return EOF;
  errno = 0;
  const int c = std::getc(r.stream);
  if (c != EOF)
    r.bytes_left--;
  else if (std::ferror(r.stream))
    r.read_error = errno;
  return c;
}

enum class LineState { ok, too_long, has_nul };

// One line without its LF (and the CR of a CRLF end); false at the end of
// the stream, of its byte budget, or at a read error.
bool read_line(Reader& r, std::string& out, LineState& state) {
  out.clear();
  state = LineState::ok;
  // Only an end before the first character means there is no line; a last line without its LF is
  // still returned.
  int c = next_char(r);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (c == '\0') state = LineState::has_nul;
    // One character beyond the limit is kept as proof that the line is too long, and the rest is
    // read and dropped so that the next call starts at a new line. A line of 1024 characters and a
    // CR still passes, since the CR is removed before the length is tested.
    if (out.size() < max_line_length + 1)
      out.push_back(static_cast<char>(c));
    c = next_char(r);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (out.size() > max_line_length && state == LineState::ok) state = LineState::too_long;
  if (r.line < INT_MAX) r.line++;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_set_line(std::string_view s, char which) {
  return s.size() >= 2 && s[0] == which && s[1] == ' ';
}

// A set line may carry blanks after its 69 columns, nothing else.
bool only_blanks_after_columns(std::string_view s) {
  return s.size() <= set_line_length || trim(s.substr(set_line_length)).empty();
}

// A name as labels show it: without the "0 " of the 3LE form, control
// characters as '?'.
std::string name_of(std::string_view line) {
  std::string_view s = trim(line);
  if (s.size() >= 2 && s[0] == '0' && s[1] == ' ') s = trim(s.substr(2));
  std::string name(s);
  // The comparison is made unsigned so that bytes from 0x80 up, as in UTF-8 names, are kept.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name;
}

}  // namespace

std::vector<TleSet> satfile_read(std::FILE* stream, const char* source) {
  Reader r{stream, source};
  std::vector<TleSet> sets;
  std::string text, line1, name;
  int line1_number = 0, name_number = 0;
  bool have_line1 = false, have_name = false, too_many = false;
  LineState state;

  while (read_line(r, text, state)) {
    if (state != LineState::ok) {
      report(r, r.line,
             state == LineState::too_long ? "line exceeds maximum length" : "line contains a NUL byte");
      if (have_line1) report(r, line1_number, "element set without its line 2: left out");
      have_line1 = have_name = false;
      continue;
    }
    const std::string_view s = text;
    if (have_line1) {
      have_line1 = false;
      if (is_set_line(s, '2')) {
        TleSet set{};
        int bad_line = 0;
        const char* problem = nullptr;
        if (!only_blanks_after_columns(line1)) {
          problem = "line 1 of the set is longer than 69 columns";
          bad_line = 1;
        } else if (!only_blanks_after_columns(s)) {
          problem = "line 2 of the set is longer than 69 columns";
          bad_line = 2;
        } else {
          problem = tle_parse(line1, s, true, set, bad_line);
        }
        if (problem) {
          std::string message = std::string(problem) + ": set left out";
          report(r, bad_line == 1 ? line1_number : r.line, message.c_str());
        } else {
          if (have_name && name_number == line1_number - 1) set.name = name;
          // Tested only when another good set is in hand, so a file with exactly satfile_max_sets
          // sets gives no warning.
          if (sets.size() == satfile_max_sets) {
            too_many = true;
            break;
          }
          sets.push_back(std::move(set));
        }
        have_name = false;
        continue;
      }
      report(r, line1_number, "element set without its line 2: left out");
      have_name = false;
    }
    if (trim(s).empty()) {
      have_name = false;
      continue;
    }
    if (is_set_line(s, '1')) {
      // A copy, because the next read_line overwrites text and with it what s points to.
      line1 = text;
      line1_number = r.line;
      have_line1 = true;
      continue;
    }
    if (is_set_line(s, '2')) {
      report(r, r.line, "line 2 of an element set without its line 1: left out");
      have_name = false;
      continue;
    }
    // A name line; one that no set follows is no part of the file's sets.
    if (have_name) report(r, name_number, "line is neither a name nor part of an element set");
    name = name_of(s);
    name_number = r.line;
    have_name = true;
  }
  if (have_line1) report(r, line1_number, "element set without its line 2: left out");

  if (r.reports_dropped > 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %d more problems left out\n", source, r.reports_dropped);
    std::fflush(stderr);
  }
  char text_buf[1200];
  // When the byte budget is used up, one more character is read past it, straight from the stream,
  // to tell a file of exactly the limit from a larger one.
  if (too_many) {
    std::snprintf(text_buf, sizeof text_buf,
                  "satellite file %s holds more than %d element sets: the rest is left out", source,
                  static_cast<int>(satfile_max_sets));
    issue_warning(text_buf);
  } else if (r.bytes_left == 0 && std::getc(stream) != EOF) {
    std::snprintf(text_buf, sizeof text_buf,
                  "satellite file %s is larger than %ld MB: the rest is left out", source,
                  satfile_max_bytes / (1024 * 1024));
    issue_warning(text_buf);
  }
  // Comes after that extra read, which can fail as well. A read error takes the place of the "no
  // element sets" warning, and sets read before it are still returned.
  if (std::ferror(stream)) {
    std::snprintf(text_buf, sizeof text_buf, "unable to read satellite file %s (%s)", source,
                  r.read_error ? std::strerror(r.read_error) : "read error");
    issue_warning(text_buf);
  } else if (sets.empty()) {
    std::snprintf(text_buf, sizeof text_buf, "satellite file %s holds no element sets", source);
    issue_warning(text_buf);
  }
  return sets;
}

std::vector<TleSet> satfile_load(const char* name) {
  std::FILE* stream = open_input_file(name);
  if (!stream) {
    char text[1200];
    std::snprintf(text, sizeof text, "unable to open satellite file %s (%s)", name,
                  std::strerror(errno));
    issue_warning(text);
    return {};
  }
  // satfile_read leaves the stream open, so it is closed here.
  std::vector<TleSet> sets = satfile_read(stream, name);
  std::fclose(stream);
  return sets;
}

void satfile_merge(std::vector<TleSet>& sets, const std::vector<TleSet>& more) {
  std::unordered_map<int, std::size_t> where;
  for (std::size_t i = 0; i < sets.size(); ++i) where.emplace(sets[i].catalog_number, i);
  for (const TleSet& set : more) {
    // sets.size() is the index the set will have if it is new, so a repeat later in `more` finds
    // it too. With equal epochs the set already there stays.
    const auto [it, added] = where.emplace(set.catalog_number, sets.size());
    if (added) {
      sets.push_back(set);
    } else if (set.elements.epoch_jd > sets[it->second].elements.epoch_jd) {
      sets[it->second] = set;
    }
  }
}

}  // namespace orbvis
