/*
 * Records by running capture() on a thread that moves blocks from the source to a temporary WAV
 * file. prepareToRecord() opens the source and writes a header with no data, record() starts the
 * thread, and closeFile() writes the real sizes and publishes the file under its final name.
 * stopCapture() joins the thread before the source is closed or the file is finished, so those two
 * are not used from both sides at once. Progress and level cross between the threads as atomics,
 * and the control methods take no lock of their own.
 */
#include "kit/media/AudioRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <vector>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/media/AudioRecorderPulseSource.h"
#include "kit/media/MovieWriterSupport.h"

namespace kit {

// WAV files hold little-endian samples, which is how this machine holds them too.
static_assert(std::endian::native == std::endian::little);

namespace {

std::mutex factoryMutex;
// A function-local static is constructed on first use, so it works whatever the order of static
// initialisation. Access it with factoryMutex held.
AudioRecorder::SourceFactory& sourceFactory() {
  static AudioRecorder::SourceFactory factory;
  return factory;
}

std::unique_ptr<AudioRecorderSource> makeSource() {
  std::lock_guard<std::mutex> lock(factoryMutex);
  // The factory runs with factoryMutex held, so it must not call setSourceFactory().
  if (sourceFactory()) return sourceFactory()();
  return std::make_unique<AudioRecorderPulseSource>();
}

// Stores the low byte first, as WAV requires: 0x1234 becomes 34 12. Higher bits are dropped.
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// The 44-byte header of a PCM WAV file holding `dataBytes` bytes of 16-bit samples.
bool writeWavHeader(std::FILE* f, const AudioStreamFormat& fmt, uint64_t dataBytes) {
  uint8_t h[44];
  // The RIFF size counts what follows its own 8 bytes, so it is the data plus 44 - 8 = 36. The cap
  // keeps that sum within 32 bits.
  const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
  const uint32_t blockAlign = uint32_t(fmt.channels) * 2;
  std::copy_n("RIFF", 4, h);
  put32(h + 4, 36 + data);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, uint32_t(fmt.channels));
  put32(h + 24, uint32_t(fmt.sampleRate));
  // Bytes per second: 44100 Hz mono has 2-byte frames and gives 88200.
  put32(h + 28, uint32_t(fmt.sampleRate) * blockAlign);
  put16(h + 32, blockAlign);
  put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put32(h + 40, data);
  // Ends at the end of the file, so samples written next are appended after the header or after
  // earlier sound.
  return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, f) == sizeof h &&
         std::fseek(f, 0, SEEK_END) == 0;
}

}  // namespace

void AudioRecorder::setSourceFactory(SourceFactory factory) {
  std::lock_guard<std::mutex> lock(factoryMutex);
  sourceFactory() = std::move(factory);
}

Result<Ref<AudioRecorder>> AudioRecorder::create(const std::string& path, const AudioRecorderSettings& settings) {
  using R = Result<Ref<AudioRecorder>>;
  if (path.empty()) return R::failure("No path for the recording");
  if (settings.formatID != AudioFormatID::LinearPCM || settings.linearPCMBitDepth != 16)
    return R::failure("Only 16-bit linear PCM can be recorded");
  if (settings.numberOfChannels < 1 || settings.numberOfChannels > 2)
    return R::failure("Only mono and stereo can be recorded");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(settings.sampleRate >= 8000 && settings.sampleRate <= 192000))
    return R::failure("Unsupported sample rate");
  return Ref<AudioRecorder>(std::make_shared<AudioRecorder>(path, settings));
}

AudioRecorder::AudioRecorder(std::string path, const AudioRecorderSettings& settings)
    : path_(std::move(path)), settings_(settings) {
  format_.sampleRate = int(std::lround(settings.sampleRate));
  format_.channels = settings.numberOfChannels;
}

AudioRecorder::~AudioRecorder() { stop(); }

bool AudioRecorder::prepareToRecord() {
  // After a pause the file is still open and is continued; record() reopens the source itself.
  if (file_) return true;
  if (!source_) source_ = makeSource();
  if (!source_) return false;
  if (auto r = source_->open(format_); !r) {
    log("Sound recorder: " + r.error());
    return false;
  }
  sourceOpen_ = true;
  av::removeLeftoverTemporaries(path_);
  tempPath_ = FileManager::defaultManager().temporarySiblingPath(path_);
  // The "e" asks for close-on-exec, so child processes do not inherit the file.
  file_ = std::fopen(tempPath_.c_str(), "w+be");
  // This header reserves the first 44 bytes; its sizes are filled in when the file is closed.
  if (!file_ || !writeWavHeader(file_, format_, 0)) {
    log("Sound recorder: cannot create " + tempPath_);
    closeFile(false);
    source_->close();
    sourceOpen_ = false;
    return false;
  }
  frames_ = 0;
  writeFailed_ = false;
  return true;
}

bool AudioRecorder::record() {
  if (isRecording()) return true;
  if (!prepareToRecord()) return false;
  if (!sourceOpen_) {
    if (auto r = source_->open(format_); !r) {
      log("Sound recorder: " + r.error());
      return false;
    }
    sourceOpen_ = true;
  }
  // Must be cleared before the thread starts, or a flag left by the last stop would end capture()
  // at once.
  stopRequested_ = false;
  thread_ = std::thread([this] { capture(); });
  return true;
}

void AudioRecorder::capture() {
  // A block is a tenth of a second, 4410 frames at 44100 Hz. The stop flag is looked at between
  // blocks.
  const size_t block = size_t(std::max(format_.sampleRate / 10, 1));
  std::vector<int16_t> samples(block * size_t(format_.channels));
  while (!stopRequested_) {
    auto got = source_->read(samples.data(), block);
    if (!got) {
      log("Sound recorder: " + got.error());
      break;
    }
    if (*got == 0) break;
    // Bounds the count by the buffer even if the source reports more frames than were asked for.
    const size_t count = std::min(*got, block) * size_t(format_.channels);
    if (std::fwrite(samples.data(), sizeof(int16_t), count, file_) != count) {
      log("Sound recorder: cannot write " + tempPath_);
      writeFailed_ = true;
      break;
    }
    frames_ += count / size_t(format_.channels);
    if (metering_) {
      double sum = 0;
      for (size_t i = 0; i < count; ++i) {
        double s = samples[i] / 32768.0;
        sum += s * s;
      }
      // One level over the samples of all channels: a steady 16384 is 0.5 of full scale, about -6
      // dB. An RMS of 1e-8 is -160 dB, so the test below also keeps zero away from the logarithm.
      double rms = std::sqrt(sum / double(std::max<size_t>(count, 1)));
      latestPower_ = rms > 1e-8 ? float(std::max(20 * std::log10(rms), -160.0)) : -160.f;
    }
  }
}

void AudioRecorder::stopCapture() {
  if (thread_.joinable()) {
    stopRequested_ = true;
    // Waits for the read in progress, so the source is not closed under it.
    thread_.join();
  }
  if (sourceOpen_) {
    source_->close();
    sourceOpen_ = false;
  }
}

void AudioRecorder::pause() {
  stopCapture();
  if (file_) std::fflush(file_);
}

void AudioRecorder::stop() {
  stopCapture();
  if (file_) closeFile(true);
}

void AudioRecorder::closeFile(bool keep) {
  if (file_) {
    bool ok = keep && writeWavHeader(file_, format_, frames_ * uint64_t(format_.channels) * 2);
    // fclose comes first in the expression so that the file is closed even when the header failed;
    // its own failure counts too, since buffered data may be written only now.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) {
      auto err = av::publishFile(tempPath_, path_);
      if (!err.empty()) log("Sound recorder: " + err);
      ok = err.empty();
    } else if (keep) {
      log("Sound recorder: cannot complete " + tempPath_);
    }
    // A recording that is unwanted, incomplete or could not be published leaves no temporary file.
    if (!ok) ::unlink(tempPath_.c_str());
  } else if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
  }
  tempPath_.clear();
}

bool AudioRecorder::deleteRecording() {
  stopCapture();
  if (file_) closeFile(false);
  // This also removes an earlier recording already published at the path.
  return FileManager::defaultManager().removeItemAtPath(path_).ok();
}

// Counts captured frames, so pauses add nothing: 22050 frames at 44100 Hz are 0.5 s.
double AudioRecorder::currentTime() const { return double(frames_) / format_.sampleRate; }

void AudioRecorder::updateMeters() { averagePower_ = latestPower_; }

// The level is one value for all channels, as of the last updateMeters().
float AudioRecorder::averagePowerForChannel(int channel) const { return averagePower_; }

}  // namespace kit
