// Number-to-text and date/time-to-text conversions. Numbers always use the point, whatever
// the locale; times and dates follow the user's C-library locale (T_FMT, D_FMT, AM/PM).
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace velmora {

// General format: at most `digits` significant digits, trailing zeros and point removed;
// scientific ("1.235E05", "1E-6") when the value needs more than `digits` integer digits or is
// below 0.00001 in magnitude, the exponent at least `minExponentDigits` wide, "-" only if
// negative. Negative values carry a leading minus.
QString FormatGeneral(double value, int digits, int minExponentDigits);
inline QString FormatShortGeneral(double value) {
  return FormatGeneral(value, 4, 2);
}
inline QString FormatShortest(double value) {
  return FormatGeneral(value, 15, 0);
}
// Fixed with two decimals ("0.00") of the value rounded to 6 significant digits (12345.678
// shows "12345.70"); past six integer digits the general form, 6 digits, exponent at least 2.
QString FormatFixed2(double value);

// Date-time as days since 1899-12-30, the time as the fraction of a day.
double ToDays(const QDateTime& dateTime);
QString LongTimeText(double days);   // time of day of the fraction, user's long time format
QString ShortDateText(double days);  // date, user's short date format
// A duration as H:MM:SS, the hours counting on past a day; negative durations read as zero.
QString DurationText(std::int64_t milliseconds);

}  // namespace velmora
