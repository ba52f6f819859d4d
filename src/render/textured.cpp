#include "render/textured.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "astro/sunpos.h"
#include "core/angles.h"
#include "core/messages.h"
#include "core/settings.h"
#include "render/picture.h"
#include "render/render.h"
#include "render/shade.h"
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
};

// Reads the image and builds its levels; the reason, should the file
// fail, goes to `load.error`. Runs on a worker of its own: it touches
// nothing but its own load.
void load_image(ImageLoad& load) {
  RgbImage image;
  if (!read_image_file(load.file, image, load.error)) {
    if (load.error.empty()) load.error = "unknown error";
    return;
  }
  texture_from_image(image, load.texture);
}

// Reads the images of `loads` at once, each on a thread of its own (the
// first on the calling thread).
void load_images(std::vector<ImageLoad>& loads) {
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < loads.size(); i++) {
    try {
      helpers.emplace_back(load_image, std::ref(loads[i]));
    } catch (const std::system_error&) {
      load_image(loads[i]);
    }
  }
  if (!loads.empty()) load_image(loads[0]);
  for (std::thread& t : helpers) t.join();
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

namespace {

// The rows of a textured picture are built by worker threads, each taking
// the next row not yet taken, into a ring of row buffers; the calling
// thread hands them to the sink in order as they are finished. A worker
// takes a row only when the ring has a free buffer for it, and otherwise
// sleeps until the sink frees one; the sink sleeps only for the row it
// needs next. Every wait blocks on a condition variable: a spinning wait
// costs most exactly when the machine or the writer is busy.
class RowPipeline {
 public:
  template <class Build>
  RowPipeline(int threads, int height, int ring, const Build& build)
      : height_(height), ring_(ring), done_(static_cast<std::size_t>(ring), -1) {
    build_ = [](const void* b, int y, int slot) { (*static_cast<const Build*>(b))(y, slot); };
    build_arg_ = &build;
    for (int t = 0; t < threads; t++) threads_.emplace_back([this] { work(); });
  }
  // Stops the workers (also when the sink ends the run by an exception).
  ~RowPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Waits for row y (rows are asked for in order) and returns its slot.
  int wait_for(int y) {
    const int slot = y % ring_;
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = y;
    ready_.wait(lock, [&] { return done_[static_cast<std::size_t>(slot)] == y; });
    return slot;
  }
  // Row y is with the sink: its slot may take row y + ring.
  void release(int y) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      emitted_ = y + 1;
      wake = sleepers_ > 0;
    }
    // One buffer came free: one worker can take one more row.
    if (wake) space_.notify_one();
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!stop_ && next_ < height_ && next_ >= emitted_ + ring_) {
        sleepers_++;
        space_.wait(lock);
        sleepers_--;
      }
      if (stop_ || next_ >= height_) return;
      const int y = next_++;
      lock.unlock();
      build_(build_arg_, y, y % ring_);
      lock.lock();
      done_[static_cast<std::size_t>(y % ring_)] = y;
      if (wanted_ == y) ready_.notify_one();
    }
  }
  int height_, ring_;
  std::mutex mutex_;                  // guards everything below
  std::condition_variable space_;     // a buffer came free (or stop)
  std::condition_variable ready_;     // the row the sink waits for is finished
  std::vector<int> done_;             // per slot: the row it holds, once finished
  int next_ = 0;                      // the next row to take
  int emitted_ = 0;                   // rows handed to the sink
  int wanted_ = -1;                   // the row the sink waits for
  int sleepers_ = 0;                  // workers waiting for a free buffer
  bool stop_ = false;
  void (*build_)(const void*, int, int) = nullptr;
  const void* build_arg_ = nullptr;
  std::vector<std::thread> threads_;
};

// Rows in the ring: enough for every worker to be a few rows ahead, few
// enough that the buffers stay small whatever the picture's height.
constexpr int ring_rows = 64;

// Workers: one fewer than the processor's threads (the calling thread
// hands the rows to the sink), at least one and at most 16, beyond which
// the rows come no faster than the sink takes them.
int worker_count() {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n - 1, 1, 16);
}

// A cursor standing at the first element of `list` in row y or later.
template <class T>
ListCursor cursor_at_row(const std::vector<T>& list, int y) {
  const auto it = std::partition_point(list.begin(), list.end(), [y](const T& e) { return e.row < y; });
  const int32_t next = static_cast<int32_t>(it - list.begin());
  return ListCursor{static_cast<int32_t>(list.size()) - next, next};
}

}  // namespace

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
  tf.proj = settings.proj;
  tf.pole = view_rotate(view_frame, 0, 1, 0);
  tf.shade = settings.shade != 0;
  if (tf.shade) {
    tf.night_level = shade->levels.night;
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

  std::vector<uint8_t> rows(ring_rows * 3 * w);
  auto build = [&](int y, int slot) {
    // Every worker thread has a class row of its own.
    thread_local std::vector<uint8_t> classes;
    classes.resize(w);
    uint8_t* c = classes.data();
    uint8_t* r = rows.data() + slot * 3 * w;
    ListCursor runs = cursor_at_row(picture.runs, y), points = cursor_at_row(picture.dots, y);
    fill_class_row(picture, c, y, runs, points);
    if (!tf.shade)
      flat_colour_row(tf.width, c, r);
    else if (tf.proj == ProjectionOrthographic)
      shade_row_orthographic(*shade, y, c, r);
    else if (tf.proj == ProjectionMercator)
      shade_row_mercator(*shade, y, c, r);
    else
      shade_row_cylindrical(*shade, y, c, r);
    texture_row(y, c, r, tf);
  };
  RowPipeline pipeline(worker_count(), h, ring_rows, build);
  for (int y = 0; y < h; y++) {
    sink(rows.data() + pipeline.wait_for(y) * 3 * w);
    pipeline.release(y);
  }
}

}  // namespace orbvis
