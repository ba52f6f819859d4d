#include "output/stream_buffer.h"

namespace orbvis {

std::unique_ptr<char[]> buffer_picture_stream(std::FILE* stream) {
  std::unique_ptr<char[]> room(new char[picture_stream_buffer_bytes]);
  // Should the stream refuse it, it keeps the buffer it has.
  if (std::setvbuf(stream, room.get(), _IOFBF, picture_stream_buffer_bytes) != 0) room.reset();
  return room;
}

}  // namespace orbvis
