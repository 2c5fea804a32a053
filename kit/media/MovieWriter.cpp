/*
 * Offers the writer's calls on top of MovieWriterEncoder, which does the work on a thread of its
 * own. The calls depend on order: add the input, start writing, start the session, append frames
 * through the input, then finish. Until an encoder exists, status and error come from two early
 * fields; once startWriting() has made one, the queries go to it.
 */
#include "kit/media/MovieWriter.h"

#include "kit/foundation/FileManager.h"
#include "kit/media/MovieWriterEncoder.h"

namespace kit {

Result<Ref<MovieWriter>> MovieWriter::create(const std::string& path, MovieFileType type) {
  using R = Result<Ref<MovieWriter>>;
  auto& fm = FileManager::defaultManager();
  if (path.empty()) return R::failure("No path for the movie");
  std::string dir = pathByDeletingLastComponent(path);
  // A bare name such as "movie.mp4" has no folder part and means the current folder.
  if (!fm.isDirectory(dir.empty() ? "." : dir)) return R::failure("No folder for " + path);
  if (fm.fileExistsAtPath(path)) return R::failure("A file is already at " + path);
  return Ref<MovieWriter>(std::make_shared<MovieWriter>(path));
}

MovieWriter::~MovieWriter() {
  // The running thread holds its own reference to the encoder, so dropping ours would not stop it.
  // After a finish request it is left to complete the file.
  if (encoder_ && !finishing_) encoder_->cancel();
}

bool MovieWriter::canAddInput(const Ref<MovieWriterInput>& input) const {
  // An input that already has an encoder belongs to another writer and is refused.
  return input && !input_ && !encoder_ && !input->encoder();
}

void MovieWriter::addInput(const Ref<MovieWriterInput>& input) {
  if (canAddInput(input)) input_ = input;
}

bool MovieWriter::startWriting() {
  if (encoder_) return false;
  if (!input_) {
    earlyStatus_ = MovieWriterStatus::Failed;
    earlyError_ = "The movie has no video input";
    return false;
  }
  encoder_ = std::make_shared<MovieWriterEncoder>(path_, input_->outputSettings());
  // A failed encoder is kept so that status() and error() can report its failure; this also makes
  // a second start return false.
  if (!encoder_->start()) return false;
  input_->attach(encoder_);
  return true;
}

void MovieWriter::startSessionAtSourceTime(MediaTime time) {
  if (encoder_) encoder_->setSessionStart(time);
}

bool MovieWriter::finishWritingWithCompletionHandler(std::function<void()> handler) {
  if (finishing_) return false;
  finishing_ = true;
  if (input_) input_->markAsFinished();
  if (!encoder_) {
    if (earlyStatus_ == MovieWriterStatus::Unknown) {
      earlyStatus_ = MovieWriterStatus::Failed;
      earlyError_ = "Writing never started";
    }
    // With no encoder thread to call it, the handler runs here, before this method returns.
    if (handler) handler();
    return true;
  }
  return encoder_->finish(std::move(handler));
}

void MovieWriter::cancelWriting() {
  if (encoder_) encoder_->cancel();
}

MovieWriterStatus MovieWriter::status() const { return encoder_ ? encoder_->status() : earlyStatus_; }
std::string MovieWriter::error() const { return encoder_ ? encoder_->error() : earlyError_; }
uint64_t MovieWriter::droppedFrameCount() const { return encoder_ ? encoder_->droppedFrames() : 0; }
uint64_t MovieWriter::writtenFrameCount() const { return encoder_ ? encoder_->writtenFrames() : 0; }
double MovieWriter::encodingSeconds() const { return encoder_ ? encoder_->encodingSeconds() : 0; }
void MovieWriter::waitForQueuedFrames() const {
  if (encoder_) encoder_->waitUntilIdle();
}

}  // namespace kit
