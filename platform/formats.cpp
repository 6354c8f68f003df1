// Numbers are rounded half away from zero on the exact decimal expansion of the binary value,
// and written with the point whatever the C locale says. Times and dates go through strftime
// with the formats of the current LC_TIME locale.
#include "platform/formats.h"

#include <langinfo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace velmora {

namespace {

// Every finite double has at most 767 significant decimal digits.
constexpr int kExactDigits = 780;
constexpr int kMaxDigits = 30;
constexpr int kFixedPrecision = 6;  // significant digits of the two-decimal form
constexpr qint64 kMsPerDay = 86400000;
const QDate kDayZero(1899, 12, 30);

// The decimal digits of |value| (no leading zero) and the power of ten of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// A bound on the significant digits of the exact expansion of a double 2^e * [0.5, 1): its
// lowest bit is worth at least 2^(e - 53), which has 53 - e decimals, and below 2^53 at most 16
// digits stand before the point; above it the value is an integer of at most 309 digits.
// Asking for no more keeps a clock-second's worth of numbers from writing ~780 digits each.
int ExactDigitBound(double magnitude) {
  int e = 0;
  std::frexp(magnitude, &e);
  return e > 53 ? 310 : std::min(kExactDigits, 17 + 53 - e);
}

Decimal ExactDecimal(double magnitude) {
  static thread_local char buffer[kExactDigits + 16];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                 std::chars_format::scientific, ExactDigitBound(magnitude));
  (void)ec;  // the buffer is large enough for any double
  const std::string_view text(buffer, std::size_t(end - buffer));
  const std::size_t e = text.find('e');
  Decimal d;
  d.digits.reserve(e);
  for (char c : text.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                  d.exponent);
  return d;
}

// Keeps `count` digits (count >= 0), rounding half away from zero; may carry into a new
// leading digit. count == 0 keeps nothing unless the carry makes a 1.
void RoundDigits(Decimal& d, int count) {
  if (count >= int(d.digits.size())) return;
  const bool up = count >= 0 && d.digits[std::size_t(count)] >= '5';
  d.digits.resize(std::size_t(std::max(count, 0)));
  if (!up) return;
  int i = count - 1;
  while (i >= 0 && d.digits[std::size_t(i)] == '9') d.digits[std::size_t(i--)] = '0';
  if (i >= 0) {
    ++d.digits[std::size_t(i)];
  } else {
    d.digits.insert(d.digits.begin(), '1');
    ++d.exponent;
  }
}

void StripTrailingZeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

// Fixed notation of digits scaled by the exponent, with at least `decimals` decimals.
std::string FixedText(const Decimal& d, int decimals) {
  std::string integer, fraction;
  if (d.exponent >= 0) {
    integer = d.digits.substr(0, std::size_t(d.exponent) + 1);
    integer.resize(std::size_t(d.exponent) + 1, '0');
    if (d.digits.size() > integer.size()) fraction = d.digits.substr(integer.size());
  } else {
    integer = "0";
    fraction = std::string(std::size_t(-d.exponent - 1), '0') + d.digits;
  }
  if (int(fraction.size()) < decimals) fraction.resize(std::size_t(decimals), '0');
  return fraction.empty() ? integer : integer + '.' + fraction;
}

std::string ScientificText(const Decimal& d, int minExponentDigits) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += '.' + d.digits.substr(1);
  text += 'E';
  if (d.exponent < 0) text += '-';
  std::string exponent = std::to_string(std::abs(d.exponent));
  if (int(exponent.size()) < minExponentDigits)
    exponent.insert(0, std::size_t(minExponentDigits) - exponent.size(), '0');
  return text + exponent;
}

QString NonFiniteText(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Broken-down local time for strftime: the day counted from day zero plus the time of day.
std::tm BrokenDown(const QDate& date, qint64 msOfDay) {
  std::tm tm{};
  tm.tm_year = date.year() - 1900;
  tm.tm_mon = date.month() - 1;
  tm.tm_mday = date.day();
  tm.tm_wday = date.dayOfWeek() % 7;
  tm.tm_yday = date.dayOfYear() - 1;
  tm.tm_hour = int(msOfDay / 3600000);
  tm.tm_min = int(msOfDay / 60000 % 60);
  tm.tm_sec = int(msOfDay / 1000 % 60);
  tm.tm_isdst = -1;
  return tm;
}

QString StrFTime(const char* format, const char* fallback, const std::tm& tm) {
  if (!format || !*format) format = fallback;
  char buffer[256];
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
  return QString::fromLocal8Bit(buffer, qsizetype(length));
}

// The time of day of a day count: its fraction, to the millisecond; the sign is ignored.
qint64 MsOfDay(double days) {
  const double fraction = std::fabs(days - std::trunc(days));
  const qint64 ms = std::llround(fraction * kMsPerDay);
  return ms >= kMsPerDay ? ms - kMsPerDay : ms;
}

}  // namespace

QString FormatGeneral(double value, int digits, int minExponentDigits) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return QStringLiteral("0");
  digits = std::clamp(digits, 1, kMaxDigits);
  minExponentDigits = std::clamp(minExponentDigits, 0, 4);
  Decimal d = ExactDecimal(std::fabs(value));
  RoundDigits(d, digits);
  StripTrailingZeros(d.digits);
  // Decided on the rounded value: the form follows what is written.
  const bool fixed = d.exponent < digits && d.exponent >= -5;
  std::string text = fixed ? FixedText(d, 0) : ScientificText(d, minExponentDigits);
  if (value < 0) text.insert(0, 1, '-');
  return QString::fromLatin1(text);
}

QString FormatFixed2(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return QStringLiteral("0.00");
  Decimal d = ExactDecimal(std::fabs(value));
  // One rounding, at whichever limit keeps fewer digits: the precision or the two decimals.
  RoundDigits(d, std::min(kFixedPrecision, d.exponent + 1 + 2));
  if (d.digits.empty() || d.digits.find_first_not_of('0') == std::string::npos)
    return QStringLiteral("0.00");  // no "-0.00" for a tiny negative value
  // More integer digits than the precision: the general form with the same precision and
  // digits.
  if (d.exponent >= kFixedPrecision) return FormatGeneral(value, kFixedPrecision, 2);
  std::string text = FixedText(d, 2);
  if (value < 0) text.insert(0, 1, '-');
  return QString::fromLatin1(text);
}

double ToDays(const QDateTime& dateTime) {
  const QDateTime local = dateTime.toLocalTime();
  const double day = double(kDayZero.daysTo(local.date()));
  return day + double(local.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QString LongTimeText(double days) {
  if (!std::isfinite(days)) return QString();
  return StrFTime(nl_langinfo(T_FMT), "%H:%M:%S", BrokenDown(kDayZero, MsOfDay(days)));
}

QString ShortDateText(double days) {
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return QString();
  const QDate date = kDayZero.addDays(qint64(std::floor(days)));
  return StrFTime(nl_langinfo(D_FMT), "%m/%d/%y", BrokenDown(date, 0));
}

QString DurationText(std::int64_t milliseconds) {
  const std::int64_t seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace velmora
