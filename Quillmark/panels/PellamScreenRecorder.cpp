#include "Quillmark/panels/PellamScreenRecorder.h"

#include <algorithm>
#include <cstdio>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace quillmark {

kit::Ref<PellamScreenRecorder> PellamScreenRecorder::create() { return std::make_shared<PellamScreenRecorder>(); }

PellamScreenRecorder::~PellamScreenRecorder() {
  if (timer_) timer_->invalidate();
}

void PellamScreenRecorder::startRecording() {
  kit::log("录制开始");
  // A pause keeps the movie open; after a stop (or a failed start) there is none to continue.
  if (!isPausing_ || !videoWriter_ || stopping_) setupVideoWriter();
  isPausing_ = false;
  // Never two timers: a second start would otherwise double the frame rate.
  if (timer_) timer_->invalidate();
  std::weak_ptr<PellamScreenRecorder> weak = weak_from_this();
  timer_ = kit::Timer::scheduled(1.0 / double(frameRate_), true, [weak](kit::Timer&) {
    if (auto self = weak.lock()) self->drawFrame();
  });
  // The first frame is taken at once, on the next turn of the run loop.
  std::weak_ptr<kit::Timer> weakTimer = timer_;
  kit::MainQueue::async([weakTimer] {
    if (auto t = weakTimer.lock(); t && t->isValid()) t->fire();
  });
}

void PellamScreenRecorder::pauseRecording() {
  isPausing_ = true;
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void PellamScreenRecorder::stopRecordingWithHandler(StopHandler handler) {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  auto writer = videoWriter_;
  if (!writer || stopping_) {
    if (handler) kit::MainQueue::async([handler] { handler(std::string()); });
    return;
  }
  stopping_ = true;
  isPausing_ = false;
  if (videoWriterInput_) videoWriterInput_->markAsFinished();
  std::weak_ptr<PellamScreenRecorder> weak = weak_from_this();
  const std::string path = videoPath_;
  writer->finishWritingWithCompletionHandler([weak, writer, handler, path] {
    // On the writer's thread.
    const bool saved = writer->status() == kit::MovieWriterStatus::Completed;
    if (!saved) kit::log("Movie not saved: " + writer->error());
    kit::MainQueue::async([weak, writer, handler, path, saved] {
      if (saved) kit::OwnedFiles::noteWritten(path);
      if (auto self = weak.lock(); self && self->videoWriter_ == writer) {
        self->adaptor_.reset();
        self->videoWriterInput_.reset();
        self->videoWriter_.reset();
        self->stopping_ = false;
      }
      if (handler) handler(saved ? path : std::string());
    });
  });
}

void PellamScreenRecorder::drawFrame() {
  duration_ += 1.0 / double(frameRate_);
  makeFrame();
  if (screenRecording_) {
    std::weak_ptr<PellamScreenRecorder> weak = weak_from_this();
    const double d = duration_;
    kit::MainQueue::async([weak, d] {
      if (auto self = weak.lock(); self && self->screenRecording_) self->screenRecording_(d);
    });
  }
}

void PellamScreenRecorder::makeFrame() {
  frameCount_ += 1;
  appendVideoFrameAtTime(kit::MediaTime::make(frameCount_, int32_t(frameRate_)));
}

void PellamScreenRecorder::appendVideoFrameAtTime(kit::MediaTime time) {
  // Readiness is asked first so that a frame the writer cannot take is not rendered at all.
  if (!videoWriterInput_ || !videoWriterInput_->isReadyForMoreMediaData()) {
    kit::log("Not ready for video data");
    ++droppedFrames_;
    return;
  }
  auto image = fetchScreenshot();
  if (!image) {
    ++droppedFrames_;
    return;
  }
  if (adaptor_ && adaptor_->writerInput()->isReadyForMoreMediaData()) {
    kit::log("Processing video frame (" + std::to_string(frameCount_) + ")");
    if (!adaptor_->appendPixelBufferWithPresentationTime(pixelBufferFromCGImage(image), time)) {
      ++droppedFrames_;
      if (videoWriter_ && !videoWriter_->error().empty())
        kit::log("Unresolved error " + videoWriter_->error() + ",{path = " + videoWriter_->outputPath() + "}.");
    }
  } else {
    std::printf("adaptor not ready %lld\n", static_cast<long long>(frameCount_));
    ++droppedFrames_;
  }
  kit::log(std::string(50, '*'));
}

bool PellamScreenRecorder::setupVideoWriter() {
  const kit::Size screen = kit::Screen::main().bounds().size;
  const int width = int(screen.width), height = int(screen.height);
  videoPath_ = kit::pathByAppendingComponent(kit::Paths::documents(), "video.mp4");
  // The previous movie, unless it is finishing, is dropped with its writer.
  adaptor_.reset();
  videoWriterInput_.reset();
  videoWriter_.reset();
  stopping_ = false;
  // Only a movie this program recorded is replaced: a file of that name that it did not write
  // is the user's, and nothing is recorded over it.
  if (kit::FileManager::defaultManager().fileExistsAtPath(videoPath_) && !kit::OwnedFiles::remove(videoPath_)) {
    kit::log("Not recorded: " + videoPath_ + " is a file this program did not write");
    return false;
  }

  auto writer = kit::MovieWriter::create(videoPath_, kit::MovieFileType::MPEG4);
  if (!writer) {
    kit::log("Unresolved error " + writer.error() + ",{path = " + videoPath_ + "}.");
    return false;
  }
  kit::VideoOutputSettings settings;
  settings.codec = kit::VideoCodec::H264;
  settings.width = width;
  settings.height = height;
  settings.averageBitRate = int64_t(width) * height;
  auto input = kit::MovieWriterInput::videoInput(settings);
  input->setExpectsMediaDataInRealTime(true);
  auto adaptor = kit::MovieWriterPixelBufferAdaptor::create(input, kit::SourcePixelFormat::ARGB32);
  (*writer)->addInput(input);
  const bool started = (*writer)->startWriting();
  (*writer)->startSessionAtSourceTime(kit::MediaTime::zero());
  if (!started) kit::log("Unresolved error " + (*writer)->error() + ",{path = " + videoPath_ + "}.");
  videoWriter_ = *writer;
  videoWriterInput_ = input;
  adaptor_ = adaptor;
  return started;
}

std::shared_ptr<const kit::PixelBuffer> PellamScreenRecorder::pixelBufferFromCGImage(
    const kit::Ref<kit::Image>& image) const {
  // The image is immutable, so the writer can share its pixels instead of a copy.
  if (!image) return nullptr;
  return std::shared_ptr<const kit::PixelBuffer>(image, &image->pixels());
}

kit::Ref<kit::Image> PellamScreenRecorder::fetchScreenshot() const {
  if (!captureLayer_) return nullptr;
  auto view = captureLayer_->delegateView();
  const kit::Rect bounds = view ? view->bounds() : captureLayer_->bounds();
  if (bounds.width() <= 0 || bounds.height() <= 0) return nullptr;
  double scale = kit::Screen::main().scale();
  if (videoWriterInput_) {
    // More pixels than the movie holds would only be scaled away again.
    const auto& out = videoWriterInput_->outputSettings();
    const double fit = std::max(out.width / bounds.width(), out.height / bounds.height());
    if (fit > 0) scale = std::min(scale, fit);
  }
  if (view) return kit::renderViewToImage(*view, scale);
  auto ctx = kit::GraphicsContext::createImage(bounds.size, false, scale);
  ctx->translateCTM(-bounds.x(), -bounds.y());
  kit::Renderer::renderLayer(*captureLayer_, *ctx);
  return ctx->makeImage();
}

}  // namespace quillmark
