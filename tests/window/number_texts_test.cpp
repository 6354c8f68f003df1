// Everyday number texts through the real window: each text of the table goes into each of the
// four edits and is confirmed, in both programs. Leading blanks, a sign, a missing leading
// digit and an exponent are numbers; a trailing blank or point, a comma, a second point and a
// tab are not. Hostile texts are in tests/faults/bad_input_test.cpp.
#include <gtest/gtest.h>

#include "tests/support/form_controls.h"
#include "tests/support/mantissa_texts.h"
#include "tests/support/number_texts.h"

namespace velmora::testing {
namespace {

constexpr Answer kYes = Answer::Accepted;
constexpr Answer kNo = Answer::InputError;

const NumberText kTexts[] = {
    {"plain", "1.75", Entry::Set, kYes, kYes, "1.75", 1.75},
    {"leading_blanks", "   1.75", Entry::Set, kYes, kYes, "1.75", 1.75},
    {"two_leading_blanks", "  3", Entry::Set, kYes, kYes, "3", 3},
    {"trailing_blank", "1.75 ", Entry::Set, kNo, kNo},
    {"trailing_blank_after_zero", "0.0 ", Entry::Set, kNo, kNo},
    {"trailing_blank_after_integer", "3 ", Entry::Set, kNo, kNo},
    {"plus", "+1.75", Entry::Set, kYes, kYes, "1.75", 1.75},
    {"plus_fraction", "+0.25", Entry::Set, kYes, kYes, "0.25", 0.25},
    {"plus_integer", "+70", Entry::Set, kYes, kYes, "70", 70},
    {"minus", "-1.75", Entry::Set, kNo, kNo},
    {"minus_one", "-1", Entry::Set, kNo, kNo},
    {"minus_tiny", "-1e-300", Entry::Set, kNo, kNo},
    {"minus_zero", "-0", Entry::Set, kNo, kYes, "0", 0},
    {"zero", "0", Entry::Set, kNo, kYes, "0", 0},
    {"no_leading_digit", ".5", Entry::Set, kYes, kYes, "0.5", 0.5},
    {"trailing_point", "5.", Entry::Set, kNo, kNo},
    {"exponent", "1.8e0", Entry::Set, kYes, kYes, "1.8", 1.8},
    {"capital_exponent", "17E-1", Entry::Set, kYes, kYes, "1.7", 1.7},
    {"integer_exponent", "7e1", Entry::Set, kYes, kYes, "70", 70},
    {"exponent_to_ten", "1e1", Entry::Set, kYes, kYes, "10", 10},
    {"exponent_without_digits", "1e", Entry::Set, kNo, kNo},
    {"trailing_zeros", "2.50", Entry::Set, kYes, kYes, "2.5", 2.5},
    {"two_decimals", "70.25", Entry::Set, kYes, kYes, "70.25", 70.25},
    {"one_decimal", "40.5", Entry::Set, kYes, kYes, "40.5", 40.5},
    {"one_tenth", "0.1", Entry::Set, kYes, kYes, "0.1", 0.1},
    {"eighteen_digits", "123456789012345678", Entry::Set, kYes, kYes, "1.23456789012346E17",
     123456789012345678.0},
    {"four_hundred_leading_zeros", QString(400, '0') + "1.75", Entry::Set, kYes, kYes, "1.75",
     1.75},
    {"one_beyond_double_precision", "1." + QString(400, '0') + "1", Entry::Set, kYes, kYes, "1", 1},
    {"thirty_one_decimals", "1.7500000000000000000000000000001", Entry::Set, kYes, kYes, "1.75",
     1.75},
    {"comma", "1,75", Entry::Set, kNo, kNo},
    {"comma_short", "1,5", Entry::Set, kNo, kNo},
    {"two_points", "1.7.5", Entry::Set, kNo, kNo},
    {"three_parts", "1.2.3", Entry::Set, kNo, kNo},
    {"tab", "\t1.75", Entry::Set, kNo, kNo},
    {"empty", "", Entry::Set, kNo, kNo},
    {"blanks", "   ", Entry::Set, kNo, kNo},
    {"sign_only", "+", Entry::Set, kNo, kNo},
    {"unit", "70kg", Entry::Set, kNo, kNo},
    {"letters", "abc", Entry::Set, kNo, kNo},
};

class NumberTexts : public ::testing::TestWithParam<NumberText> {};

INSTANTIATE_TEST_SUITE_P(Texts, NumberTexts, ::testing::ValuesIn(kTexts), NumberTextName);

TEST_P(NumberTexts, InEachPatientEdit) {
  ExpectInEachPatientEdit(GetParam());
}

TEST_P(NumberTexts, InTheRateEdit) {
  ExpectInTheRateEdit(GetParam());
}

// A text without a digit before its exponent is no number in any edit, and one with a digit
// there is the number it says; velmora-sim's options give the same answers (sim_test).
NumberText AsNumberText(const MantissaText& m) {
  if (!m.isNumber) return {m.text, m.text, Entry::Set, kNo, kNo};
  return {m.text, m.text, Entry::Set, kYes, kYes, FormatShortest(m.value), m.value};
}

void ExpectInTheBolusEdit(const MantissaText& m) {
  for (const DrugProfile* profile : kBothPrograms) {
    SCOPED_TRACE(profile->applicationTitle.toStdString());
    ProgramWindow w(*profile);
    w.confirm(Patient{});
    Ui(w.form).BolusEdit->setText(m.text);
    w.form.GiveBolusClick();
    if (m.isNumber) {
      EXPECT_TRUE(w.fake.boxes.empty());
      EXPECT_DOUBLE_EQ(w.form.session().run().pendingBolusDose(), m.value);
    } else {
      ASSERT_EQ(w.fake.boxes.size(), 1u);
      EXPECT_EQ(w.fake.boxes[0].text, "Bolus - data not valid. A bolus must be >0 and numeric.");
      EXPECT_EQ(w.form.session().run().pendingBolusDose(), 0);
    }
  }
}

TEST(MantissaTexts, OneAnswerInEveryEdit) {
  for (const MantissaText& m : kMantissaTexts) {
    SCOPED_TRACE(m.text);
    ExpectInEachPatientEdit(AsNumberText(m));
    ExpectInTheRateEdit(AsNumberText(m));
    ExpectInTheBolusEdit(m);
  }
}

}  // namespace
}  // namespace velmora::testing
