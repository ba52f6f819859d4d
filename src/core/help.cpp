#include "core/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/settings.h"

namespace orbvis {

namespace {

constexpr std::size_t line_width = 79;

// Adds `piece` to the lines of `text` at `column`: on the current line
// when it fits, else on a new one indented by `indent`.
void add_wrapped(std::string& text, std::size_t& column, const std::string& piece,
                 std::size_t indent) {
  if (column > indent && column + 1 + piece.size() > line_width) {
    text += "\n" + std::string(indent, ' ');
    column = indent;
  } else if (column > indent) {
    text += " ";
    ++column;
  }
  text += piece;
  column += piece.size();
}

// "-shade|-noshade", "-mag factor".
std::string option_words(const Option& o) {
  std::string text;
  for (const OptionWord& w : o.words) {
    if (!w.word) continue;
    if (!text.empty()) text += "|";
    text += w.word;
  }
  if (o.arg) text += std::string(" ") + o.arg;
  return text;
}

// The groups of the usage text.
enum class Group { Output, Switches, Values, Toolkit, Answers };

Group group_of(const Option& o) {
  if (o.kind == OptionKind::Mode || o.field.run_text_field == &RunSettings::output_file)
    return Group::Output;
  if (o.kind == OptionKind::Help || o.kind == OptionKind::Version ||
      o.kind == OptionKind::VersionOut)
    return Group::Answers;
  if (o.toolkit) return Group::Toolkit;
  return o.kind == OptionKind::Flag ? Group::Switches : Group::Values;
}

// Splits `text` into words at blanks, for wrapping.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// "(default 1.0)", or, where the file modes' default is another,
// "(default X11: -markers; files: -nomarkers, ...)"; empty without one.
std::string default_part(const Option& o) {
  const OptionDefault screen = option_default(o, false);
  const OptionDefault files = option_default(o, true);
  if (screen.shown == files.shown)
    return screen.shown.empty() ? "" : "(default " + screen.shown + ")";
  return "(default " + screens_text(o.screens, " and ") + ": " + screen.shown + "; files: " +
         files.shown + ")";
}

}  // namespace

std::string usage_text(const std::string& progname) {
  static const struct {
    Group group;
    const char* label;
  } groups[] = {
      {Group::Output, " output:   "},   {Group::Switches, " switches: "},
      {Group::Values, " values:   "},   {Group::Toolkit, " toolkit:  "},
      {Group::Answers, " answers:  "},
  };
  std::string text = "usage: " + progname + " [options]\n";
  for (const auto& g : groups) {
    const std::string label = g.label;
    text += label;
    std::size_t column = label.size();
    for (const Option& o : all_options())
      if (group_of(o) == g.group) add_wrapped(text, column, "[" + option_words(o) + "]", label.size());
    text += "\n";
  }
  return text + "\n";
}

std::string help_text(const std::string& progname) {
  std::string text = usage_text(progname);
  text +=
      "Each option says where it works: X11, Wayland (root mode on a Wayland\n"
      "compositor), files (-ppm, -png, -gif, -test and -output) or every mode;\n"
      "given where it does nothing, it warns. Every option also answers to two\n"
      "dashes (--size).\n"
      "\n"
      "options:\n";
  constexpr std::size_t indent = 28;
  for (const Option& o : all_options()) {
    // The words, and the meaning from the 29th column (on a line of its
    // own after words that reach it).
    std::string entry = "  " + option_words(o);
    entry += entry.size() < indent ? std::string(indent - entry.size(), ' ')
                                   : "\n" + std::string(indent, ' ');
    std::size_t column = indent;
    std::vector<std::string> pieces = words_of(o.help ? o.help : "");
    // The mark and the default stay whole where they fit on a line.
    const std::string applies = option_applies_text(o);
    for (const std::string& part : {applies.empty() ? "" : "[" + applies + "]", default_part(o)}) {
      if (part.size() <= line_width - indent) {
        if (!part.empty()) pieces.push_back(part);
      } else {
        for (const std::string& word : words_of(part)) pieces.push_back(word);
      }
    }
    for (const std::string& piece : pieces) add_wrapped(entry, column, piece, indent);
    text += entry + "\n";
  }
  return text;
}

}  // namespace orbvis
