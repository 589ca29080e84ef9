/*
 * Converts time stamps between Unix milliseconds, RFC 3339 text and the stored form of UTC
 * seconds, nanoseconds and zone offset. Seconds always means UTC: Parse subtracts the offset from
 * the written local time, and Format adds it back before splitting into date and clock. Division
 * rounds down throughout, so times before 1970 keep a non-negative fraction and time of day.
 */
#include <cctype>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "filerecord/filerecord.h"

namespace gq::filerecord {

namespace {

using namespace std::chrono;

// C++ division cuts toward zero; this takes one off when there is a remainder and the signs
// differ. FloorDiv(-1, 1000) is 0 - 1 = -1. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Reads exactly n digits and fails if the text ends sooner. After a failure out may hold a partial
// number, so callers must not use it.
bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

TimeStamp TimeStamp::FromUnixMillis(int64_t ms) {
  TimeStamp t;
  t.Seconds = FloorDiv(ms, 1000);
  // The remainder is 0 to 999 because Seconds was rounded down: -1 ms gives second -1 and
  // 999000000 ns.
  t.Nanos = static_cast<int32_t>((ms - t.Seconds * 1000) * 1000000);
  return t;
}

std::string TimeStamp::Format() const {
  const int64_t local = Seconds + OffsetSeconds;
  const int64_t days = FloorDiv(local, 86400);
  const int64_t rest = local - days * 86400;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600,
                  rest / 60 % 60, rest % 60);
  if (Nanos != 0) {
    // Padding to nine digits comes before trimming, so 5000000 ns becomes "005" and not "5".
    std::string frac = fmt::format("{:09}", Nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (OffsetSeconds == 0) {
    out += "Z";
  } else {
    // The sign is split off first; dividing -19800 directly would put a minus on both the hours
    // and the minutes of -05:30.
    const int32_t off = OffsetSeconds < 0 ? -OffsetSeconds : OffsetSeconds;
    out += fmt::format("{}{:02}:{:02}", OffsetSeconds < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  }
  return out;
}

std::optional<TimeStamp> TimeStamp::Parse(std::string_view s) {
  int y, mo, d, h, mi, se;
  // The length test has to come before the indexing: 19 characters of date and time plus at least
  // one for the zone make every fixed position up to 18 valid.
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  // Second 60 is let through for leap seconds and carries in the sum below, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int count = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      // Digits past the ninth are checked but dropped, without rounding, which also keeps the
      // value within 32 bits.
      if (count < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: "25" is multiplied by ten seven times, giving
    // 250000000.
    for (int i = count; i < 9; ++i) nanos *= 10;
  }
  int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om))
      return std::nullopt;
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text invalid.
  if (pos != s.size()) return std::nullopt;
  TimeStamp t;
  const int64_t days = sys_days{ymd}.time_since_epoch().count();
  t.Seconds = days * 86400 + h * 3600 + mi * 60 + se - offset;
  t.Nanos = nanos;
  t.OffsetSeconds = offset;
  return t;
}

}  // namespace gq::filerecord
