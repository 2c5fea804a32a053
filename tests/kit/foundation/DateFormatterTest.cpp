/*
 * Formats fixed points in time, given as seconds since 1970, and compares the whole text for
 * combinations of date and time style. Locale and UTC are pinned so that the result does not
 * depend on the machine.
 */
#include "kit/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kit {
namespace {

TEST(DateFormatterTest, StylesInThePinnedLocale) {
  DateFormatter f;
  f.setLocale("C");
  f.setUsesUTC(true);
  struct Case {
    DateFormatterStyle date, time;
    double seconds;
    const char* text;
  };
  // 1704164645 is 03:04:05 UTC on January 2, 2024. The .9 is cut, not rounded up to 06, and a
  // style of None drops its part together with the separating comma.
  const Case cases[] = {
      {DateFormatterStyle::Medium, DateFormatterStyle::Medium, 0, "Jan 1, 1970, 00:00:00"},
      {DateFormatterStyle::Medium, DateFormatterStyle::Medium, 1704164645.9, "Jan 2, 2024, 03:04:05"},
      {DateFormatterStyle::Medium, DateFormatterStyle::None, 1704164645, "Jan 2, 2024"},
      {DateFormatterStyle::None, DateFormatterStyle::Medium, 1704164645, "03:04:05"},
      {DateFormatterStyle::Long, DateFormatterStyle::Short, 1704164645, "January 2, 2024, 03:04"},
      {DateFormatterStyle::Short, DateFormatterStyle::None, 1704164645, "01/02/24"},
      {DateFormatterStyle::None, DateFormatterStyle::None, 1704164645, ""},
      // Before the epoch and dates that are no dates.
      {DateFormatterStyle::Medium, DateFormatterStyle::Medium, -1, "Dec 31, 1969, 23:59:59"},
      {DateFormatterStyle::Medium, DateFormatterStyle::Medium, std::nan(""), ""},
      {DateFormatterStyle::Medium, DateFormatterStyle::Medium, std::numeric_limits<double>::infinity(), ""},
      {DateFormatterStyle::Medium, DateFormatterStyle::Medium, 1e300, ""},
  };
  // One formatter serves all cases, so a style changed after earlier use must take effect.
  for (const auto& c : cases) {
    f.setDateStyle(c.date);
    f.setTimeStyle(c.time);
    EXPECT_EQ(f.stringFromDate(c.seconds), c.text) << c.seconds;
  }
  // A locale that is not installed reads as "C".
  f.setLocale("xx_NOWHERE.UTF-8");
  f.setDateStyle(DateFormatterStyle::Medium);
  f.setTimeStyle(DateFormatterStyle::Medium);
  // The same text as the first case, which ran under "C".
  EXPECT_EQ(f.stringFromDate(0), "Jan 1, 1970, 00:00:00");
}

}  // namespace
}  // namespace kit
