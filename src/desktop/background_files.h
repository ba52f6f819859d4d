// The picture files that a desktop's background setting names. They live
// in $XDG_CACHE_HOME/orbvis/ (~/.cache/orbvis/), made when missing. Each
// place a desktop shows a picture (the whole desktop, or one monitor) has
// a pair of names, "<stem>-a.png" and "<stem>-b.png" ("gnome-a.png",
// "xfce-HDMI-1-b.png"), used in turn: the
// desktops do not load a file again whose name has not changed, so every
// new picture goes to the name not on show, the setting is pointed at it,
// and only then the other one is removed. A picture is written to a
// hidden temporary file beside its name and renamed into place once it is
// complete, so that the desktop never reads part of one.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "output/replace_file.h"

namespace orbvis {

// The folder, made when missing (with its parents, as ~/.cache may not
// exist yet); a folder that cannot be made ends the run with a message
// naming it and the reason.
std::string background_folder();

// The characters of a monitor's name that go into a file name as they
// are (letters, digits, '-', '_', '.'); every other byte becomes '_'.
std::string file_name_part(const std::string& name);

struct BackgroundPair {
  std::string folder;
  std::string stem;   // "gnome", "xfce-<monitor>", "plasma-screen<N>"
  int next = 0;       // 0: the "-a" name is written next, 1: the "-b" name
  std::string shown;  // the file the setting names now; empty before the first

  // The name the next picture goes to.
  std::string next_path() const;
};

// A pair in `folder`. The first picture goes to the name that does not
// exist (or, when both do, to the older one), so that it never has the
// name that the setting may still hold from an earlier run; the file of
// that run is `shown` until the first picture replaces it.
BackgroundPair background_pair(const std::string& folder, const std::string& stem);

// Writes the file at `path` through `write`, which gets the stream of the
// temporary file (replace_file.h: its name, lock and signals are those of
// -output, and so is `sweep`); a file that cannot be made or written is a
// PictureFailure naming it and the reason, and leaves no temporary file.
void write_file_atomically(const std::string& path, const std::function<void(std::FILE*)>& write,
                           LeftoverSweep& sweep);

// After the setting names `path`: the file shown before is removed, and
// the pair's next name is the other one.
void picture_now_shown(BackgroundPair& pair, const std::string& path);

}  // namespace orbvis
