#pragma once
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "kit/foundation/KeyValueObservation.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaTime.h"
#include "kit/media/VideoPlayer.h"
#include "kit/media/VideoPlayerItem.h"
#include "kit/media/VideoPlayerLayer.h"
#include "kit/ui/View.h"

namespace quillmark {

// Plays one video as the moving background of a view: a video layer behind everything else
// in the view, an optional black overlay that darkens it, optional sound, looping at the end,
// playing again when the application returns to the foreground, and the layer following the
// view's size. One shared instance serves the whole application.
class QKBackgroundVideo : public std::enable_shared_from_this<QKBackgroundVideo> {
 public:
  // The one instance, made on first use and never released.
  static kit::Ref<QKBackgroundVideo> shared();
  // A separate instance (tests); registers the foreground observer.
  static kit::Ref<QKBackgroundVideo> create();
  virtual ~QKBackgroundVideo();

  virtual double darkness() const { return darkness_; }
  virtual void setDarkness(double d);
  virtual bool isMuted() const { return isMuted_; }
  virtual void setIsMuted(bool m);
  virtual bool willLoopVideo() const { return willLoopVideo_; }
  virtual void setWillLoopVideo(bool l) { willLoopVideo_ = l; }
  virtual kit::VideoGravity videoGravity() const { return videoGravity_; }
  virtual void setVideoGravity(kit::VideoGravity g) { videoGravity_ = g; }
  // Made on first use: a layer for the instance's player.
  virtual kit::Ref<kit::VideoPlayerLayer> playerLayer();
  virtual void setPlayerLayer(kit::Ref<kit::VideoPlayerLayer> layer) { playerLayer_ = std::move(layer); }
  // Made on first use; every play replaces it.
  virtual kit::Ref<kit::View> darknessOverlayView();
  virtual void setDarknessOverlayView(kit::Ref<kit::View> v) { darknessOverlayView_ = std::move(v); }
  kit::ObserverID applicationWillEnterForegroundObserver() const { return applicationWillEnterForegroundObserver_; }
  std::optional<kit::ObserverID> playerItemDidPlayToEndObserver() const { return playerItemDidPlayToEndObserver_; }
  kit::Ref<kit::KeyValueObservation> viewBoundsObserver() const { return viewBoundsObserver_; }

  // Looks up the resource `videoName` of type `videoType` and plays it as the URL form does;
  // a resource that does not exist changes nothing.
  virtual void play(const kit::Ref<kit::View>& view, const std::string& videoName, const std::string& videoType,
                    bool isMuted, double darkness, bool willLoopVideo, bool setAudioSessionAmbient,
                    bool preventsDisplaySleepDuringVideoPlayback);
  // Starts the video at `url` behind the view's content.
  virtual void play(const kit::Ref<kit::View>& view, const std::string& url, double darkness, bool isMuted,
                    bool willLoopVideo, bool setAudioSessionAmbient, bool preventsDisplaySleepDuringVideoPlayback);
  virtual void pause();
  virtual void resume();
  virtual void restart();
  // The picture of the video at `url` at `time`; the reason when there is none.
  virtual kit::Result<kit::Ref<kit::Image>> getThumbnailImage(const std::string& url, kit::MediaTime time);
  // Stops showing the video: pauses, takes the layer and the overlay out of the view and drops
  // the observers of the item's end and the view's size.
  virtual void cleanUp();

  // For tests: the instance's player and its items by URL.
  kit::Ref<kit::VideoPlayer> player() const { return player_; }
  const std::map<std::string, kit::Ref<kit::VideoPlayerItem>>& cache() const { return cache_; }

 protected:
  QKBackgroundVideo();

 private:
  void init();
  kit::Ref<kit::VideoPlayer> layerPlayer();

  double darkness_ = 0;
  bool isMuted_ = true;
  bool willLoopVideo_ = true;
  kit::VideoGravity videoGravity_ = kit::VideoGravity::ResizeAspectFill;
  kit::Ref<kit::VideoPlayerLayer> playerLayer_;
  kit::Ref<kit::VideoPlayer> player_;
  std::map<std::string, kit::Ref<kit::VideoPlayerItem>> cache_;
  kit::Ref<kit::View> darknessOverlayView_;
  kit::ObserverID applicationWillEnterForegroundObserver_ = 0;
  std::optional<kit::ObserverID> playerItemDidPlayToEndObserver_;
  kit::Ref<kit::KeyValueObservation> viewBoundsObserver_;
};

}  // namespace quillmark
