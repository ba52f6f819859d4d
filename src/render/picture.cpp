#include "render/picture.h"

#include "astro/positions.h"
#include "render/textured.h"
#include "scan/dots.h"
#include "scan/scan.h"

namespace orbvis {

void render_picture(const PictureSink& sink) {
  // The dots use the view that the scan converter sets up, and both use
  // the positions of this picture's moment.
  update_positions();
  build_scan_runs();
  build_scan_points();
  // A day or night image that cannot be read stops the run before the
  // back end has written anything.
  if (surface_maps_on()) surface_maps_prepare();
  const RowSink rows = sink.overlay ? sink.overlay(sink.row) : sink.row;
  if (sink.begin) sink.begin();
  render_image(rows);
  if (sink.end) sink.end();
}

void picture_images_prepare() {
  if (!surface_maps_on()) return;
  update_positions();
  surface_maps_prepare();
}

}  // namespace orbvis
