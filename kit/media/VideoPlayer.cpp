/*
 * Plays one item at a time on the main run loop, presenting decoded pictures against a clock that
 * the sound buffer shares. Attaching an item starts a decode engine; tick() then takes the picture
 * due, passes it to the layers and schedules itself for the next one. When nothing is decoded yet
 * the clock stops, and frameArrived() starts it again. Changes of rate, seeks, stalls and the end
 * all go through updateClock(), so the clock and the player's flags stay in step.
 */
#include "kit/media/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "kit/media/AudioOutput.h"
#include "kit/media/VideoPlayback.h"
#include "kit/media/VideoPlayerLayer.h"
#include "kit/ui/Application.h"

namespace kit {

namespace {
constexpr double kPlayerEpsilon = 1e-6;
double hostNow() { return RunLoop::main().now(); }
}  // namespace

VideoPlayer::VideoPlayer() : clock_(std::make_shared<PlaybackClock>()) {
  sound_ = std::make_shared<PlayerSound>(clock_, &hostNow);
}

Ref<VideoPlayer> VideoPlayer::create() {
  // The object must be owned by a Ref before setUp(), because weak_from_this() gives an empty
  // pointer inside the constructor.
  Ref<VideoPlayer> p(new VideoPlayer());
  p->setUp();
  return p;
}

Ref<VideoPlayer> VideoPlayer::playerWithPlayerItem(const Ref<VideoPlayerItem>& item) {
  auto p = create();
  p->replaceCurrentItemWithPlayerItem(item);
  return p;
}

Ref<VideoPlayer> VideoPlayer::playerWithURL(const std::string& url) {
  return playerWithPlayerItem(VideoPlayerItem::playerItemWithURL(url));
}

void VideoPlayer::setUp() {
  Weak<VideoPlayer> weak = weak_from_this();
  auto& center = NotificationCenter::defaultCenter();
  backgroundObserver_ = center.addObserverForName(ApplicationDidEnterBackgroundNotification, nullptr,
                                                  [weak](const Notification&) {
                                                    auto p = weak.lock();
                                                    // A player that was already paused is left unmarked,
                                                    // so coming back to the foreground does not start
                                                    // it.
                                                    if (!p || p->rate_ <= 0) return;
                                                    p->pause();
                                                    // Set after the pause because setRate() clears this
                                                    // flag; a rate set by the app while in the
                                                    // background thus cancels the automatic resume.
                                                    p->pausedByBackground_ = true;
                                                  });
  foregroundObserver_ = center.addObserverForName(ApplicationWillEnterForegroundNotification, nullptr,
                                                  [weak](const Notification&) {
                                                    auto p = weak.lock();
                                                    if (!p || !p->pausedByBackground_) return;
                                                    p->play();
                                                  });
}

VideoPlayer::~VideoPlayer() {
  auto& center = NotificationCenter::defaultCenter();
  center.removeObserver(backgroundObserver_);
  center.removeObserver(foregroundObserver_);
  if (tick_) RunLoop::main().cancel(tick_);
  detachItem();
}

// ---- the item ----

void VideoPlayer::detachItem() {
  if (!item_) return;
  if (soundAdded_) AudioOutput::shared().removeSource(sound_.get());  // the audio thread lets go here
  soundAdded_ = false;
  // The callback holds a bare engine pointer, so the sound source and then the callback must go
  // before the engine is destroyed below.
  sound_->setOnConsumed(nullptr);
  sound_->clear();
  // Read while the clock still belongs to this item; attaching the item again, here or to another
  // player, continues from this position.
  item_->position_ = std::max(0.0, mediaNow());
  item_->engine_.reset();  // joins its decode thread
  item_->player_.reset();
  item_.reset();
}

void VideoPlayer::replaceCurrentItemWithPlayerItem(const Ref<VideoPlayerItem>& item) {
  if (item == item_) return;
  // An item has one player at a time: the other one lets go first, which also stores the position
  // read below.
  if (item) {
    if (auto other = item->player_.lock(); other && other.get() != this) other->replaceCurrentItemWithPlayerItem(nullptr);
  }
  // Seeks still waiting belong to the old item and are reported as not finished.
  finishSeeks(false);
  detachItem();
  if (tick_) RunLoop::main().cancel(tick_);
  tick_ = 0;
  image_.reset();
  imageTime_ = 0;
  atEnd_ = stalled_ = needsFrame_ = false;
  media_ = 0;
  item_ = item;
  if (item_) {
    item_->player_ = weak_from_this();
    media_ = item_->position_;
    if (!item_->asset_->isPlayable()) {
      item_->status_ = PlayerItemStatus::Failed;
      item_->error_ = item_->asset_->error();
    } else {
      item_->status_ = PlayerItemStatus::ReadyToPlay;
      item_->error_.clear();
      PlaybackEngine::Options o;
      o.path = item_->asset_->path();
      o.startTime = media_;
      // A player that does nothing at the end is about to be sent back to the start.
      o.prerollAtEnd = action_ == PlayerActionAtItemEnd::None;
      if (item_->asset_->info().hasAudio && AudioOutput::shared().addSource(sound_)) o.sound = sound_;
      soundAdded_ = item_->asset_->info().hasAudio;
      item_->engine_ = std::make_unique<PlaybackEngine>(o);
      Weak<VideoPlayer> weak = weak_from_this();
      // The engine calls this on its decode thread, so the work is posted to the main loop. The
      // weak reference lets the player go away in between.
      item_->engine_->setOnFrameReady([weak] {
        RunLoop::main().post([weak] {
          if (auto p = weak.lock()) p->frameArrived();
        });
      });
      PlaybackEngine* engine = item_->engine_.get();
      if (o.sound) sound_->setOnConsumed([engine] { engine->wake(); });
      needsFrame_ = true;  // the layer shows the first picture even while paused
      scheduleTick(0);
    }
  }
  applyGain();
  updateClock(media_);
  for (auto& w : layers_)
    if (auto l = w.lock()) l->playerFrameChanged();
}

// ---- rate, sound, time ----

bool VideoPlayer::clockShouldRun() const {
  // rate_ is the speed asked for and survives a stall or the end; the clock itself moves only when
  // nothing holds it.
  return rate_ > 0 && item_ && item_->engine_ && !atEnd_ && !stalled_;
}

void VideoPlayer::updateClock(double media) {
  media_ = media;
  clock_->set(media, hostNow(), rate_, clockShouldRun());
}

double VideoPlayer::mediaNow() const { return clock_->mediaTime(hostNow()); }

void VideoPlayer::setRate(double rate) {
  if (!std::isfinite(rate) || rate < 0) rate = 0;
  pausedByBackground_ = false;
  // The clock is anchored again at the present time so a new rate does not shift the past.
  // Anchored at 4 s with rate 1, two seconds later it reads 6; switching to rate 2 counts on from
  // 6.
  double media = mediaNow();
  rate_ = rate;
  updateClock(media);
  if (clockShouldRun()) {
    scheduleTick(0);
  } else if (!needsFrame_ && tick_) {
    RunLoop::main().cancel(tick_);
    tick_ = 0;
  }
}

void VideoPlayer::setActionAtItemEnd(PlayerActionAtItemEnd a) {
  action_ = a;
  if (item_ && item_->engine_) item_->engine_->setPrerollAtEnd(a == PlayerActionAtItemEnd::None);
}

void VideoPlayer::setVolume(float v) {
  volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
  applyGain();
}

void VideoPlayer::setMuted(bool m) {
  muted_ = m;
  applyGain();
}

void VideoPlayer::applyGain() { sound_->setGain(muted_ ? 0.0f : volume_); }

MediaTime VideoPlayer::currentTime() const {
  if (!item_) return MediaTime::zero();
  return MediaTime::withSeconds(std::max(0.0, mediaNow()));
}

void VideoPlayer::seekToTime(MediaTime time, std::function<void(bool)> completion) {
  if (!item_ || !item_->engine_ || !time.isValid()) {
    // Completions are posted even on refusal, so they do not run inside the caller's seekToTime().
    if (completion) RunLoop::main().post([completion] { completion(false); });
    return;
  }
  // A newer seek ends the earlier ones with false; this one's completion is added only afterwards,
  // so it is not ended with them.
  finishSeeks(false);
  double t = std::max(0.0, time.seconds());
  double duration = item_->asset_->info().duration;
  // A duration of zero sets no upper limit.
  if (duration > 0) t = std::min(t, duration);
  item_->engine_->seek(t);
  atEnd_ = stalled_ = false;
  needsFrame_ = true;
  updateClock(t);
  if (completion) seekCompletions_.push_back(std::move(completion));
  scheduleTick(0);
}

void VideoPlayer::finishSeeks(bool ok) {
  if (seekCompletions_.empty()) return;
  // The list is emptied before anything is posted, so each completion is called once.
  auto done = std::move(seekCompletions_);
  seekCompletions_.clear();
  for (auto& c : done) RunLoop::main().post([c, ok] { c(ok); });
}

// ---- presenting pictures ----

void VideoPlayer::scheduleTick(double delay) {
  // At most one tick is pending; a new request replaces the old one.
  if (tick_) RunLoop::main().cancel(tick_);
  Weak<VideoPlayer> weak = weak_from_this();
  tick_ = RunLoop::main().after(delay, [weak] {
    if (auto p = weak.lock()) p->tick();
  });
}

// Needs a rate above zero. Anchored at media 2 and host 10 with rate 2, media 3 falls at host
// 10.5; asked at host 10.2 the delay is 0.3. A moment already past gives 0.
void VideoPlayer::scheduleAt(double media) { scheduleTick(std::max(0.0, clock_->hostTimeFor(media) - hostNow())); }

void VideoPlayer::frameArrived() {
  if (!item_ || !item_->engine_) return;
  if (stalled_) {
    // Decoding caught up: the clock goes on from where it stopped.
    stalled_ = false;
    // media_ still holds the time at which tick() stopped the clock, so the time spent waiting is
    // not skipped.
    updateClock(media_);
  }
  if (clockShouldRun() || needsFrame_) scheduleTick(0);
}

void VideoPlayer::tick() {
  tick_ = 0;
  if (!item_ || !item_->engine_) return;
  bool running = clockShouldRun();
  if (!running && !needsFrame_) return;
  double t = mediaNow();
  PlaybackEngine& engine = *item_->engine_;
  // Virtual time does not wait for the decode thread, so take() blocks there; with a real clock
  // the main loop goes on and frameArrived() follows up.
  const bool wait = RunLoop::main().virtualClock() != nullptr;
  auto r = engine.take(t, wait);
  if (!r.frame && needsFrame_ && r.nextTime) {
    // Paused just before the first picture (a file that starts late): show that one.
    r = engine.take(*r.nextTime, false);
  }
  // Handled before the failure and end cases, since the last picture can come in the same result
  // as either.
  if (r.frame) {
    needsFrame_ = false;
    show(*r.frame);
  }
  if (r.failed) {
    fail(r.error);
    return;
  }
  if (r.ended) {
    needsFrame_ = false;
    // A seek past the last picture's start may bring no new picture, so its completion is settled
    // here.
    finishSeeks(true);
    if (!running) return;
    // The last picture stays up for its full duration: one from 9.96 to 10 is shown at 9.96 with
    // ended already set, and the end is reached by another tick at 10.
    if (t + kPlayerEpsilon >= r.endTime) reachEnd(r.endTime);
    else scheduleAt(r.endTime);
    return;
  }
  if (r.starved) {
    if (running) {
      // Without a running clock there is nothing to stall; needsFrame_ stays set and makes
      // frameArrived() tick again.
      stalled_ = true;
      updateClock(t);  // the clock waits for the decoder
    }
    return;  // frameArrived() goes on
  }
  if (running && r.nextTime) scheduleAt(*r.nextTime);
}

void VideoPlayer::show(const VideoFrame& frame) {
  image_ = frame.image;
  imageTime_ = frame.time;
  ++framesShown_;
  layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](const auto& w) { return w.expired(); }),
                layers_.end());
  for (auto& w : layers_)
    if (auto l = w.lock()) l->playerFrameChanged();
  finishSeeks(true);
}

void VideoPlayer::reachEnd(double endTime) {
  atEnd_ = true;
  // With None the rate is kept, so an observer that seeks back to the start goes on playing
  // without setting it again.
  if (action_ != PlayerActionAtItemEnd::None) rate_ = 0;
  // A late tick would leave the time past the end; this pins it to the end of the last picture.
  updateClock(endTime);
  Ref<VideoPlayerItem> item = item_;  // observers may replace it
  NotificationCenter::defaultCenter().postNotificationName(VideoPlayerItemDidPlayToEndTimeNotification, item.get());
}

void VideoPlayer::fail(const std::string& why) {
  Ref<VideoPlayerItem> item = item_;
  item->status_ = PlayerItemStatus::Failed;
  item->error_ = why;
  finishSeeks(false);
  rate_ = 0;
  // The time is read before the clock stops, so playback freezes where it had got to.
  updateClock(mediaNow());
  NotificationCenter::defaultCenter().postNotificationName(VideoPlayerItemFailedToPlayToEndTimeNotification,
                                                           item.get(), {{"error", std::any(why)}});
}

void VideoPlayer::addLayer(const Ref<VideoPlayerLayer>& layer) {
  if (!layer) return;
  // Layers are held weakly and listed once; adding one again changes nothing.
  for (auto& w : layers_)
    if (w.lock() == layer) return;
  layers_.push_back(layer);
}

void VideoPlayer::removeLayer(const VideoPlayerLayer* layer) {
  layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                               [&](const auto& w) {
                                 auto l = w.lock();
                                 // Expired entries go too, which covers a layer whose last
                                 // reference is already gone.
                                 return !l || l.get() == layer;
                               }),
                layers_.end());
}

}  // namespace kit
