// Hostile texts through the real window: each text of the table goes into each of the four
// edits as the user would enter it (typed, set, or pasted), and is confirmed with the button
// or with Enter. The answer is the input-error box, the generic error report for a number
// beyond the double range, or acceptance; never a crash or a hang.
#include <gtest/gtest.h>

#include "tests/support/number_texts.h"

namespace velmora::testing {
namespace {

QString Repeat(const QString& piece, qsizetype totalLength) {
  QString text;
  text.reserve(totalLength);
  while (text.size() < totalLength) text += piece;
  text.truncate(totalLength);
  return text;
}

constexpr qsizetype kMegabyte = 1 << 20;

const NumberText kCases[] = {
    {"plain", "70", Entry::Typed, Answer::Accepted, Answer::Accepted, "70", 70},
    {"empty", "", Entry::Set, Answer::InputError, Answer::InputError},
    {"blanks", "    ", Entry::Typed, Answer::InputError, Answer::InputError},
    {"minus_zero", "-0", Entry::Typed, Answer::InputError, Answer::Accepted, "0"},
    {"ten_thousand_digits", QString(10000, u'9'), Entry::Set, Answer::Overflow, Answer::Overflow},
    {"ten_thousand_digit_fraction", "0." + QString(9998, u'0') + "1", Entry::Set,
     Answer::InputError, Answer::Accepted, "0"},  // below the smallest double: 0
    {"digits_after_ten_thousand_zeros", QString(10000, u'0') + "70", Entry::Set, Answer::Accepted,
     Answer::Accepted, "70", 70},
    {"one_e400", "1e400", Entry::Typed, Answer::Overflow, Answer::Overflow},
    {"minus_one_e400", "-1e400", Entry::Typed, Answer::Overflow, Answer::Overflow},
    {"one_e_minus400", "1e-400", Entry::Typed, Answer::InputError, Answer::Accepted, "0"},
    {"huge_exponent", "1e99999999999999999999", Entry::Typed, Answer::Overflow, Answer::Overflow},
    {"nan", "nan", Entry::Typed, Answer::InputError, Answer::InputError},
    {"inf", "inf", Entry::Typed, Answer::InputError, Answer::InputError},
    {"minus_infinity", "-Infinity", Entry::Typed, Answer::InputError, Answer::InputError},
    {"hex", "0x46", Entry::Typed, Answer::InputError, Answer::InputError},
    {"arabic_indic_digits", QString::fromUtf8("\u0667\u0660"), Entry::Typed, Answer::InputError,
     Answer::InputError},
    {"fullwidth_digits", QString::fromUtf8("\uff17\uff10"), Entry::Typed, Answer::InputError,
     Answer::InputError},
    {"devanagari_digits", QString::fromUtf8("\u096d\u0966"), Entry::Typed, Answer::InputError,
     Answer::InputError},
    {"unicode_minus", QString::fromUtf8("\u22125"), Entry::Typed, Answer::InputError,
     Answer::InputError},
    {"arabic_decimal_separator", QString::fromUtf8("1\u066b75"), Entry::Typed, Answer::InputError,
     Answer::InputError},
    {"no_break_space", QString::fromUtf8("\u00a070"), Entry::Typed, Answer::InputError,
     Answer::InputError},
    {"tab", "\t70", Entry::Set, Answer::InputError, Answer::InputError},
    {"line_feed", "70\n", Entry::Set, Answer::InputError, Answer::InputError},
    {"nul", QString("7") + QChar(0) + "0", Entry::Set, Answer::InputError, Answer::InputError},
    {"bell_and_escape",
     "\a\x1b"
     "70",
     Entry::Set, Answer::InputError, Answer::InputError},
    {"delete", "70\x7f", Entry::Set, Answer::InputError, Answer::InputError},
    {"megabyte_of_digits", QString(kMegabyte, u'7'), Entry::Pasted, Answer::Overflow,
     Answer::Overflow},
    {"megabyte_of_rows", Repeat("10:00:30, 70, 1.00\r\n", kMegabyte), Entry::Pasted,
     Answer::InputError, Answer::InputError},
};

class BadInput : public ::testing::TestWithParam<NumberText> {};

INSTANTIATE_TEST_SUITE_P(Texts, BadInput, ::testing::ValuesIn(kCases), NumberTextName);

TEST_P(BadInput, InEachPatientEdit) {
  ExpectInEachPatientEdit(GetParam());
}

TEST_P(BadInput, InTheRateEdit) {
  ExpectInTheRateEdit(GetParam());
}

}  // namespace
}  // namespace velmora::testing
