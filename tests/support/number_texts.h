// Number texts entered into the main window's four edits as a user would, and the answer each
// kind of edit gives: height and weight take numbers above 0, age and rate take 0 and more.
// Each row is checked in both programs; a failing row names itself.
#pragma once

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <ostream>
#include <string>

#include "engine/limits.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"

namespace velmora::testing {

enum class Entry { Typed, Set, Pasted };
enum class Answer { Accepted, InputError, Overflow };

struct NumberText {
  const char* name;
  QString text;
  Entry entry;
  Answer positive;      // in HeightEdit and WeightEdit (a number above 0)
  Answer nonNegative;   // in AgeEdit and InfRateEdit (a number of 0 or more)
  QString rewritten{};  // the edit's text after acceptance
  double value = 0;     // the rate confirmed after acceptance
};

inline std::ostream& operator<<(std::ostream& out, const NumberText& c) {
  return out << c.name;
}

inline std::string NumberTextName(const ::testing::TestParamInfo<NumberText>& info) {
  return info.param.name;
}

// The text as the user enters it: typed key by key (through the input method for what no key
// of a Latin keyboard gives), set as a whole, or pasted over the old text.
inline void Enter(QLineEdit* edit, const NumberText& c) {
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
inline QString Held(const QLineEdit* edit, const QString& text) {
  return text.left(edit->maxLength());
}

// The patient is confirmed: its inputs locked, Start open.
inline bool PatientLocked(const TForm1& form) {
  return !Ui(form).AgeEdit->isEnabled() && !Ui(form).HeightEdit->isEnabled() &&
         !Ui(form).WeightEdit->isEnabled() && !Ui(form).Genderbutton->isEnabled() &&
         !Ui(form).ConfirmPatient->isEnabled() && Ui(form).StartButton->isEnabled();
}

// The patient waits for correction: its inputs open, Start closed.
inline bool PatientOpen(const TForm1& form) {
  return Ui(form).AgeEdit->isEnabled() && Ui(form).HeightEdit->isEnabled() &&
         Ui(form).WeightEdit->isEnabled() && Ui(form).Genderbutton->isEnabled() &&
         Ui(form).ConfirmPatient->isEnabled() && !Ui(form).StartButton->isEnabled();
}

// Whether the model turns some volume or clearance of the patient to 0 or less.
inline bool OutsideTheModel(const DrugProfile& profile, const PatientRecord& patient) {
  const ModelChoice models[] = {ModelChoice(profile.model),
                                ModelChoice(profile.kinetics().otherModels.front())};
  return CheckPatient(patient, models).has_value();
}

// The text in each patient edit, the other two holding a good patient, confirmed by the button.
// A number the rule takes that makes no patient (a height of 70 m, an adult of 70 kg 0.5 m tall
// in Minto's model) is refused with a reason after the rule's sentence; patient_entry_test holds
// the reasons.
inline void ExpectInEachPatientEdit(const NumberText& c) {
  struct Field {
    const char* name;
    const char* edit;  // its object name
    Answer answer;
    double PatientRecord::*measure;
    double most;
  };
  const Field fields[] = {
      {"Age", "AgeEdit", c.nonNegative, &PatientRecord::ageYears, HUGE_VAL},
      {"Height", "HeightEdit", c.positive, &PatientRecord::heightMetres, kMaxHeightMetres},
      {"Weight", "WeightEdit", c.positive, &PatientRecord::weightKg, kMaxWeightKg}};
  for (const DrugProfile* profile : kBothPrograms) {
    for (const Field& field : fields) {
      SCOPED_TRACE(std::string(field.name) + " in " + profile->applicationTitle.toStdString());
      ProgramWindow w(*profile);
      TForm1& form = w.form;
      Ui(form).AgeEdit->setText("40");
      Ui(form).HeightEdit->setText("1.75");
      Ui(form).WeightEdit->setText("70");
      QLineEdit* edit = form.findChild<QLineEdit*>(field.edit);
      Enter(edit, c);
      ASSERT_EQ(edit->text(), Held(edit, c.text));
      QTest::mouseClick(Ui(form).ConfirmPatient, Qt::LeftButton);

      PatientRecord patient{40, 1.75, 70, true};
      patient.*field.measure = c.value;
      const bool noPatient = field.answer == Answer::Accepted &&
                             (c.value > field.most || OutsideTheModel(*profile, patient));
      if (noPatient) {
        ASSERT_EQ(w.fake.boxes.size(), 1u);
        const QString& text = w.fake.boxes[0].text;
        EXPECT_TRUE(text.startsWith("Error in ") && text.contains(field.name))
            << text.toStdString();
        EXPECT_TRUE(text.contains("All inputs must be >= 0 and numeric. ")) << "and a reason";
        EXPECT_EQ(w.fake.boxes[0].caption, profile->inputErrorCaption);
      } else {
        switch (field.answer) {
          case Answer::Accepted:
            EXPECT_TRUE(w.fake.boxes.empty());
            EXPECT_TRUE(PatientLocked(form));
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
      }
      if (field.answer != Answer::Accepted || noPatient) {
        EXPECT_TRUE(PatientOpen(form)) << "nothing is confirmed";
        EXPECT_EQ(edit->text(), Held(edit, c.text)) << "the text stays for correction";
        EXPECT_EQ(Ui(form).Label8->text(), "LBM (James)");
      }
    }
  }
}

// The text in the rate edit, confirmed with Enter over a rate of 0.5 already confirmed.
inline void ExpectInTheRateEdit(const NumberText& c) {
  for (const DrugProfile* profile : kBothPrograms) {
    SCOPED_TRACE(profile->applicationTitle.toStdString());
    ProgramWindow w(*profile);
    TForm1& form = w.form;
    Ui(form).InfRateEdit->setText("0.5");  // within both drugs' soft limits
    form.ChangebuttonClick();
    const QString line = Ui(form).Infratelabel->text();
    QLineEdit* edit = Ui(form).InfRateEdit;
    Enter(edit, c);
    ASSERT_EQ(edit->text(), Held(edit, c.text));
    QTest::keyClick(edit, Qt::Key_Return);

    // The number rule's answer, then the drug library's: above its hard limit a number is
    // refused as one beyond the double range is, above its soft limit the user is asked once.
    const EntryLimit& limit = LimitsOf(profile->drug).rate;
    Answer answer = c.nonNegative;
    if (answer == Answer::Accepted && CheckLimit(limit, c.value) == LimitVerdict::AboveHard) {
      answer = Answer::Overflow;
    }
    const bool asked =
        answer == Answer::Accepted && CheckLimit(limit, c.value) == LimitVerdict::AboveSoft;
    switch (answer) {
      case Answer::Accepted:
        ASSERT_EQ(w.fake.boxes.size(), asked ? 1u : 0u);
        if (asked) {
          EXPECT_TRUE(w.fake.boxes[0].text.startsWith("Set the rate to "));
        }
        EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), c.value);
        EXPECT_EQ(edit->text(), c.rewritten);
        EXPECT_EQ(Ui(form).Infratelabel->text(),
                  profile->rateTextPrefix + c.rewritten + profile->rateTextSuffix);
        EXPECT_FALSE(Ui(form).Changebutton->isEnabled());
        EXPECT_EQ(form.session().run().rateChangeState(), 0);
        break;
      case Answer::InputError:
      case Answer::Overflow: {
        // A refused text changes nothing the model uses and stays in the field, pending.
        QString reason;
        if (answer == Answer::Overflow) {
          reason = QStringLiteral(" No pump gives more than ") + FormatShortest(limit.hard) + u' ' +
                   profile->rateUnit + u'.';
        } else if (c.text.contains(u',')) {
          reason = QStringLiteral(" The decimal separator is the point: 7.5.");
        }
        ASSERT_EQ(w.fake.boxes.size(), 1u);
        EXPECT_EQ(
            w.fake.boxes[0].text,
            "Infusion rate - data not valid. All infusion rates must be >=0 and numeric." + reason);
        EXPECT_EQ(w.fake.boxes[0].caption, profile->inputErrorCaption);
        EXPECT_EQ(w.fake.tones.size(), 2u);
        EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 0.5);
        EXPECT_EQ(edit->text(), Held(edit, c.text));
        EXPECT_EQ(Ui(form).Infratelabel->text(), line) << "the line keeps the last good rate";
        EXPECT_TRUE(Ui(form).Changebutton->isEnabled());
        EXPECT_EQ(form.session().run().rateChangeState(), 1);
        break;
      }
    }
  }
}

}  // namespace velmora::testing
