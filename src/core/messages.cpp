/*
 * Prints warnings, fatal errors, the banner and the usage text, and ends the run by an exception.
 * The fatal forms funnel into issue_fatal_with_hint and an unknown word passes through
 * print_usage_and_exit; both finish in end_program, so no caller needs a return after them. A
 * picture failure prints nothing here: its text travels in the exception, and the catcher decides
 * how to report it. assertion_failed stands apart, as it aborts without unwinding.
 */
#include "core/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/help.h"
#include "core/options.h"

namespace orbvis {

void end_program(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  throw ProgramExit{status};
}


void issue_warning(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "orbvis %s: warning - %s\n", version_text, text);
  std::fflush(stderr);
}

void issue_fatal(const char* text) { issue_fatal_with_hint(text, nullptr); }

void issue_fatal_with_hint(const char* text, const char* hint) {
  std::fflush(stdout);
  std::fprintf(stderr, "orbvis %s: fatal - %s\n", version_text, text);
  if (hint) std::fprintf(stderr, "%s\n", hint);
  std::fprintf(stderr, "\n");
  end_program(1);
}

void fail_picture(const std::string& text) { throw PictureFailure{text}; }

std::string write_error_text(int error) { return error ? std::strerror(error) : "write error"; }

void issue_write_failure(const char* what, int error) {
  issue_fatal("unable to write " + std::string(what) + " (" + write_error_text(error) + ")");
}

void issue_picture_write_failure(const char* destination, int error) {
  fail_picture("unable to write the picture to " + std::string(destination) + " (" +
               write_error_text(error) + ")");
}

std::string version_banner_text() {
  return std::string("\nThis is orbvis version ") + version_text + ".\n(Home page URL: " +
         home_page_url + ")\n\n";
}


void print_version_banner(bool exit_after) {
  std::fflush(stdout);
  std::fputs(version_banner_text().c_str(), stderr);
  std::fflush(stderr);
  if (exit_after) end_program(0);
}

void print_usage_and_exit(const std::string& progname, const char* text) {
  print_version_banner(false);
  if (text) std::fprintf(stderr, "%s\n", text);
  std::fputs(usage_text(progname).c_str(), stderr);
  end_program(1);
}

void refuse_unknown_word(const std::string& progname, const char* word) {
  std::string text = (word[0] == '-' ? "unknown option " : "unexpected argument ") +
                     std::string(word);
  if (word[0] == '-') {
    const std::string hint = option_word_hint(word);
    if (!hint.empty()) text += " (did you mean " + hint + "?)";
  }
  print_usage_and_exit(progname, text.c_str());
}

void print_answer_and_exit(const std::string& text, const char* what) {
  // Cleared so that an old error is not taken for the cause: if the write fails without setting
  // errno, write_error_text gets 0 and says "write error".
  errno = 0;
  std::fputs(text.c_str(), stdout);
  // fputs may only fill the buffer, so a full disk can first show at the flush; ferror also
  // catches a write that failed earlier, inside fputs. Without this test a lost answer would still
  // end with status 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) issue_write_failure(what, errno);
  end_program(0);
}

void assertion_failed(const char* condition, int line, const char* file) {
  std::fflush(stdout);
  std::fprintf(stderr, "Failed assertion %s at line %d of `%s'.\n", condition, line, file);
  std::fflush(stderr);
  std::abort();
}

}  // namespace orbvis
