#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaTime.h"
#include "kit/media/VideoPlayerItem.h"

namespace kit {

class PlaybackClock;
class PlayerSound;
class VideoPlayerLayer;

// What the player does when its item reaches the end: pause there (Advance does the same, as
// a player holds one item), or nothing (the rate stays; the time stays at the end).
enum class PlayerActionAtItemEnd { Advance, Pause, None };

// Plays one item at a time: pictures are decoded on the item's thread and shown by the
// layers attached to the player, each at its time on the main run loop's clock; sound goes to
// the shared audio output. Reaching the end posts VideoPlayerItemDidPlayToEndTimeNotification
// on the main thread. A playing player pauses when the application goes to the background
// and plays again when it returns.
//
// With a virtual clock (tests) the player waits for the decoder whenever a picture is due,
// so every picture shows at its time however fast the clock is moved.
class VideoPlayer : public std::enable_shared_from_this<VideoPlayer> {
 public:
  static Ref<VideoPlayer> create();
  static Ref<VideoPlayer> playerWithPlayerItem(const Ref<VideoPlayerItem>& item);
  static Ref<VideoPlayer> playerWithURL(const std::string& url);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  Ref<VideoPlayerItem> currentItem() const { return item_; }
  // Makes `item` current (taking it from another player if need be); the previous item keeps
  // its position. Null leaves the player without an item.
  void replaceCurrentItemWithPlayerItem(const Ref<VideoPlayerItem>& item);

  void play() { setRate(1); }
  void pause() { setRate(0); }
  // 0 is paused; other rates play at that speed (sound only at 1).
  double rate() const { return rate_; }
  void setRate(double rate);
  float volume() const { return volume_; }
  void setVolume(float v);
  bool isMuted() const { return muted_; }
  void setMuted(bool m);
  PlayerActionAtItemEnd actionAtItemEnd() const { return action_; }
  void setActionAtItemEnd(PlayerActionAtItemEnd a);
  // Recorded for the platform's sake; a desktop window keeps the display awake itself.
  bool preventsDisplaySleepDuringVideoPlayback() const { return preventsSleep_; }
  void setPreventsDisplaySleepDuringVideoPlayback(bool p) { preventsSleep_ = p; }

  MediaTime currentTime() const;
  // Moves to `time` (clamped to the item); the completion runs on the main thread with true
  // once the picture there shows, false when another seek or a failure came first.
  void seekToTime(MediaTime time, std::function<void(bool)> completion = nullptr);

  // The picture showing now; null before the first one.
  Ref<Image> currentImage() const { return image_; }
  // Media time of that picture.
  double currentImageTime() const { return imageTime_; }
  // Pictures shown since the player was made.
  uint64_t framesShown() const { return framesShown_; }
  // Whether the player is paused because the application went to the background.
  bool isPausedByBackground() const { return pausedByBackground_; }

  // Layers register to be redrawn when the picture changes.
  void addLayer(const Ref<VideoPlayerLayer>& layer);
  void removeLayer(const VideoPlayerLayer* layer);

 private:
  VideoPlayer();
  void setUp();
  void detachItem();
  void updateClock(double media);
  bool clockShouldRun() const;
  double mediaNow() const;
  void tick();
  void scheduleTick(double delay);
  void scheduleAt(double media);
  void frameArrived();
  void show(const VideoFrame& frame);
  void reachEnd(double endTime);
  void fail(const std::string& why);
  void finishSeeks(bool ok);
  void applyGain();

  Ref<VideoPlayerItem> item_;
  double rate_ = 0;
  float volume_ = 1;
  bool muted_ = false;
  PlayerActionAtItemEnd action_ = PlayerActionAtItemEnd::Pause;
  bool preventsSleep_ = false;
  std::shared_ptr<PlaybackClock> clock_;
  std::shared_ptr<PlayerSound> sound_;
  bool soundAdded_ = false;
  double media_ = 0;       // the position while the clock is stopped
  bool atEnd_ = false;
  bool stalled_ = false;   // waiting for the decoder
  bool needsFrame_ = false;
  bool pausedByBackground_ = false;
  TaskID tick_ = 0;
  Ref<Image> image_;
  double imageTime_ = 0;
  uint64_t framesShown_ = 0;
  std::vector<std::function<void(bool)>> seekCompletions_;
  std::vector<Weak<VideoPlayerLayer>> layers_;
  ObserverID backgroundObserver_ = 0, foregroundObserver_ = 0;
};

}  // namespace kit
