// Stands in for Plasma's shell on a test's session bus, where the real
// shell does not run: owns org.kde.plasmashell, serves
// org.kde.PlasmaShell.evaluateScript at /PlasmaShell, and writes every
// script it is given to a file, each followed by a line "----". A script
// that asks for the screens' geometry (it calls screenGeometry) is
// answered with the text given on the command line, as the shell would
// print it; every other script with nothing.
//   orbvis_plasma_recorder RECORD_FILE SCREENS_TEXT
// Once the name is owned it makes RECORD_FILE.ready.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const introspection =
    "<node><interface name='org.kde.PlasmaShell'>"
    "<method name='evaluateScript'><arg type='s' name='script' direction='in'/>"
    "<arg type='s' name='output' direction='out'/></method>"
    "</interface></node>";

std::string record_file, screens_text;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "evaluateScript") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  const gchar* script = nullptr;
  g_variant_get(parameters, "(&s)", &script);
  if (std::FILE* f = std::fopen(record_file.c_str(), "a")) {
    std::fprintf(f, "%s\n----\n", script);
    std::fclose(f);
  }
  const bool asks_screens = std::strstr(script, "screenGeometry") != nullptr;
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", asks_screens ? screens_text.c_str() : ""));
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  g_dbus_connection_register_object(bus, "/PlasmaShell", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  if (std::FILE* f = std::fopen((record_file + ".ready").c_str(), "w")) std::fclose(f);
}

void on_lost(GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RECORD_FILE SCREENS_TEXT\n", argv[0]);
    return 2;
  }
  record_file = argv[1];
  screens_text = argv[2];
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.plasmashell", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_lost,
                 loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
