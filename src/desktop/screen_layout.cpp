/*
 * Turns Mutter's display state into rectangles, and fits a list of rectangles into one canvas.
 * current_modes first boils the physical monitors down to connector and pixel size;
 * mutter_layout_from_state then walks the logical monitors, which hold place, scale and transform,
 * and looks up each size by connector. canvas_of works on such a list whatever its source.
 */
#include "desktop/screen_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace orbvis {

namespace {

// A monitor without a current mode keeps 0 by 0, which later drops its logical monitor.
struct MonitorMode {
  std::string connector;
  int width = 0, height = 0;  // of the current mode
};

// The current mode of every monitor in the reply's list of monitors,
// a((ssss)a(siiddada{sv})a{sv}).
std::vector<MonitorMode> current_modes(GVariant* monitors) {
  std::vector<MonitorMode> out;
  GVariantIter monitor_iter;
  g_variant_iter_init(&monitor_iter, monitors);
  // The iterator and g_variant_get_child_value both hand out new references, hence an unref for
  // each child.
  while (GVariant* monitor = g_variant_iter_next_value(&monitor_iter)) {
    GVariant* spec = g_variant_get_child_value(monitor, 0);
    GVariant* modes = g_variant_get_child_value(monitor, 1);
    const gchar* connector = nullptr;
    g_variant_get_child(spec, 0, "&s", &connector);
    // connector is borrowed from spec; the string copies it, so the result outlives the reply.
    MonitorMode m{connector ? connector : ""};
    GVariantIter mode_iter;
    g_variant_iter_init(&mode_iter, modes);
    while (GVariant* mode = g_variant_iter_next_value(&mode_iter)) {
      gint32 w = 0, h = 0;
      g_variant_get_child(mode, 1, "i", &w);
      g_variant_get_child(mode, 2, "i", &h);
      GVariant* props = g_variant_get_child_value(mode, 6);
      gboolean current = FALSE;
      g_variant_lookup(props, "is-current", "b", &current);
      g_variant_unref(props);
      if (current) {
        m.width = w;
        m.height = h;
      }
      g_variant_unref(mode);
    }
    out.push_back(m);
    g_variant_unref(modes);
    g_variant_unref(spec);
    g_variant_unref(monitor);
  }
  return out;
}

}  // namespace

std::vector<ScreenArea> mutter_layout_from_state(GVariant* state) {
  std::vector<ScreenArea> areas;
  // Checking the whole type once lets the reads below, and those in current_modes, use fixed
  // positions and formats without checks of their own.
  if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE("(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")))
    return areas;
  GVariant* monitors = g_variant_get_child_value(state, 1);
  GVariant* logical = g_variant_get_child_value(state, 2);
  GVariant* props = g_variant_get_child_value(state, 3);
  guint32 layout_mode = 1;  // logical, Mutter's default
  // A lookup that finds no layout-mode leaves the default in place.
  g_variant_lookup(props, "layout-mode", "u", &layout_mode);
  const std::vector<MonitorMode> modes = current_modes(monitors);

  GVariantIter iter;
  g_variant_iter_init(&iter, logical);
  while (GVariant* lm = g_variant_iter_next_value(&iter)) {
    gint32 x = 0, y = 0;
    gdouble scale = 1;
    guint32 transform = 0;
    g_variant_get_child(lm, 0, "i", &x);
    g_variant_get_child(lm, 1, "i", &y);
    g_variant_get_child(lm, 2, "d", &scale);
    g_variant_get_child(lm, 3, "u", &transform);
    GVariant* specs = g_variant_get_child_value(lm, 5);
    const gchar* connector = nullptr;
    if (g_variant_n_children(specs) > 0) {
      GVariant* first = g_variant_get_child_value(specs, 0);
      g_variant_get_child(first, 0, "&s", &connector);
      ScreenArea area{connector ? connector : "", x, y, 0, 0};
      // A connector missing from modes leaves the area at 0 by 0, and the size test below drops
      // it.
      for (const MonitorMode& m : modes)
        if (m.connector == area.name) {
          area.width = m.width;
          area.height = m.height;
        }
      // Transforms 1, 3, 5 and 7 turn the monitor by 90 or 270 degrees.
      if (transform % 2 == 1) std::swap(area.width, area.height);
      // Other layout modes keep the mode's pixels. Here 2560x1440 at scale 1.5 becomes 1707x960,
      // since 1706.67 is rounded to the nearest whole pixel.
      if (layout_mode == 1 && scale > 0) {
        area.width = static_cast<int>(std::lround(area.width / scale));
        area.height = static_cast<int>(std::lround(area.height / scale));
      }
      if (area.width > 0 && area.height > 0) areas.push_back(area);
      g_variant_unref(first);
    }
    g_variant_unref(specs);
    g_variant_unref(lm);
  }
  g_variant_unref(props);
  g_variant_unref(logical);
  g_variant_unref(monitors);
  return areas;
}

Canvas canvas_of(const std::vector<ScreenArea>& monitors) {
  Canvas c;
  if (monitors.empty()) return c;
  // The extremes start at the opposite ends of the range, so the first monitor replaces all four.
  // The early return matters: with no monitors, x1 - x0 would overflow.
  long x0 = LONG_MAX, y0 = LONG_MAX, x1 = LONG_MIN, y1 = LONG_MIN;
  for (const ScreenArea& m : monitors) {
    x0 = std::min<long>(x0, m.x);
    y0 = std::min<long>(y0, m.y);
    x1 = std::max<long>(x1, static_cast<long>(m.x) + m.width);
    y1 = std::max<long>(y1, static_cast<long>(m.y) + m.height);
  }
  // Where long is wider than int, monitors far apart can span more than an int holds; the size is
  // then capped.
  c.width = static_cast<int>(std::min<long>(x1 - x0, INT_MAX));
  c.height = static_cast<int>(std::min<long>(y1 - y0, INT_MAX));
  for (ScreenArea m : monitors) {
    m.x = static_cast<int>(m.x - x0);
    m.y = static_cast<int>(m.y - y0);
    c.areas.push_back(m);
  }
  return c;
}

}  // namespace orbvis
