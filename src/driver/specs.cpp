#include "driver/specs.h"

namespace orbvis {

char message_buffer[message_buffer_size];

}  // namespace orbvis
