#include "render/textured.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <new>
#include <string>
#include <vector>

#include "astro/sunpos.h"
#include "core/angles.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "render/atmosphere.h"
#include "render/picture.h"
#include "render/render.h"
#include "render/row_bands.h"
#include "render/shade.h"
#include "render/twilight_lines.h"
#include "texture/image_file.h"
#include "texture/month_file.h"

namespace orbvis {

namespace {

using CachedImage = SurfaceMaps::Image;

CachedImage* cached(std::list<CachedImage>& cached_images, const std::string& file) {
  for (CachedImage& c : cached_images)
    if (c.file == file) return &c;
  return nullptr;
}

// One slot of the current picture and the file its pattern picks.
struct Wanted {
  std::string user, file;
  const char* option;
  const Texture** now;
};

// One file to read, and what came of it.
struct ImageLoad {
  std::string file;
  const char* option = nullptr;
  Texture texture;
  std::string error;  // why it could not be read; empty when it was
  AlphaUse alpha = AlphaUse::lay_on_black;
};

// Reads the image and builds its levels; the reason, should the file
// fail, goes to `load.error`. Runs on a worker of its own: it touches
// nothing but its own load.
void load_image(ImageLoad& load) {
  // A worker must not throw (that would end the process): a run whose
  // memory cannot hold the image, or its reduced levels (a third more),
  // is told so as the reader tells it.
  int w = 0, h = 0;
  try {
    RgbImage image;
    if (!read_image_file(load.file, image, load.error, load.alpha)) {
      if (load.error.empty()) load.error = "unknown error";
      return;
    }
    w = image.width;
    h = image.height;
    texture_from_image(image, load.texture);
  } catch (const std::bad_alloc&) {
    load.texture = Texture{};
    load.error = w > 0 ? no_room_for_image(static_cast<std::size_t>(w), static_cast<std::size_t>(h)) : "out of memory";
  }
}

// Reads the images of `loads` at once, each on a thread of its own (the
// first on the calling thread).
void load_images(std::vector<ImageLoad>& loads) {
  run_parts(static_cast<int>(loads.size()), [&loads](int i) { load_image(loads[static_cast<std::size_t>(i)]); });
}

}  // namespace

void SurfaceMaps::prepare(const Settings& settings, int64_t time, const Texture*& day_now,
                          const Texture*& night_now) {
  std::list<CachedImage>& cached_images = images;
  const int month = utc_fields(time).month;
  day_now = night_now = nullptr;
  std::vector<Wanted> wanted{{"-daymap " + settings.daymap, month_file(settings.daymap, month), "-daymap", &day_now}};
  if (!settings.nightmap.empty())
    wanted.push_back({"-nightmap " + settings.nightmap, month_file(settings.nightmap, month), "-nightmap", &night_now});
  // A slot whose pattern picks another file lets its old one go first,
  // unless another slot uses it: a month's change never holds an old and a
  // new image of one slot at once.
  auto is_wanted = [&](const std::string& file) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.file == file; });
  };
  for (auto it = cached_images.begin(); it != cached_images.end();) {
    for (const Wanted& w : wanted)
      if (it->file != w.file) std::erase(it->users, w.user);
    it = it->users.empty() && !is_wanted(it->file) ? cached_images.erase(it) : std::next(it);
  }
  std::vector<ImageLoad> loads;
  loads.reserve(wanted.size());
  for (const Wanted& w : wanted) {
    const bool listed = std::any_of(loads.begin(), loads.end(), [&](const ImageLoad& l) { return l.file == w.file; });
    if (!cached(cached_images, w.file) && !listed) loads.push_back(ImageLoad{w.file, w.option, {}, {}});
  }
  load_images(loads);
  // The images read are kept even when another failed: the next try
  // reads only what is missing.
  for (ImageLoad& l : loads)
    if (l.error.empty()) cached_images.push_back(CachedImage{l.file, std::move(l.texture), {}});
  for (const ImageLoad& l : loads)
    if (!l.error.empty())
      fail_picture("cannot read " + std::string(l.option) + " image " + l.file + " (" + l.error + ")");
  for (const Wanted& w : wanted) {
    CachedImage* c = cached(cached_images, w.file);
    if (std::find(c->users.begin(), c->users.end(), w.user) == c->users.end()) c->users.push_back(w.user);
    *w.now = &c->texture;
  }
}

const Texture* SurfaceMaps::prepare_clouds(const Settings& settings, int64_t time) {
  if (settings.cloudmap.empty()) return nullptr;
  const UtcFields t = utc_fields(time);
  const std::string file =
      month_file(moment_pattern(settings.cloudmap, static_cast<long long>(t.year), t.day, t.hour), t.month);
  std::string error;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    error = std::strerror(errno);
  } else {
    const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (clouds.held && file == clouds.file && mtime == clouds.mtime_ns && st.st_size == clouds.size)
      return &clouds.texture;
    // The cover is the image's alpha when it has one, else its brightness.
    ImageLoad load{file, "-cloudmap", {}, {}, AlphaUse::as_grey};
    load_image(load);
    if (load.error.empty()) {
      clouds.file = file;
      clouds.texture = std::move(load.texture);
      clouds.held = true;
      clouds.mtime_ns = mtime;
      clouds.size = st.st_size;
      clouds.warned.clear();
      return &clouds.texture;
    }
    error = load.error;
  }
  const std::string text = "cannot read -cloudmap image " + file + " (" + error + "), " +
                           (clouds.held ? "keeping the last one" : "no clouds until it can be read");
  if (text != clouds.warned) issue_warning(text.c_str());
  clouds.warned = text;
  return clouds.held ? &clouds.texture : nullptr;
}

namespace {

// A textured pixel costs about as much as this many flat ones: the number
// of workers and the band follow from what the rows cost, not their size.
constexpr std::size_t textured_cost = 16;
// A band of about this many pixels takes a millisecond or two: handing it
// over (a wake-up and a sleep) is then a small part of it, and the last
// bands of a picture still spread over the workers (measured with
// bench/process_bench: fewer, larger bands cut the system time by a third).
constexpr std::size_t band_pixels = 32 * 1024;

}  // namespace

int textured_row_workers(std::size_t pixels) { return row_workers_for(pixels, textured_cost); }

void render_textured(const Settings& settings, const Picture& picture, const ShadeSetup* shade,
                     RowSink sink) {
  const ViewFrame& view_frame = picture.view;
  const int h = settings.hght;
  const std::size_t w = static_cast<std::size_t>(std::max(settings.wdth, 0));
  TextureFrame tf;
  tf.width = settings.wdth;
  tf.view = &picture.view;
  tf.day = picture.day_map;
  tf.night = settings.nightmap.empty() ? nullptr : picture.night_map;
  tf.clouds = picture.cloud_map;
  tf.proj = settings.proj;
  tf.pole = view_rotate(view_frame, 0, 1, 0);
  tf.shade = settings.shade || settings.twilight;
  const bool lines = settings.twilight_lines;
  const bool rim = tf.proj == ProjectionOrthographic && atmosphere_on(settings.atmosphere, true);
  if (tf.shade) {
    tf.night_level = shade->levels.night;
    tf.sun = shade->sun;
    tf.day_level = static_cast<int>(std::min(settings.day * percent_to_level, 255.0));
  }
  std::vector<double> col_sin, col_cos;
  if (tf.proj != ProjectionOrthographic) {
    // Room for a whole lane group past the last column, in any build.
    col_sin.resize(w + texture_max_lanes);
    col_cos.resize(w + texture_max_lanes);
    for (std::size_t i = 0; i < w; i++) {
      const double lam = (static_cast<double>(i) + 0.5 - view_frame.origin_x) * view_frame.units_per_pixel;
      col_sin[i] = std::sin(lam);
      col_cos[i] = std::cos(lam);
    }
    tf.col_sin = col_sin.data();
    tf.col_cos = col_cos.data();
  }

  // Every worker thread has a class row of its own (made here: a worker
  // that allocates gets a memory arena of its own).
  const int workers = textured_row_workers(w * static_cast<std::size_t>(std::max(h, 0)));
  std::vector<std::vector<uint8_t>> classes_of(static_cast<std::size_t>(workers) + 1, std::vector<uint8_t>(w));
  auto build = [&](int first, int count, uint8_t* out, int worker) {
    uint8_t* c = classes_of[static_cast<std::size_t>(worker)].data();
    ListCursors at = cursors_at_row(picture, first);
    for (int y = first; y < first + count; y++) {
      uint8_t* r = out + static_cast<std::size_t>(y - first) * 3 * w;
      fill_class_row(picture, c, y, at.runs, at.points);
      if (!tf.shade)
        flat_colour_row(tf.width, c, r);
      else if (tf.proj == ProjectionOrthographic)
        shade_row_orthographic(*shade, y, c, r);
      else if (tf.proj == ProjectionMercator)
        shade_row_mercator(*shade, y, c, r);
      else
        shade_row_cylindrical(*shade, y, c, r);
      texture_row(y, c, r, tf);
      if (lines) twilight_lines_row(*shade, tf.proj, y, c, r);
      if (rim) atmosphere_row(*shade, y, c, r);
    }
  };
  const int band = static_cast<int>(std::clamp<std::size_t>(band_pixels / std::max<std::size_t>(w, 1), 1, 16));
  build_rows_in_bands(BandPlan{h, 3 * w, band, workers, picture.ring}, build, sink);
}

}  // namespace orbvis
