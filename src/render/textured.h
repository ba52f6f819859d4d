// Pictures coloured from images of the Earth (-daymap, -nightmap): every
// land and water pixel takes the day image's colour at its latitude and
// longitude, lit as the flat picture's shading lights that pixel; where
// the Sun stands more than 6 degrees below the horizon the night image's
// colour (its lights) takes the place of the dimmed day image, wholly from
// 12 degrees down, whatever the shading's rise (-term). Without a night
// image the night side is the day image at the night brightness. Stars
// and grid dots stay white, space black.
//
// The images are read when the first picture needs them and again only
// when the month of "%m" in a name picks another file (the day and the
// night image at once, on two threads). The rows are built in bands on
// worker threads as every picture's are (row_bands.h).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/row_sink.h"
#include "core/settings.h"
#include "scan/view.h"
#include "texture/texture.h"

namespace orbvis {

struct Picture;
struct ShadeSetup;

// Whether the pictures are coloured from images (a day image is set).
inline bool surface_maps_on(const Settings& settings) { return !settings.daymap.empty(); }

// The day and night images of a run of pictures: every image file is read
// once per run and shared by all the pictures (monitors, outputs) that
// name it, and read again only when the month of "%m" picks another file.
struct SurfaceMaps {
  // An image read, with the pattern slots that use it ("-daymap" or
  // "-nightmap" and the pattern as given).
  struct Image {
    std::string file;
    Texture texture;
    std::vector<std::string> users;
  };
  // A list, so that a texture stays where it is while others come and go.
  std::list<Image> images;

  // The day and night images of a picture of `settings` at `time`, read
  // unless they are held (night null without -nightmap). An image that
  // cannot be read is a PictureFailure naming the file and the reason.
  void prepare(const Settings& settings, int64_t time, const Texture*& day, const Texture*& night);
  int held() const { return static_cast<int>(images.size()); }

  // The cloud image (-cloudmap) of a picture at `time`, its pattern's
  // fields filled in from that moment; null without -cloudmap. The file is
  // read again when its name, modification time or size changes. Cloud
  // sources come and go: a file that is missing or cannot be read keeps
  // the last good image (or none) with one warning, until it reads again.
  const Texture* prepare_clouds(const Settings& settings, int64_t time);
  struct Clouds {
    std::string file;                // of the image held
    Texture texture;
    bool held = false;
    long long mtime_ns = 0, size = -1;  // of the file when it was read
    std::string warned;              // the last warning given
  } clouds;
};

// What the texture pass of one picture needs besides the row.
struct TextureFrame {
  int width = 0;                   // of the picture, pixels
  const ViewFrame* view = nullptr;
  const Texture* day = nullptr;
  const Texture* night = nullptr;  // null: the dimmed day image
  Projection proj = ProjectionOrthographic;
  ViewVec pole{0, 1, 0};                 // the north pole in view coordinates
  bool shade = false;
  int night_level = 0, day_level = 255;  // the flat shading's night and day brightness
  ViewVec sun{0, 0, 1};                  // toward the Sun, view coordinates (shaded pictures)
  const Texture* clouds = nullptr;       // cloud cover (its brightness), or none
  const double* col_sin = nullptr;       // map projections: sine and cosine of every
  const double* col_cos = nullptr;       // column's view longitude
};

// Overwrites the land and water pixels of row y (already coloured flat or
// shaded from `classes`, which is where their brightness is read) with
// the images' colours.
void texture_row(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);
// How far the night image (the lights) replaces the dimmed day image
// where the sine of the Sun's altitude is s: not at all with the Sun above
// -6 degrees, wholly at -12 degrees and below, and between by the
// smooth step 3a^2 - 2a^3 of a = (sin -6 - s) / (sin -6 - sin -12).
inline float lights_share(double s) {
  constexpr double s6 = -0.10452846326765347, s12 = -0.20791169081775934;
  const double a = (s6 - s) / (s6 - s12);
  if (!(a > 0)) return 0;
  if (a >= 1) return 1;
  return static_cast<float>(a * a * (3 - 2 * a));
}

// The widest lane group of the row kernels, in doubles: the map's column
// tables have this much room past their last column.
inline constexpr int texture_max_lanes = 4;
// texture_row's loop as built for each instruction set (the same results
// from both); texture_row calls the one of the shading's choice of lanes
// (shade.h): the widest the processor has, or the narrower set that
// ORBVIS_SHADE_LANES or a test asks for, so that one switch tries both.
using TextureRowKernel = void (*)(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);
void texture_row_plain(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);
void texture_row_avx2(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);

// render_image's road for textured pictures: classes and flat or shaded
// colours row by row as ever, then the images' colours over them. `shade`
// is the picture's shading, when it is shaded.
void render_textured(const Settings& settings, const Picture& picture, const ShadeSetup* shade,
                     RowSink sink);

// The worker threads render_textured builds a picture of `pixels` on.
int textured_row_workers(std::size_t pixels);

}  // namespace orbvis
