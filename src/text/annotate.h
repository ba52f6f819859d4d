// The markers and the label in picture files, placed as the screen places
// them: before the rows of a picture are rendered, the dots and texts of
// that picture are laid out as stamps (a coverage shape, a colour, a
// position), and every row is blended with the stamps that cross it on its
// way to the writer. Rows keep streaming: besides the stamps' shapes only
// one row is held.
#pragma once

#include "render/render.h"

namespace orbvis {

// Whether the file modes draw anything over the picture: -markers or
// -label was given (with PPM or PNG output).
bool annotate_wanted();

// Lays out this picture's markers (reloading the marker list) and label,
// needing update_positions and build_scan_runs first, and returns the sink
// that draws them into each row before handing it to `writer`. Returns
// `writer` itself when nothing is to be drawn.
RowSink annotate_rows(RowSink writer);

}  // namespace orbvis
