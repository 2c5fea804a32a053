#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity
  std::map<std::string, std::any> userInfo;
};

using ObserverID = uint64_t;

// The platform's notification centre with block observers. Observers run synchronously on
// the posting thread, in the order they were added.
class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();

  // An empty `name` observes every name; a null `object` observes every sender.
  ObserverID addObserverForName(const std::string& name, const void* object,
                                std::function<void(const Notification&)> block);
  // Safe to call from inside an observer, also for an observer not yet reached in this post.
  void removeObserver(ObserverID id);
  void postNotificationName(const std::string& name, const void* object = nullptr,
                            std::map<std::string, std::any> userInfo = {});
  void postNotification(const Notification& note);
  size_t observerCount() const;

 private:
  struct Observer {
    ObserverID id;
    std::string name;
    const void* object;
    std::function<void(const Notification&)> block;
  };
  mutable std::mutex mutex_;
  std::vector<Observer> observers_;
  ObserverID nextID_ = 1;
};

}  // namespace kit
