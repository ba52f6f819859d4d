#include "render/picture.h"

#include <algorithm>
#include <exception>

#include "core/worker_pool.h"
#include "render/render.h"

namespace orbvis {

namespace {

// The day, night and cloud images of picture p, read unless they are held.
// A day or night image that cannot be read stops the run before the back
// end has written anything.
void prepare_images(const Settings& settings, PictureRun& run, Picture& p) {
  // The cloud image is read beside the day and night images (it touches
  // nothing of theirs), on a thread of its own when there is one.
  const int64_t time = p.positions.time;
  std::exception_ptr cloud_failure;
  run_parts(settings.cloudmap.empty() ? 1 : 2, [&](int part) {
    if (part == 0) {
      run.maps.prepare(settings, time, p.day_map, p.night_map);
      return;
    }
    try {
      p.cloud_map = run.maps.prepare_clouds(settings, time);
    } catch (...) {
      cloud_failure = std::current_exception();
    }
  });
  if (cloud_failure) std::rethrow_exception(cloud_failure);
}

}  // namespace

Picture make_picture(const Settings& settings, PictureRun& run) {
  Picture p;
  p.width = settings.wdth;
  p.height = settings.hght;
  p.ring = &run.ring;
  // The threads of the picture's crews (the scan's and the rows') start
  // now in the background, while this one works out the positions and
  // the view: made when a crew is taken, they would hold it up.
  start_workers_ahead(std::max(scan_threads_for(settings, run.scan) - 1, row_workers_of(settings)));
  p.positions = picture_positions(settings, run.clock);
  // Reading the images takes longest: it starts first, on a thread of its
  // own, while this one works out the view, the runs and the dots, which
  // touch nothing of the images' (the run's scan state and spare lists are
  // the view's alone).
  std::exception_ptr image_failure;
  run_parts(surface_maps_on(settings) ? 2 : 1, [&](int part) {
    if (part == 0) {
      p.view = make_view_frame(settings, p.positions.view_lat, p.positions.view_lon, p.positions.rot);
      p.runs = build_scan_runs(settings, p.view, run.scan, std::move(run.spare_runs));
      p.dots = build_scan_points(settings, p.view, std::move(run.spare_dots));
      return;
    }
    try {
      prepare_images(settings, run, p);
    } catch (...) {
      image_failure = std::current_exception();
    }
  });
  if (image_failure) std::rethrow_exception(image_failure);
  return p;
}

void render_picture(const Settings& settings, PictureRun& run, const PictureSink& sink) {
  Picture picture = make_picture(settings, run);
  const RowSink rows = sink.overlay ? sink.overlay(sink.row, picture) : sink.row;
  if (sink.begin) sink.begin(picture);
  render_image(settings, picture, rows);
  if (sink.end) sink.end(picture);
  run.spare_runs = std::move(picture.runs);
  run.spare_dots = std::move(picture.dots);
}

void picture_images_prepare(const Settings& settings, PictureRun& run) {
  if (!surface_maps_on(settings)) return;
  const Positions positions = picture_positions(settings, run.clock);
  const Texture* day = nullptr;
  const Texture* night = nullptr;
  run.maps.prepare(settings, positions.time, day, night);
}

}  // namespace orbvis
