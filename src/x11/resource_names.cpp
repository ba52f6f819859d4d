#include "x11/resource_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "core/near_words.h"
#include "core/options.h"

namespace orbvis {

namespace {

// Our resources' instance names: the option table's, the toolkit's that it
// reads for every program, and Xt's own application-level one.
std::vector<std::string> our_resources() {
  std::vector<std::string> names = {"customization"};
  for (const Option& o : all_options()) {
    if (o.resource) names.push_back(o.resource);
    if (o.toolkit_specifier) names.push_back(o.toolkit_specifier + 1);
  }
  return names;
}

// A class name is the instance name with a capital first letter.
std::string instance_form(std::string name) {
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

struct Scan {
  XrmQuark name, cls;
  const std::vector<std::string>* monitors;
  std::string what;  // "monitor" or "output"
  std::vector<std::string> known;
  std::set<std::string> said;
  std::vector<std::string> warnings;

  void warn(const std::string& text) {
    if (said.insert(text).second) warnings.push_back(text);
  }
};

// "*prj", "orbvis.RIGHT.proj".
std::string entry_text(XrmBindingList bindings, XrmQuarkList quarks, int count,
                       const std::string& last) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (bindings[i] == XrmBindLoosely) text += "*";
    else if (i > 0) text += ".";
    text += i == count - 1 ? last : XrmQuarkToString(quarks[i]);
  }
  return text;
}

Bool check_entry(XrmDatabase*, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation*,
                 XrmValue*, XPointer closure) {
  Scan& scan = *reinterpret_cast<Scan*>(closure);
  int count = 0;
  while (quarks[count] != NULLQUARK) ++count;
  if (count == 0) return False;
  const bool ours = quarks[0] == scan.name || quarks[0] == scan.cls;
  // A loose entry of one part reaches every program; longer ones name
  // programs, widgets or monitors of their own.
  const bool loose = !ours && bindings[0] == XrmBindLoosely && count == 1;
  if (!ours && !loose) return False;

  const std::string resource = XrmQuarkToString(quarks[count - 1]);
  const std::string instance = instance_form(resource);
  const bool known =
      std::find(scan.known.begin(), scan.known.end(), instance) != scan.known.end();
  const int parts = count - (ours ? 1 : 0);  // after the application's part
  if (!known || parts > 2) {
    const std::string hint = nearest_word(instance, scan.known);
    if (loose && hint.empty()) return False;
    std::string text = "unknown resource " + entry_text(bindings, quarks, count, resource);
    if (!hint.empty() && parts <= 2) {
      // The hint in the entry's own letter case: a class stays a class.
      std::string fixed = hint;
      if (std::isupper(static_cast<unsigned char>(resource[0])))
        fixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(fixed[0])));
      text += " (did you mean " + entry_text(bindings, quarks, count, fixed) + "?)";
    }
    scan.warn(text);
    return False;
  }
  if (parts == 2) {
    // "<name>.<monitor>.<resource>": the monitor's class and "?" stand for
    // every monitor.
    const std::string monitor = XrmQuarkToString(quarks[1]);
    const std::vector<std::string>& names = *scan.monitors;
    if (monitor == "Monitor" || monitor == "?" ||
        std::find(names.begin(), names.end(), monitor) != names.end())
      return False;
    std::string list;
    for (const std::string& m : names) list += (list.empty() ? "" : ", ") + m;
    const std::string& what = scan.what;
    scan.warn("resource " + entry_text(bindings, quarks, count, resource) + " names no " + what +
              " (" +
              (names.empty()       ? "the display has no " + what + "s"
               : names.size() == 1 ? "the only " + what + " is " + list
                                   : "the " + what + "s are " + list) +
              ")");
  }
  return False;  // on to the next entry
}

}  // namespace

std::vector<std::string> resource_name_warnings(XrmDatabase db, const std::string& name,
                                                const std::string& cls,
                                                const std::vector<std::string>& monitors,
                                                const std::string& what) {
  if (!db) return {};
  Scan scan{XrmStringToQuark(name.c_str()), XrmStringToQuark(cls.c_str()), &monitors, what,
            our_resources(), {}, {}};
  XrmQuark none[] = {NULLQUARK};
  XrmEnumerateDatabase(db, none, none, XrmEnumAllLevels, check_entry,
                       reinterpret_cast<XPointer>(&scan));
  return scan.warnings;
}

}  // namespace orbvis
