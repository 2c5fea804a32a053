#pragma once
// Helpers for the recorder tests: a generated tone in place of a microphone, a temporary home,
// and readers of movies through ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/foundation/Process.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/AudioRecorderSource.h"

namespace mediatest {

// A sine tone of `seconds` per opening; then the source ends. `delivered` counts the reads that
// found it ended, so a test can wait until every sample has been taken.
struct ToneState {
  double frequency = 440;
  double amplitude = 0.5;
  double seconds = 1;
  bool failOpen = false;
  std::mutex mutex;
  std::condition_variable cv;
  int opens = 0;
  int ended = 0;

  bool waitEnded(int count, double timeout = 10) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return ended >= count; });
  }
};

class ToneSource : public kit::AudioRecorderSource {
 public:
  explicit ToneSource(std::shared_ptr<ToneState> state) : state_(std::move(state)) {}
  kit::Result<std::monostate> open(const kit::AudioStreamFormat& format) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->failOpen) return kit::Result<std::monostate>::failure("Connection refused");
    ++state_->opens;
    format_ = format;
    position_ = 0;
    total_ = size_t(std::llround(state_->seconds * format.sampleRate));
    return std::monostate{};
  }
  kit::Result<size_t> read(int16_t* samples, size_t frames) override {
    size_t n = std::min(frames, total_ - position_);
    for (size_t i = 0; i < n; ++i) {
      double t = double(position_ + i) / format_.sampleRate;
      auto v = int16_t(std::lround(state_->amplitude * 32767 * std::sin(2 * M_PI * state_->frequency * t)));
      for (int c = 0; c < format_.channels; ++c) samples[i * format_.channels + c] = v;
    }
    position_ += n;
    if (n == 0) {
      std::lock_guard<std::mutex> lock(state_->mutex);
      ++state_->ended;
      state_->cv.notify_all();
    }
    return n;
  }
  void close() override {}

 private:
  std::shared_ptr<ToneState> state_;
  kit::AudioStreamFormat format_;
  size_t position_ = 0, total_ = 0;
};

// A fresh home folder (Documents, Library, tmp) for one test.
class ScopedHome {
 public:
  ScopedHome() {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qm-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    kit::Paths::setHome(dir_.string());
  }
  // A writer cancelled at the end of a test may still be removing its own temporary file: a file
  // that vanishes under remove_all is no error, so try again.
  ~ScopedHome() {
    std::error_code ec;
    for (int i = 0; i < 10 && std::filesystem::remove_all(dir_, ec) == static_cast<std::uintmax_t>(-1); ++i) {
    }
  }
  std::string documents() const { return kit::Paths::documents(); }
  std::string doc(const std::string& name) const { return documents() + "/" + name; }
  // Every entry of Documents, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(documents())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path dir_;
};

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Runs the main run loop's due work until `done` holds or `timeout` real seconds pass; for
// results that other threads post back.
inline bool pumpUntil(const std::function<bool()>& done, double timeout = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    kit::RunLoop::main().waitForWork(0.02);
    kit::RunLoop::main().runDue();
  }
  return true;
}

struct StreamInfo {
  std::map<std::string, std::string> fields;
  std::string get(const std::string& k) const {
    auto it = fields.find(k);
    return it == fields.end() ? std::string() : it->second;
  }
  double number(const std::string& k) const {
    auto v = get(k);
    return v.empty() || v == "N/A" ? -1 : std::stod(v);
  }
};

// The streams of a movie as ffprobe sees them, frames counted by decoding.
inline std::vector<StreamInfo> probe(const std::string& path) {
  std::string out;
  int rc = kit::Process::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                              "stream=codec_type,codec_name,width,height,nb_read_frames,duration,sample_rate",
                              "-of", "compact=p=0", path},
                             &out);
  std::vector<StreamInfo> streams;
  if (rc != 0) return streams;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    StreamInfo s;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '|')) {
      auto eq = field.find('=');
      if (eq != std::string::npos) s.fields[field.substr(0, eq)] = field.substr(eq + 1);
    }
    streams.push_back(s);
  }
  return streams;
}

inline std::vector<StreamInfo> streamsOfType(const std::vector<StreamInfo>& all, const std::string& type) {
  std::vector<StreamInfo> out;
  for (auto& s : all)
    if (s.get("codec_type") == type) out.push_back(s);
  return out;
}

// The first sound stream decoded to mono 16-bit samples at `rate`.
inline std::vector<int16_t> decodeSound(const std::string& path, int rate = 8000) {
  std::string out;
  kit::Process::run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-ar",
                     std::to_string(rate), "-"},
                    &out, 64u << 20);
  std::vector<int16_t> samples(out.size() / 2);
  std::memcpy(samples.data(), out.data(), samples.size() * 2);
  return samples;
}

// One video frame (by index) as RGB bytes, row after row.
inline std::vector<uint8_t> decodeFrame(const std::string& path, int index) {
  std::string out;
  kit::Process::run({"ffmpeg", "-v", "error", "-i", path, "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                     "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                    &out, 64u << 20);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// The share of the signal's energy at `frequency`: near 1 for a clean tone, near 0 for silence
// or other sound.
inline double toneShare(const std::vector<int16_t>& s, int rate, double frequency) {
  double c = 0, sn = 0, total = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double w = 2 * M_PI * frequency * double(i) / rate;
    c += s[i] * std::cos(w);
    sn += s[i] * std::sin(w);
    total += double(s[i]) * s[i];
  }
  if (total <= 0 || s.empty()) return 0;
  return 2 * (c * c + sn * sn) / (double(s.size()) * total);
}

inline double rms(const std::vector<int16_t>& s) {
  double total = 0;
  for (auto v : s) total += double(v) * v;
  return s.empty() ? 0 : std::sqrt(total / s.size()) / 32768.0;
}

// Checks that a movie holds one H.264 stream of the given size and duration and one AAC
// stream of the given duration whose sound is a tone of `frequency`. Returns its streams.
inline std::vector<StreamInfo> expectVideoWithTone(const std::string& path, int width, int height,
                                                   double videoSeconds, double soundSeconds, double frequency) {
  auto all = probe(path);
  auto v = streamsOfType(all, "video");
  auto a = streamsOfType(all, "audio");
  EXPECT_EQ(all.size(), 2u);
  if (v.size() != 1 || a.size() != 1) {
    ADD_FAILURE() << "want one video and one sound stream, got " << v.size() << " and " << a.size();
    return all;
  }
  EXPECT_EQ(v[0].get("codec_name"), "h264");
  EXPECT_EQ(v[0].number("width"), width);
  EXPECT_EQ(v[0].number("height"), height);
  EXPECT_NEAR(v[0].number("duration"), videoSeconds, 0.1);
  EXPECT_EQ(a[0].get("codec_name"), "aac");
  EXPECT_NEAR(a[0].number("duration"), soundSeconds, 0.15);
  auto samples = decodeSound(path);
  EXPECT_NEAR(double(samples.size()) / 8000, soundSeconds, 0.15);
  EXPECT_GT(rms(samples), 0.2);
  EXPECT_GT(toneShare(samples, 8000, frequency), 0.8) << "the tone survives the encoding";
  return all;
}

// A PCM WAV file of a sine tone, written byte by byte (independent of the recorder).
inline void writeToneWav(const std::string& path, double seconds, double frequency, int rate = 8000) {
  size_t n = size_t(seconds * rate);
  std::vector<int16_t> samples(n);
  for (size_t i = 0; i < n; ++i)
    samples[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * frequency * double(i) / rate)));
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  u32(f, uint32_t(36 + n * 2));
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);
  u16(f, 1);
  u32(f, uint32_t(rate));
  u32(f, uint32_t(rate * 2));
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, uint32_t(n * 2));
  f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(n * 2));
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace mediatest
