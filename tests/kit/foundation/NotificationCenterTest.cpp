/*
 * Checks which observers a post reaches by name and sender, and that an observer removed during a
 * post is skipped; callbacks run inside the post call and append to a local list.
 */
#include <gtest/gtest.h>

#include "kit/foundation/NotificationCenter.h"

using namespace kit;

TEST(NotificationCenter, NameAndObjectFiltersAndUserInfo) {
  NotificationCenter center;
  int sender = 0, other = 0;
  std::vector<std::string> heard;
  center.addObserverForName("A", nullptr, [&](const Notification& n) { heard.push_back("anyA"); });
  center.addObserverForName("A", &sender, [&](const Notification& n) {
    heard.push_back("senderA:" + std::any_cast<std::string>(n.userInfo.at("k")));
  });
  center.addObserverForName("", nullptr, [&](const Notification& n) { heard.push_back("all:" + n.name); });
  center.postNotificationName("A", &sender, {{"k", std::string("v")}});
  center.postNotificationName("A", &other, {{"k", std::string("w")}});
  center.postNotificationName("B");
  // Observers run in the order they were added. The first post reaches all three, the second skips
  // the one tied to sender, and B reaches only the last: 3 + 2 + 1 entries.
  EXPECT_EQ(heard, (std::vector<std::string>{"anyA", "senderA:v", "all:A", "anyA", "all:A", "all:B"}));
}

TEST(NotificationCenter, ObserversRemovedDuringAPostAreNotCalled) {
  NotificationCenter center;
  std::vector<int> heard;
  // Declared ahead of the first observer, whose callback captures it by reference and so sees the
  // id assigned later.
  ObserverID second = 0;
  ObserverID first = center.addObserverForName("N", nullptr, [&](const Notification&) {
    heard.push_back(1);
    center.removeObserver(second);
  });
  second = center.addObserverForName("N", nullptr, [&](const Notification&) { heard.push_back(2); });
  center.postNotificationName("N");
  EXPECT_EQ(heard, std::vector<int>{1});
  center.removeObserver(first);
  center.postNotificationName("N");
  EXPECT_EQ(heard, std::vector<int>{1});
  EXPECT_EQ(center.observerCount(), 0u);
}
