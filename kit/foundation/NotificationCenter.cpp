#include "kit/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: objects that other statics keep (the application's delegate and the screens
  // it holds) remove their observers while the process exits.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

ObserverID NotificationCenter::addObserverForName(const std::string& name, const void* object,
                                                  std::function<void(const Notification&)> block) {
  std::lock_guard<std::mutex> lock(mutex_);
  ObserverID id = nextID_++;
  if (block) observers_.push_back({id, name, object, std::move(block)});
  return id;
}

void NotificationCenter::removeObserver(ObserverID id) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
}

void NotificationCenter::postNotificationName(const std::string& name, const void* object,
                                              std::map<std::string, std::any> userInfo) {
  postNotification(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::postNotification(const Notification& note) {
  // Observers may add or remove observers while they run: work from a snapshot of the ids
  // and skip any removed on the way.
  std::vector<ObserverID> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& o : observers_) {
      if ((o.name.empty() || o.name == note.name) && (!o.object || o.object == note.object)) ids.push_back(o.id);
    }
  }
  for (ObserverID id : ids) {
    std::function<void(const Notification&)> block;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(observers_.begin(), observers_.end(), [id](const Observer& o) { return o.id == id; });
      if (it == observers_.end()) continue;
      block = it->block;
    }
    block(note);
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return observers_.size();
}

}  // namespace kit
