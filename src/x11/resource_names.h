// The resource entries that reach this program but name nothing it reads:
// a resource that is not one of ours (a typing error such as "*prj"), or a
// per-monitor entry for a monitor the display does not have. Each gets one
// warning; the database itself is left as it is.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <string>
#include <vector>

namespace orbvis {

// The warnings for the entries of `db`, each once, in the database's
// order: "unknown resource <entry>" (with " (did you mean <entry>?)" when
// one of ours is close) for an entry under the application's `name` or
// `cls` whose resource is not one of ours, or for a "*<resource>" entry
// whose resource is close to one of ours (loose entries serve every
// program, so only a likely typing error is ours to name); and
// "resource <entry> names no monitor (the monitors are A, B)" for an
// entry "<name>.<monitor>.<resource>" whose monitor is not in `monitors`
// (`what` names them: "monitor", or "output" on Wayland).
std::vector<std::string> resource_name_warnings(XrmDatabase db, const std::string& name,
                                                const std::string& cls,
                                                const std::vector<std::string>& monitors,
                                                const std::string& what = "monitor");

}  // namespace orbvis
