/*
 * Makes still images from a video, opening a decoder on the first request and reusing it for later
 * ones. One mutex covers the settings and the decoding, so requests from several threads run one
 * after another.
 */
#include "kit/media/VideoImageGenerator.h"

#include "kit/media/VideoDecoder.h"

namespace kit {

VideoImageGenerator::VideoImageGenerator(Ref<VideoAsset> asset) : asset_(std::move(asset)) {}
VideoImageGenerator::~VideoImageGenerator() = default;

void VideoImageGenerator::setAppliesPreferredTrackTransform(bool a) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The decoder takes its options only when opened, so a changed setting drops it and the next
  // request opens a new one.
  if (a != appliesTransform_) decoder_.reset();
  appliesTransform_ = a;
}

void VideoImageGenerator::setMaximumSize(Size s) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!(s == maximumSize_)) decoder_.reset();
  maximumSize_ = s;
}

Result<Ref<Image>> VideoImageGenerator::copyImageAtTime(MediaTime time, MediaTime* actualTime) {
  using R = Result<Ref<Image>>;
  // Stays invalid on every failure path below.
  if (actualTime) *actualTime = MediaTime::invalid();
  if (!asset_) return R::failure("no video");
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_) {
    VideoDecoder::Options o;
    o.applyRotation = appliesTransform_;
    o.maxSize = maximumSize_;
    auto opened = VideoDecoder::open(asset_->path(), o);
    if (!opened) return R::failure(opened.error());
    decoder_ = std::move(*opened);
  }
  // An invalid time asks for the first picture.
  auto frame = decoder_->frameAt(time.isValid() ? time.seconds() : 0);
  if (!frame) {
    std::string why = frame.error();
    decoder_.reset();  // a failed decoder starts afresh next time
    return R::failure(why);
  }
  if (actualTime) *actualTime = MediaTime::withSeconds(frame->time);
  return R(frame->image);
}

}  // namespace kit
