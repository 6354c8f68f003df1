// Hostile texts through the real window: each text of the table goes into each of the four
// edits as the user would enter it (typed, set, or pasted), and is confirmed with the button
// or with Enter. The answer is the input-error box, the generic error report for a number
// beyond the double range, or acceptance; never a crash or a hang.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>

#include "tests/support/program_window.h"

namespace velmora::testing {
namespace {

enum class Entry { Typed, Set, Pasted };
enum class Answer { Accepted, InputError, Overflow };

struct InputCase {
  const char* name;
  QString text;
  Entry entry;
  Answer positive;      // in HeightEdit and WeightEdit (a number above 0)
  Answer nonNegative;   // in AgeEdit and InfRateEdit (a number of 0 or more)
  QString rewritten{};  // the edit's text after acceptance
};

std::ostream& operator<<(std::ostream& out, const InputCase& c) {
  return out << c.name;
}

QString Repeat(const QString& piece, qsizetype totalLength) {
  QString text;
  text.reserve(totalLength);
  while (text.size() < totalLength) text += piece;
  text.truncate(totalLength);
  return text;
}

constexpr qsizetype kMegabyte = 1 << 20;

const InputCase kCases[] = {
    {"plain", "70", Entry::Typed, Answer::Accepted, Answer::Accepted, "70"},
    {"empty", "", Entry::Set, Answer::InputError, Answer::InputError},
    {"blanks", "    ", Entry::Typed, Answer::InputError, Answer::InputError},
    {"minus_zero", "-0", Entry::Typed, Answer::InputError, Answer::Accepted, "0"},
    {"ten_thousand_digits", QString(10000, u'9'), Entry::Set, Answer::Overflow, Answer::Overflow},
    {"ten_thousand_digit_fraction", "0." + QString(9998, u'0') + "1", Entry::Set,
     Answer::InputError, Answer::Accepted, "0"},  // below the smallest double: 0
    {"digits_after_ten_thousand_zeros", QString(10000, u'0') + "70", Entry::Set, Answer::Accepted,
     Answer::Accepted, "70"},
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

// The text as the user enters it: typed key by key (through the input method for what no key
// of a Latin keyboard gives), set as a whole, or pasted over the old text.
void Enter(QLineEdit* edit, const InputCase& c) {
  switch (c.entry) {
    case Entry::Typed:
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Delete);
      for (QChar ch : c.text) {
        if (ch.unicode() < 0x80) {
          QTest::keyClick(edit, ch.toLatin1());
        } else {
          QInputMethodEvent commit;
          commit.setCommitString(QString(ch));
          QCoreApplication::sendEvent(edit, &commit);
        }
      }
      break;
    case Entry::Set:
      edit->setText(c.text);
      break;
    case Entry::Pasted:
      QGuiApplication::clipboard()->setText(c.text);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      break;
  }
}

// What the edit can hold of the text: a line edit keeps at most its maximum length.
QString Held(const QLineEdit* edit, const QString& text) {
  return text.left(edit->maxLength());
}

class BadInput : public ::testing::TestWithParam<InputCase> {};

INSTANTIATE_TEST_SUITE_P(Texts, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The field under test gets the text; the other two hold a good patient.
TEST_P(BadInput, InEachPatientEdit) {
  const InputCase& c = GetParam();
  struct Field {
    const char* name;
    QLineEdit* TForm1::*edit;
    Answer answer;
  };
  const Field fields[] = {{"Age", &TForm1::AgeEdit, c.nonNegative},
                          {"Height", &TForm1::HeightEdit, c.positive},
                          {"Weight", &TForm1::WeightEdit, c.positive}};
  for (const DrugProfile* profile : kBothPrograms) {
    for (const Field& field : fields) {
      SCOPED_TRACE(std::string(field.name) + " in " + profile->applicationTitle.toStdString());
      ProgramWindow w(*profile);
      TForm1& form = w.form;
      form.AgeEdit->setText("40");
      form.HeightEdit->setText("1.75");
      form.WeightEdit->setText("70");
      QLineEdit* edit = form.*field.edit;
      Enter(edit, c);
      ASSERT_EQ(edit->text(), Held(edit, c.text));
      QTest::mouseClick(form.ConfirmPatient, Qt::LeftButton);

      switch (field.answer) {
        case Answer::Accepted:
          EXPECT_TRUE(w.fake.boxes.empty());
          EXPECT_FALSE(form.ConfirmPatient->isEnabled());
          EXPECT_TRUE(form.StartButton->isEnabled());
          EXPECT_EQ(edit->text(), c.rewritten);
          break;
        case Answer::InputError:
          ASSERT_EQ(w.fake.boxes.size(), 1u);
          EXPECT_EQ(w.fake.boxes[0].text,
                    QString("Error in %1. All inputs must be >= 0 and numeric.")
                        .arg(QString::fromLatin1(field.name)));
          EXPECT_EQ(w.fake.boxes[0].caption, profile->inputErrorCaption);
          EXPECT_EQ(w.fake.tones.size(), 2u);
          break;
        case Answer::Overflow:
          ASSERT_EQ(w.fake.boxes.size(), 1u);
          ExpectGenericError(w.fake.boxes[0], "Floating point overflow", *profile);
          break;
      }
      if (field.answer != Answer::Accepted) {
        EXPECT_TRUE(form.ConfirmPatient->isEnabled()) << "nothing is confirmed";
        EXPECT_FALSE(form.StartButton->isEnabled());
        EXPECT_EQ(edit->text(), Held(edit, c.text)) << "the text stays for correction";
        EXPECT_EQ(form.Label8->text(), "LBM (James)");
      }
    }
  }
}

// Confirmed with Enter over a rate of 3 already confirmed.
TEST_P(BadInput, InTheRateEdit) {
  const InputCase& c = GetParam();
  for (const DrugProfile* profile : kBothPrograms) {
    SCOPED_TRACE(profile->applicationTitle.toStdString());
    ProgramWindow w(*profile);
    TForm1& form = w.form;
    form.InfRateEdit->setText("3");
    form.ChangebuttonClick();
    const QString line = form.Infratelabel->text();
    QLineEdit* edit = form.InfRateEdit;
    Enter(edit, c);
    ASSERT_EQ(edit->text(), Held(edit, c.text));
    QTest::keyClick(edit, Qt::Key_Return);

    switch (c.nonNegative) {
      case Answer::Accepted:
        EXPECT_TRUE(w.fake.boxes.empty());
        EXPECT_EQ(edit->text(), c.rewritten);
        EXPECT_EQ(form.Infratelabel->text(),
                  profile->rateTextPrefix + c.rewritten + profile->rateTextSuffix);
        EXPECT_EQ(form.rateChangeState, 0);
        break;
      case Answer::InputError:
        ASSERT_EQ(w.fake.boxes.size(), 1u);
        EXPECT_EQ(w.fake.boxes[0].text,
                  "Infusion rate - data not valid. All infusion rates must be >=0 and numeric.");
        EXPECT_EQ(w.fake.boxes[0].caption, profile->inputErrorCaption);
        EXPECT_EQ(w.fake.tones.size(), 2u);
        EXPECT_DOUBLE_EQ(form.confirmedRate, 0);
        EXPECT_EQ(edit->text(), "0.0");
        EXPECT_EQ(form.Infratelabel->text(), line) << "the line keeps the last good rate";
        break;
      case Answer::Overflow:
        ASSERT_EQ(w.fake.boxes.size(), 1u);
        ExpectGenericError(w.fake.boxes[0], "Floating point overflow", *profile);
        EXPECT_DOUBLE_EQ(form.confirmedRate, 3);
        EXPECT_EQ(edit->text(), Held(edit, c.text));
        EXPECT_EQ(form.Infratelabel->text(), line);
        break;
    }
  }
}

}  // namespace
}  // namespace velmora::testing
