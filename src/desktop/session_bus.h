// The D-Bus session bus, through which the desktops' settings services
// (dconf, xfconf, Plasma's shell, Mutter) are reached.
#pragma once

#include <gio/gio.h>

#include <string>

namespace orbvis {

// What the desktop run keeps of its connections: the session bus, and
// the background's GSettings with whether it has the dark style's key.
struct DesktopSession {
  GDBusConnection* bus = nullptr;
  GSettings* background = nullptr;
  bool has_dark_key = false;
};

// The session bus, connected on the first call and kept in `session` for
// the run. Without one (no DBUS_SESSION_BUS_ADDRESS and no
// $XDG_RUNTIME_DIR/bus, or a bus that does not answer) the run ends with
// "cannot reach <what>: ..." naming what was tried.
GDBusConnection* session_bus(DesktopSession& session, const std::string& what);

// Calls `method` of `interface` at `path` of the bus name `service` and
// returns the reply (null after an error, whose text goes to `error`);
// the caller unrefs the reply. `timeout_ms` bounds the wait.
GVariant* call_method(GDBusConnection* bus, const char* service, const char* path, const char* interface,
                      const char* method, GVariant* parameters, std::string& error, int timeout_ms = 10000);

}  // namespace orbvis
