// -output FILE: each picture replaces FILE whole (replace_file.h: a
// temporary file renamed over it; links, devices and FIFOs respected), so
// that a reader never sees part of a picture. With -wait given the run
// goes on like the X11 refresh loop, a new picture every interval, until
// a signal ends it at once; a picture that cannot be made or written
// after the first is a warning and the next interval tries again
// (picture_loop.h). No temporary file is left behind, whether a signal or
// a failure ends the run. "-" is standard output: the pictures go there
// one after another, as they are made.
#pragma once

#include "core/settings.h"
#include "render/picture.h"

namespace orbvis {

// Writes the picture (or the pictures) of `settings.run.output_mode` to
// `settings.run.output_file`; -fork sends the run into the background after
// the first one. A file that cannot be made or written is a PictureFailure
// naming it and the reason: the end of the run for the first picture, a
// warning for a later one. The pictures are made in `run`.
void write_picture_file(const Settings& settings, PictureRun& run);

}  // namespace orbvis
