#include "render/picture.h"

#include <system_error>
#include <thread>

#include "render/render.h"

namespace orbvis {

Picture make_picture(const Settings& settings, PictureRun& run) {
  Picture p;
  p.width = settings.wdth;
  p.height = settings.hght;
  p.positions = picture_positions(settings, run.clock);
  p.view = make_view_frame(settings, p.positions.view_lat, p.positions.view_lon, p.positions.rot);
  p.runs = build_scan_runs(settings, p.view, run.scan, std::move(run.spare_runs));
  p.dots = build_scan_points(settings, p.view, std::move(run.spare_dots));
  // A day or night image that cannot be read stops the run before the
  // back end has written anything.
  if (surface_maps_on(settings)) {
    // The cloud image is read beside the day and night images (it touches
    // nothing of theirs), on a thread of its own when there is one.
    const int64_t time = p.positions.time;
    std::thread clouds;
    if (!settings.cloudmap.empty()) {
      try {
        clouds = std::thread([&] { p.cloud_map = run.maps.prepare_clouds(settings, time); });
      } catch (const std::system_error&) {
        p.cloud_map = run.maps.prepare_clouds(settings, time);
      }
    }
    try {
      run.maps.prepare(settings, time, p.day_map, p.night_map);
    } catch (...) {
      if (clouds.joinable()) clouds.join();
      throw;
    }
    if (clouds.joinable()) clouds.join();
  }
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
