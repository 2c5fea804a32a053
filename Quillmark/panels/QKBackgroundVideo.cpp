/*
 * Plays a video behind the content of a view, with a black overlay above it for darkening. One
 * player and one player layer are reused for each video: play() first undoes the previous setup
 * through cleanUp(), then loads the item, inserts layer and overlay, and registers observers for
 * looping and resizing. Those observers and the foreground one hold the object weakly, so none of
 * them keeps it alive.
 */
#include "Quillmark/panels/QKBackgroundVideo.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/AudioSession.h"
#include "kit/media/VideoAsset.h"
#include "kit/media/VideoImageGenerator.h"
#include "kit/ui/Application.h"

namespace quillmark {

QKBackgroundVideo::QKBackgroundVideo() : player_(kit::VideoPlayer::create()) {}

kit::Ref<QKBackgroundVideo> QKBackgroundVideo::create() {
  kit::Ref<QKBackgroundVideo> v(new QKBackgroundVideo());
  // The observer setup needs weak_from_this(), which yields nothing inside the constructor, so it
  // runs once a Ref owns the object.
  v->init();
  return v;
}

kit::Ref<QKBackgroundVideo> QKBackgroundVideo::shared() {
  // The Ref itself is on the heap and never deleted, so the shared object is not destroyed during
  // static destruction at exit.
  static kit::Ref<QKBackgroundVideo>* instance = new kit::Ref<QKBackgroundVideo>(create());
  return *instance;
}

void QKBackgroundVideo::init() {
  kit::Weak<QKBackgroundVideo> weak = weak_from_this();
  // Plays on every return to the foreground, also after an explicit pause.
  applicationWillEnterForegroundObserver_ = kit::NotificationCenter::defaultCenter().addObserverForName(
      kit::ApplicationWillEnterForegroundNotification, nullptr, [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->layerPlayer()->play();
      });
}

QKBackgroundVideo::~QKBackgroundVideo() {
  cleanUp();
  kit::NotificationCenter::defaultCenter().removeObserver(applicationWillEnterForegroundObserver_);
}

void QKBackgroundVideo::setDarkness(double d) {
  darkness_ = d;
  // Values outside (0, 1] are stored but leave the overlay's alpha as it was: 0.4 sets alpha 0.4,
  // while 0 changes nothing on screen.
  if (d > 0 && d <= 1) darknessOverlayView()->setAlpha(d);
}

void QKBackgroundVideo::setIsMuted(bool m) {
  isMuted_ = m;
  if (playerLayer_ && playerLayer_->player()) playerLayer_->player()->setMuted(m);
}

kit::Ref<kit::VideoPlayerLayer> QKBackgroundVideo::playerLayer() {
  if (!playerLayer_) playerLayer_ = kit::VideoPlayerLayer::playerLayerWithPlayer(player_);
  return playerLayer_;
}

kit::Ref<kit::View> QKBackgroundVideo::darknessOverlayView() {
  if (!darknessOverlayView_) darknessOverlayView_ = kit::View::create();
  return darknessOverlayView_;
}

// Prefers the layer's own player, which may differ from player_ if the layer was given another
// one.
kit::Ref<kit::VideoPlayer> QKBackgroundVideo::layerPlayer() {
  auto p = playerLayer()->player();
  return p ? p : player_;
}

// Looks the video up in the main bundle; if it is missing, this returns before cleanUp(), so a
// video already playing goes on. The two overloads take mute and darkness in opposite order.
void QKBackgroundVideo::play(const kit::Ref<kit::View>& view, const std::string& videoName, const std::string& videoType,
                             bool isMuted, double darkness, bool willLoopVideo, bool setAudioSessionAmbient,
                             bool preventsDisplaySleepDuringVideoPlayback) {
  auto path = kit::Bundle::main().pathForResource(videoName, videoType);
  if (!path) return;
  play(view, *path, darkness, isMuted, willLoopVideo, setAudioSessionAmbient, preventsDisplaySleepDuringVideoPlayback);
}

void QKBackgroundVideo::play(const kit::Ref<kit::View>& view, const std::string& url, double darkness, bool isMuted,
                             bool willLoopVideo, bool setAudioSessionAmbient,
                             bool preventsDisplaySleepDuringVideoPlayback) {
  if (!view) return;
  // Must come before the new setup: it works through the members that still refer to the old
  // overlay and observers, which are overwritten below.
  cleanUp();
  if (setAudioSessionAmbient) {
    auto& session = kit::AudioSession::sharedInstance();
    session.setCategory(kit::AudioSession::Category::Ambient, kit::AudioSession::Mode::Default);
    session.setActive(true);
  }
  player_->setPreventsDisplaySleepDuringVideoPlayback(preventsDisplaySleepDuringVideoPlayback);
  willLoopVideo_ = willLoopVideo;

  auto cached = cache_.find(url);
  // Items are kept per URL, so playing the same URL again reuses its item instead of building a
  // new one.
  if (cached == cache_.end()) cached = cache_.emplace(url, kit::VideoPlayerItem::playerItemWithURL(url)).first;
  kit::Ref<kit::VideoPlayerItem> item = cached->second;
  player_->replaceCurrentItemWithPlayerItem(item);
  player_->setActionAtItemEnd(kit::PlayerActionAtItemEnd::None);
  player_->setMuted(isMuted);
  player_->play();

  auto layer = playerLayer();
  layer->setFrame(view->bounds());
  layer->setNeedsDisplayOnBoundsChange(true);
  layer->setVideoGravity(videoGravity_);
  // Keeps the video beneath sibling layers at the default depth 0, including the overlay, even
  // after that is sent to the back of the subviews.
  layer->setZPosition(-1);
  view->layer().insertSublayer(layer, 0);

  auto overlay = kit::View::create(view->bounds());
  // Starts invisible because setDarkness() skips 0; a darkness of 0 therefore leaves the video
  // undimmed.
  overlay->setAlpha(0);
  overlay->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  overlay->setBackgroundColor(kit::Color::black());
  darknessOverlayView_ = overlay;
  setDarkness(darkness);
  view->addSubview(overlay);
  view->sendSubviewToBack(overlay);

  kit::Weak<QKBackgroundVideo> weak = weak_from_this();
  // Limited to this item, so the end of another video does not trigger it. The loop flag is read
  // when the end is reached, not when play() was called.
  playerItemDidPlayToEndObserver_ = kit::NotificationCenter::defaultCenter().addObserverForName(
      kit::VideoPlayerItemDidPlayToEndTimeNotification, item.get(), [weak](const kit::Notification&) {
        auto self = weak.lock();
        if (!self || !self->willLoopVideo_) return;
        auto p = self->layerPlayer();
        p->seekToTime(kit::MediaTime::zero());
        p->play();
      });

  viewBoundsObserver_ = view->observeBounds([weak](kit::View& observed) {
    kit::Weak<kit::View> watched = observed.self();
    // The layer has no autoresizing mask like the overlay's, so it is resized here. The bounds are
    // read when the queued block runs, which gives the latest size after several quick changes.
    kit::MainQueue::async([weak, watched] {
      auto self = weak.lock();
      auto v = watched.lock();
      if (self && v) self->playerLayer()->setFrame(v->bounds());
    });
  });
}

void QKBackgroundVideo::pause() { layerPlayer()->pause(); }

void QKBackgroundVideo::resume() { layerPlayer()->play(); }

void QKBackgroundVideo::restart() {
  auto p = layerPlayer();
  p->seekToTime(kit::MediaTime::zero());
  p->play();
}

kit::Result<kit::Ref<kit::Image>> QKBackgroundVideo::getThumbnailImage(const std::string& url, kit::MediaTime time) {
  auto generator = kit::VideoImageGenerator::assetImageGeneratorWithAsset(kit::VideoAsset::assetWithURL(url));
  return generator->copyImageAtTime(time);
}

// Pauses and detaches the video from its view but keeps the player, its layer and the cached items
// for the next play(). The foreground observer also stays; only the destructor removes it.
void QKBackgroundVideo::cleanUp() {
  layerPlayer()->pause();
  playerLayer()->removeFromSuperlayer();
  if (darknessOverlayView_) darknessOverlayView_->removeFromSuperview();
  if (playerItemDidPlayToEndObserver_)
    kit::NotificationCenter::defaultCenter().removeObserver(*playerItemDidPlayToEndObserver_);
  if (viewBoundsObserver_) viewBoundsObserver_->invalidate();
}

}  // namespace quillmark
