/*
 * Answers readiness by asking the attached encoder for room; with none attached, or once finished,
 * the answer is no.
 */
#include "kit/media/MovieWriterInput.h"

#include "kit/media/MovieWriterEncoder.h"

namespace kit {

Ref<MovieWriterInput> MovieWriterInput::videoInput(const VideoOutputSettings& settings) {
  return std::make_shared<MovieWriterInput>(settings);
}

bool MovieWriterInput::isReadyForMoreMediaData() const { return !finished_ && encoder_ && encoder_->hasRoom(); }

void MovieWriterInput::markAsFinished() { finished_ = true; }

}  // namespace kit
