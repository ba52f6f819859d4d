#include "desktop/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/messages.h"

namespace orbvis {

GDBusConnection* session_bus(DesktopSession& session, const std::string& what) {
  GDBusConnection*& bus = session.bus;
  if (bus) return bus;
  // GDBus would otherwise start a bus of its own (dbus-launch), on which
  // no desktop service listens.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime || !*runtime || stat((std::string(runtime) + "/bus").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      issue_fatal(("cannot reach " + what +
                   ": no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus)")
                      .c_str());
  }
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    const std::string reason = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    issue_fatal(("cannot reach " + what + ": the D-Bus session bus does not answer (" + reason + ")").c_str());
  }
  // A bus that goes away must not end the process by itself: the next
  // call fails with a message of ours.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

GVariant* call_method(GDBusConnection* bus, const char* service, const char* path, const char* interface,
                      const char* method, GVariant* parameters, std::string& error, int timeout_ms) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &failure);
  if (!reply) {
    error = failure ? failure->message : "no reply";
    if (failure) g_error_free(failure);
  }
  return reply;
}

}  // namespace orbvis
