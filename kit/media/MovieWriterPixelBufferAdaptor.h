#pragma once
#include <memory>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaTime.h"
#include "kit/media/MovieWriterInput.h"

namespace kit {

// Frames are kit's premultiplied ARGB32; the movie ignores alpha, so transparent parts come
// out black.
enum class SourcePixelFormat { ARGB32 };

// Hands pixel buffers with their presentation times to a writer input (the platform's
// pixel-buffer adaptor). The buffer is shared with the encoder, not copied, and must not change
// afterwards.
class MovieWriterPixelBufferAdaptor {
 public:
  static Ref<MovieWriterPixelBufferAdaptor> create(const Ref<MovieWriterInput>& input,
                                                   SourcePixelFormat format = SourcePixelFormat::ARGB32);
  MovieWriterPixelBufferAdaptor(Ref<MovieWriterInput> input, SourcePixelFormat format)
      : input_(std::move(input)), format_(format) {}

  const Ref<MovieWriterInput>& writerInput() const { return input_; }
  SourcePixelFormat sourcePixelFormat() const { return format_; }
  // False when the frame was not taken: the input is not ready (its queue is full, it is
  // finished, or its writer is not writing) or the buffer is empty. Refused frames are counted
  // as dropped by the writer.
  bool appendPixelBufferWithPresentationTime(std::shared_ptr<const PixelBuffer> buffer, MediaTime time);

 private:
  Ref<MovieWriterInput> input_;
  SourcePixelFormat format_;
};

}  // namespace kit
