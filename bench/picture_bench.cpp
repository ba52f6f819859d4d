// Time per picture of each projection, shaded and flat, written as PPM and
// as PNG to /dev/null, for a few picture sizes; beside it the time this
// machine needs to copy the same number of bytes from a cached file to
// /dev/null, the floor for producing those bytes. Every figure is the
// median of several runs of the whole per-picture pipeline.
//
//   picture_bench            the table
//   picture_bench png        PNG size and time by coder (zlib level, strategy), filter
//   picture_bench zoom       close views (finer coastline levels) beside the
//                            whole globe of the same size, and their ratio
//   picture_bench annotated  PPM and PNG pictures with the markers and the
//                            label beside the same pictures without them
//   picture_bench daymap     pictures coloured from a 2048 x 1024 day image
//                            and a night image, beside the flat and shaded
//                            ones (target: 4K globe within 15 x the floor)
//   picture_bench levels     the reduced levels of images of a few sizes
//                            (2048 x 1024 and 7200 x 3600, halving evenly,
//                            and 2700 x 1350, odd from the second level),
//                            built as an image read is
//   picture_bench one W H P S F N
//                            N pictures of one kind only (P 0 orthographic,
//                            1 Mercator, 2 cylindrical; S 1 shaded, 0 flat;
//                            F ppm or png), for a profiler to look at
#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "output/png_writer.h"
#include "output/ppm.h"
#include "render/picture.h"
#include "scan/scan.h"
#include "text/annotate.h"
#include "texture/texture.h"

using namespace orbvis;
using Clock = std::chrono::steady_clock;

namespace {

enum Format { FormatPPM, FormatPNG };

struct Size {
  int w, h;
};

const Size sizes[] = {{512, 512}, {1920, 1080}, {3840, 2160}};
const char* const proj_names[] = {"orthographic", "mercator", "cylindrical"};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The pictures being timed, and the run they belong to (its images are
// read once and kept, as a -wait run keeps them).
Settings settings;
PictureRun run;

void set_picture(int w, int h, Projection proj, bool shade) {
  settings = default_settings();
  settings.run.output_mode = OutputModePPM;
  settings.wdth = w;
  settings.hght = h;
  settings.proj = proj;
  settings.shade = shade;
  settings.fixed_time = 1750000000;  // 2025-06-15 15:06 UTC
  settings.view_lat = 20;
  settings.view_lon = 10;
}

// One picture through the whole pipeline into `out`, PNG with the
// compression given or (null) the one that suits the picture; seconds.
double one_picture(Format format, std::FILE* out, const PngCompression* compression = nullptr) {
  const auto t0 = Clock::now();
  // Without markers and label the writer gets the rows itself.
  if (format == FormatPPM)
    write_ppm_picture(settings, run, out);
  else
    write_png_picture(settings, run, out, compression);
  std::fflush(out);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double picture_time(Format format, std::FILE* out, int runs, const PngCompression* compression = nullptr) {
  std::vector<double> t;
  for (int i = 0; i < runs; i++) t.push_back(one_picture(format, out, compression));
  return median(t);
}

// Copying `bytes` from a file in the page cache to /dev/null with read and
// write of 128 KiB blocks, as cat does.
double copy_floor(std::size_t bytes, int runs) {
  char path[] = "/tmp/orbvis-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  std::vector<char> block(1 << 17, 'x');
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t n = std::min(block.size(), bytes - done);
    if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
    done += n;
  }
  const int null_fd = open("/dev/null", O_WRONLY);
  std::vector<double> t;
  for (int i = 0; i < runs + 1; i++) {
    lseek(fd, 0, SEEK_SET);
    const auto t0 = Clock::now();
    ssize_t n;
    while ((n = read(fd, block.data(), block.size())) > 0)
      if (write(null_fd, block.data(), static_cast<std::size_t>(n)) != n) break;
    if (i > 0) t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  close(null_fd);
  close(fd);
  unlink(path);
  return median(t);
}

void table() {
  std::FILE* null = std::fopen("/dev/null", "w");
  std::printf("%-11s %-12s %-6s %-4s %10s %10s %8s\n", "size", "projection", "shade", "fmt",
              "ms/picture", "floor ms", "x floor");
  for (const Size& s : sizes) {
    const std::size_t bytes = static_cast<std::size_t>(s.w) * s.h * 3 + 20;
    const int runs = s.w >= 3840 ? 7 : 11;
    const double floor_s = copy_floor(bytes, 15);
    for (int p = 0; p < 3; p++)
      for (bool shade : {true, false})
        for (Format f : {FormatPPM, FormatPNG}) {
          set_picture(s.w, s.h, static_cast<Projection>(p), shade);
          one_picture(f, null);  // warm-up
          const double t = picture_time(f, null, runs);
          std::printf("%5dx%-5d %-12s %-6s %-4s %10.2f %10.2f %8.1f\n", s.w, s.h, proj_names[p],
                      shade ? "shaded" : "flat", f == FormatPPM ? "ppm" : "png", t * 1e3,
                      floor_s * 1e3, t / floor_s);
          std::fflush(stdout);
        }
  }
  std::fclose(null);
}

struct PngChoice {
  const char* name;
  bool zlib;
  int level, strategy, filters;
};

void png_choices() {
  const PngChoice choices[] = {
      {"level 1, none", true, 1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE},
      {"level 1, sub", true, 1, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
      {"level 1, up", true, 1, Z_DEFAULT_STRATEGY, PNG_FILTER_UP},
      {"level 2, sub", true, 2, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
      {"level 3, sub", true, 3, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
      {"level 3, none", true, 3, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE},
      {"level 3, paeth", true, 3, Z_DEFAULT_STRATEGY, PNG_FILTER_PAETH},
      {"level 3, all", true, 3, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS},
      {"level 4, sub", true, 4, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
      {"level 4, up", true, 4, Z_DEFAULT_STRATEGY, PNG_FILTER_UP},
      {"level 5, sub", true, 5, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
      {"level 6, sub", true, 6, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
      {"level 6, all", true, 6, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS},
      {"level 9, all", true, 9, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS},
      {"rle 6, sub", true, 6, Z_RLE, PNG_FILTER_SUB},
      {"rle 6, up", true, 6, Z_RLE, PNG_FILTER_UP},
      {"rle 6, all", true, 6, Z_RLE, PNG_ALL_FILTERS},
      {"runs, sub", false, 0, 0, PNG_FILTER_SUB},
      {"runs, up", false, 0, 0, PNG_FILTER_UP},
      {"runs, paeth", false, 0, 0, PNG_FILTER_PAETH},
      {"runs, all", false, 0, 0, PNG_ALL_FILTERS},
  };
  std::printf("%-16s %-12s %-6s %10s %10s\n", "coder, filter", "projection", "shade", "bytes",
              "ms/picture");
  for (const PngChoice& c : choices) {
    const PngCompression compression{c.zlib, c.level, c.strategy, c.filters};
    for (int p = 0; p < 3; p++)
      for (bool shade : {true, false}) {
        if (p == 2) continue;  // like Mercator
        set_picture(1920, 1080, static_cast<Projection>(p), shade);
        std::FILE* f = std::tmpfile();
        one_picture(FormatPNG, f, &compression);
        const long bytes = std::ftell(f);
        std::fclose(f);
        std::FILE* null = std::fopen("/dev/null", "w");
        const double t = picture_time(FormatPNG, null, 5, &compression);
        std::fclose(null);
        std::printf("%-16s %-12s %-6s %10ld %10.2f\n", c.name, proj_names[p],
                    shade ? "shaded" : "flat", bytes, t * 1e3);
      }
  }
}

// A 2048 x 1024 JPEG of coloured noise, smooth enough to compress like a
// photograph: the bench's stand-in for a day or night image.
std::string noise_image(const char* name, unsigned seed) {
  const int w = 2048, h = 1024;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  unsigned x = seed;
  for (std::size_t i = 0; i < rgb.size(); i++) {
    x = x * 1103515245u + 12345u;
    const int prev = i >= 3 ? rgb[i - 3] : 128;
    rgb[i] = static_cast<unsigned char>(std::clamp(prev + static_cast<int>((x >> 16) % 9) - 4, 0, 255));
  }
  const std::string path = std::string("/tmp/orbvis-bench-") + name + ".png";
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  return path;
}

void daymap_table() {
  const std::string day = noise_image("day", 1), night = noise_image("night", 2);
  std::FILE* null = std::fopen("/dev/null", "w");
  std::printf("%-11s %-12s %-14s %-4s %10s %10s %8s\n", "size", "projection", "colours", "fmt",
              "ms/picture", "floor ms", "x floor");
  for (const Size& s : {Size{1920, 1080}, Size{3840, 2160}}) {
    const std::size_t bytes = static_cast<std::size_t>(s.w) * s.h * 3 + 20;
    const double floor_s = copy_floor(bytes, 15);
    for (int p = 0; p < 3; p++)
      for (int kind = 0; kind < 3; kind++) {
        set_picture(s.w, s.h, static_cast<Projection>(p), 1);
        // From 20 N 10 E, with the Sun over 23 N 46 W: day, night and the
        // terminator between them, all in view.
        settings.viewpoint_kind = ViewpointFixed;
        if (kind >= 1) settings.daymap = day;
        if (kind == 2) settings.nightmap = night;
        one_picture(FormatPPM, null);  // warm-up, and the images read
        const double t = picture_time(FormatPPM, null, 9);
        const char* what = kind == 0 ? "shaded" : kind == 1 ? "day image" : "day and night";
        std::printf("%5dx%-5d %-12s %-14s %-4s %10.2f %10.2f %8.1f\n", s.w, s.h, proj_names[p], what, "ppm",
                    t * 1e3, floor_s * 1e3, t / floor_s);
        std::fflush(stdout);
      }
  }
  std::fclose(null);
  unlink(day.c_str());
  unlink(night.c_str());
}

void levels_table() {
  std::printf("%-11s %10s %10s\n", "image", "ms/levels", "fastest");
  for (const Size& s : {Size{2048, 1024}, Size{2700, 1350}, Size{7200, 3600}}) {
    RgbImage noise{s.w, s.h, ImageBytes(static_cast<std::size_t>(s.w) * s.h * 3 + 1)};
    unsigned x = 7;
    for (uint8_t& b : noise.rgb) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    std::vector<double> t;
    for (int i = 0; i < 15; i++) {
      RgbImage image = noise;  // texture_from_image takes the pixels over
      Texture texture;
      const auto t0 = Clock::now();
      texture_from_image(image, texture);
      t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", s.w, s.h);
    std::printf("%-11s %10.2f %10.2f\n", size, median(t) * 1e3, *std::min_element(t.begin(), t.end()) * 1e3);
    std::fflush(stdout);
  }
}

void one_kind(char** argv) {
  set_picture(std::atoi(argv[0]), std::atoi(argv[1]), static_cast<Projection>(std::atoi(argv[2])),
              std::atoi(argv[3]) != 0);
  const Format f = std::strcmp(argv[4], "png") == 0 ? FormatPNG : FormatPPM;
  std::FILE* null = std::fopen("/dev/null", "w");
  const double t = picture_time(f, null, std::max(std::atoi(argv[5]), 1));
  std::fclose(null);
  std::printf("%.2f ms/picture\n", t * 1e3);
}

// A close view must cost about what the whole globe costs: the finer
// levels decode and scan only what the view shows. 1024 x 1024 pictures of
// Norway's coast, flat and shaded, globe and Mercator map, at -mag 1 (the
// built-in table) and at the magnifications of the finer levels.
void zoom_table() {
  std::FILE* null = std::fopen("/dev/null", "w");
  std::printf("%-12s %-6s %6s %10s %10s\n", "projection", "shade", "mag", "ms/picture",
              "x mag 1");
  for (int p : {0, 1})
    for (int shade : {1, 0}) {
      double base = 0;
      for (double mag : {1.0, 4.0, 16.0, 64.0, 256.0}) {
        set_picture(1024, 1024, static_cast<Projection>(p), shade);
        settings.view_lat = 61;
        settings.view_lon = 6;
        settings.mag = mag;
        one_picture(FormatPPM, null);  // warm-up
        const double t = picture_time(FormatPPM, null, 11);
        if (mag == 1) base = t;
        std::printf("%-12s %-6s %6.0f %10.2f %10.2f\n", proj_names[p], shade ? "shaded" : "flat",
                    mag, t * 1e3, t / base);
        std::fflush(stdout);
      }
      // The finest level whole, without skipping what the view cannot show.
      run.scan.culling = false;
      settings.mag = 64;
      const double t = picture_time(FormatPPM, null, 5);
      run.scan.culling = true;
      std::printf("%-12s %-6s %6s %10.2f %10.2f\n", proj_names[p], shade ? "shaded" : "flat",
                  "64 all", t * 1e3, t / base);
    }
  std::fclose(null);
}

// What drawing the built-in markers and the label into the rows costs:
// their layout (font, marker list, glyphs) and the blending of every row.
void annotated_table() {
  std::FILE* null = std::fopen("/dev/null", "w");
  std::printf("%-11s %-4s %10s %12s %8s\n", "size", "fmt", "plain ms", "annotated ms", "ratio");
  for (const Size& s : {Size{1920, 1080}, Size{3840, 2160}})
    for (Format f : {FormatPPM, FormatPNG}) {
      double t[2];
      for (int annotated : {0, 1}) {
        set_picture(s.w, s.h, ProjectionOrthographic, 1);
        settings.run.output_mode = f == FormatPPM ? OutputModePPM : OutputModePNG;
        settings.view_lat = 50;
        settings.markers = settings.label = annotated;
        one_picture(f, null);  // warm-up: the font is opened once
        t[annotated] = picture_time(f, null, 11);
      }
      char size[32];
      std::snprintf(size, sizeof size, "%dx%d", s.w, s.h);
      std::printf("%-11s %-4s %10.2f %12.2f %8.2f\n", size, f == FormatPPM ? "ppm" : "png",
                  t[0] * 1e3, t[1] * 1e3, t[1] / t[0]);
    }
  std::fclose(null);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "png") == 0)
    png_choices();
  else if (argc > 1 && std::strcmp(argv[1], "zoom") == 0)
    zoom_table();
  else if (argc > 1 && std::strcmp(argv[1], "annotated") == 0)
    annotated_table();
  else if (argc > 1 && std::strcmp(argv[1], "daymap") == 0)
    daymap_table();
  else if (argc > 1 && std::strcmp(argv[1], "levels") == 0)
    levels_table();
  else if (argc == 8 && std::strcmp(argv[1], "one") == 0)
    one_kind(argv + 2);
  else
    table();
  return 0;
}
