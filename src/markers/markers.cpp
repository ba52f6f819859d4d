#include "markers/markers.h"

namespace orbvis {

ExtArr* marker_list = nullptr;
MarkerInfo* marker_info = nullptr;

}  // namespace orbvis
