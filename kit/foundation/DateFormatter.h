#pragma once
#include <string>

namespace kit {

enum class DateFormatterStyle { None, Short, Medium, Long };

// Dates as text in a locale's month names and time format: the medium date style reads
// "Jan 5, 2024", the medium time style the locale's own (in the "C" locale "15:04:05"), and
// date and time are joined by ", ". Times are local unless UTC is asked for.
class DateFormatter {
 public:
  DateFormatterStyle dateStyle() const { return dateStyle_; }
  void setDateStyle(DateFormatterStyle s) { dateStyle_ = s; }
  DateFormatterStyle timeStyle() const { return timeStyle_; }
  void setTimeStyle(DateFormatterStyle s) { timeStyle_ = s; }
  // A locale name such as "C" or "en_US.UTF-8"; empty (the default) is the user's, from the
  // environment. A locale that is not installed reads as "C".
  const std::string& locale() const { return locale_; }
  void setLocale(const std::string& name) { locale_ = name; }
  bool usesUTC() const { return utc_; }
  void setUsesUTC(bool utc) { utc_ = utc; }

  // Seconds since the Unix epoch; empty when the date cannot be shown.
  std::string stringFromDate(double secondsSinceEpoch) const;

 private:
  DateFormatterStyle dateStyle_ = DateFormatterStyle::None;
  DateFormatterStyle timeStyle_ = DateFormatterStyle::None;
  std::string locale_;
  bool utc_ = false;
};

}  // namespace kit
