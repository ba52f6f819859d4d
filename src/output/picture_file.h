// -output FILE: each picture goes to a temporary file in FILE's folder and
// is renamed over FILE once it is complete, so that a reader never sees
// part of a picture. With -wait given the run goes on like the X11
// refresh loop, a new picture every interval, until SIGTERM, SIGINT or
// SIGHUP ends it at once; no temporary file is left behind, whether a
// signal or a failure ends the run. "-" is standard output: the pictures
// go there one after another, as they are made.
#pragma once

namespace orbvis {

// Writes the picture (or the pictures) of `settings.output_mode` to
// `settings.output_file`; -fork sends the run into the background after
// the first one. A file that cannot be made or written ends the run with a
// message naming it and the reason.
void write_picture_file();

}  // namespace orbvis
