/*
 * Passes frames straight to the encoder attached to the input and keeps no queue of its own.
 */
#include "kit/media/MovieWriterPixelBufferAdaptor.h"

#include "kit/media/MovieWriterEncoder.h"

namespace kit {

Ref<MovieWriterPixelBufferAdaptor> MovieWriterPixelBufferAdaptor::create(const Ref<MovieWriterInput>& input,
                                                                         SourcePixelFormat format) {
  if (!input) return nullptr;
  return std::make_shared<MovieWriterPixelBufferAdaptor>(input, format);
}

bool MovieWriterPixelBufferAdaptor::appendPixelBufferWithPresentationTime(std::shared_ptr<const PixelBuffer> buffer,
                                                                          MediaTime time) {
  const auto& encoder = input_->encoder();
  // With no encoder attached yet, or once the input is finished, the frame is refused here without
  // reaching the encoder.
  if (!encoder || input_->isFinished()) return false;
  return encoder->append(std::move(buffer), time);
}

}  // namespace kit
