// Messages on standard error and the ways a run ends: warnings, fatal
// errors, the usage text, the version banner and assertion stops. Standard
// output is flushed before every message so that messages and image data
// never share a buffer.
//
// Every end of the run goes through `end_program`, which throws
// `ProgramExit`: the stack unwinds to main (stopping the workers of a
// picture on the way, removing a temporary file) and main returns the
// status. No end of the run calls exit() with work still going on.
// A picture that cannot be made or written throws `PictureFailure`
// instead, which main turns into a fatal message and a -wait loop into a
// warning.
#pragma once

#include <string>

#include "core/version.h"

namespace orbvis {

inline constexpr const char* home_page_url = "https://github.com/orbvis/orbvis";

// Writes "orbvis 1.1: warning - <text>" and returns.
void issue_warning(const char* text);
// Writes "orbvis 1.1: fatal - <text>" and an empty line, ends with status 1.
[[noreturn]] void issue_fatal(const char* text);
// The same with `hint` (when not null) on the line after the message.
[[noreturn]] void issue_fatal_with_hint(const char* text, const char* hint);
[[noreturn]] inline void issue_fatal(const std::string& text) { issue_fatal(text.c_str()); }

// A picture that could not be made or written (an image that cannot be
// read, a failed write), as its message says it.
struct PictureFailure {
  std::string text;
};
[[noreturn]] void fail_picture(const std::string& text);
// Banner, then `text` (when not null), then the usage text of `progname`;
// status 1.
[[noreturn]] void print_usage_and_exit(const std::string& progname, const char* text);
// The four-line banner; ends with status 0 when `exit_after` is true.
void print_version_banner(bool exit_after);
// The usage text headed by "unknown option <word>" for a word that starts
// with a dash (followed by " (did you mean <option>?)" when one option's
// word is close to it), else by "unexpected argument <word>"; status 1.
[[noreturn]] void refuse_unknown_word(const std::string& progname, const char* word);
// The banner's text.
std::string version_banner_text();
// Writes `text` (the help text, the banner of --version) on standard
// output and ends with status 0; a failed write names `what`.
[[noreturn]] void print_answer_and_exit(const std::string& text, const char* what);
// A write that failed: "orbvis 1.1: fatal - unable to write <what> (<reason>)"
// with the system's text for `error` (errno after the failed call; 0 when
// the call left none), status 1.
[[noreturn]] void issue_write_failure(const char* what, int error);
// The system's text for `error`, "write error" for 0.
std::string write_error_text(int error);
// Where a picture goes when it goes to no file of its own, as the
// messages name it.
inline constexpr const char* standard_output_name = "standard output";
// The same for the picture, as a PictureFailure: "unable to write the
// picture to <destination> (<reason>)".
[[noreturn]] void issue_picture_write_failure(const char* destination, int error);

// Writes "Failed assertion <condition> at line <line> of `<file>'." and
// aborts. Used through OV_ASSERT for broken internal consistency checks;
// running out of memory is a fatal message of main's instead.
[[noreturn]] void assertion_failed(const char* condition, int line, const char* file);

// Ends the run with `status`: standard output and error are flushed, then
// ProgramExit is thrown.
[[noreturn]] void end_program(int status);

// What `end_program` throws: main catches it and returns the status;
// tests and fuzzers catch it to see an end of the run.
struct ProgramExit {
  int status;
};

}  // namespace orbvis

// The condition's own text names the failed check in the message.
#define OV_ASSERT(cond) \
  ((cond) ? (void)0 : ::orbvis::assertion_failed(#cond, __LINE__, __FILE_NAME__))
