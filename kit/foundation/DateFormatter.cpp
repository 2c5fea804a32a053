/*
 * Turns seconds since the Unix epoch into text by building one strftime pattern from a date style
 * and a time style and running it under a chosen locale. The number is checked and split into
 * calendar fields first, then the two patterns are joined, and the locale object exists only for
 * the final call. A style of None adds nothing, and two of them give empty text.
 */
#include "kit/foundation/DateFormatter.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace kit {

namespace {

// The locale for LC_TIME, "C" when the name is not installed; freed on scope exit.
struct TimeLocale {
  explicit TimeLocale(const std::string& name) {
    loc = ::newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!loc) loc = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }
  ~TimeLocale() {
    if (loc) ::freelocale(loc);
  }
  TimeLocale(const TimeLocale&) = delete;
  TimeLocale& operator=(const TimeLocale&) = delete;
  locale_t loc = static_cast<locale_t>(nullptr);
};

const char* datePattern(DateFormatterStyle s) {
  switch (s) {
    case DateFormatterStyle::Short: return "%x";
    case DateFormatterStyle::Medium: return "%b %-d, %Y";
    case DateFormatterStyle::Long: return "%B %-d, %Y";
    case DateFormatterStyle::None: break;
  }
  return "";
}

const char* timePattern(DateFormatterStyle s) {
  switch (s) {
    case DateFormatterStyle::Short: return "%H:%M";
    case DateFormatterStyle::Medium: return "%X";
    case DateFormatterStyle::Long: return "%X %Z";
    case DateFormatterStyle::None: break;
  }
  return "";
}

}  // namespace

std::string DateFormatter::stringFromDate(double seconds) const {
  if (!std::isfinite(seconds) || seconds < double(std::numeric_limits<time_t>::min()) ||
      seconds > double(std::numeric_limits<time_t>::max()))
    return {};
  // Rounds toward the past: -0.5 becomes -1, where a plain cast would give 0.
  const time_t t = time_t(std::floor(seconds));
  std::tm parts{};
  if (!(utc_ ? ::gmtime_r(&t, &parts) : ::localtime_r(&t, &parts))) return {};
  std::string pattern = datePattern(dateStyle_);
  const std::string time = timePattern(timeStyle_);
  if (!pattern.empty() && !time.empty()) pattern += ", ";
  pattern += time;
  if (pattern.empty()) return {};
  TimeLocale locale(locale_);
  char buffer[256];
  // Both calls return 0 when the text does not fit, leaving the buffer unspecified; building the
  // string from n then gives empty text.
  const size_t n = locale.loc ? ::strftime_l(buffer, sizeof buffer, pattern.c_str(), &parts, locale.loc)
                              : ::strftime(buffer, sizeof buffer, pattern.c_str(), &parts);
  return std::string(buffer, n);
}

}  // namespace kit
