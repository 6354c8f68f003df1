// Patient entry: the seven error messages, patients no one has and patients outside the model,
// the worked example, the locks, Enter, the gender button and the warning tones.
#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <string>

#include "engine/engine.h"
#include "platform/formats.h"
#include "tests/support/form_controls.h"
#include "tests/support/number_texts.h"
#include "tests/support/program_window.h"
#include "tests/support/scoped_locale.h"

namespace velmora::testing {
namespace {

// Field order is age, height, weight, and the braced lists in the tests below rely on it.
// MessageCase puts height first, so its fields are reordered before they are typed.
struct PatientTexts {
  QString age = "0";
  QString height = "1.75";
  QString weight = "70";
};

void Type(TForm1& form, const PatientTexts& p) {
  Ui(form).AgeEdit->setText(p.age);
  Ui(form).HeightEdit->setText(p.height);
  Ui(form).WeightEdit->setText(p.weight);
}

// Follows a part that already ends in a full stop and a space, such as "Error in Height. ". Any
// further reason is appended with a leading space of its own.
constexpr const char* kRule = "All inputs must be >= 0 and numeric.";

// Runs each test once per program. The form reference is bound to a member of w, so w has to be
// declared first.
class PatientEntry : public EachProgram {
 protected:
  ProgramWindow w{profile()};
  TForm1& form = w.form;
};

TEST_P(PatientEntry, WorkedExampleIsConfirmedAndLocked) {
  Type(form, {"0", "1.75", "70"});
  // Clicks the button itself, so its connection to the handler is tested too. Tests that call
  // ConfirmPatientClick directly skip that step.
  QTest::mouseClick(Ui(form).ConfirmPatient, Qt::LeftButton);

  EXPECT_TRUE(w.fake.boxes.empty());
  // For a man of 70 kg and 175 cm: 1.1 * 70 - 128 * (70 / 175)^2 = 77 - 20.48 = 56.52. The BMI
  // below is 70 / 1.75^2 = 22.857, shown as 22.86.
  EXPECT_EQ(Ui(form).Label8->text(), "LBM (James) = 56.52");
  EXPECT_EQ(Ui(form).BMIlabel->text(), "BMI (kg/m2) = 22.86");
  // The expected figure comes from the engine function, so this checks which inputs reach it and
  // how the result is written, not the equation. The arguments run male, height, weight, age,
  // unlike the order of PatientTexts.
  EXPECT_EQ(Ui(form).Label9->text(),
            "LBM (Hume) = " + FormatShortGeneral(LbmHume(true, 1.75, 70, 0)));
  EXPECT_EQ(Ui(form).Label10->text(), profile().janmahasatianLbmPrefix +
                                          FormatShortGeneral(LbmJanmahasatian(true, 1.75, 70, 0)));
  EXPECT_TRUE(PatientLocked(form));
  EXPECT_DOUBLE_EQ(form.session().patient().heightMetres, 1.75);
  EXPECT_DOUBLE_EQ(form.session().patient().weightKg, 70);
  EXPECT_DOUBLE_EQ(form.session().patient().ageYears, 0);
  EXPECT_TRUE(form.session().patient().isMale);
  // The data log is offered last, once.
  ASSERT_EQ(w.fake.saveDialogs.size(), 1u);
  EXPECT_EQ(w.fake.saveDialogs[0].title, profile().saveDialogTitle);
}

TEST_P(PatientEntry, FemaleUsesTheFemaleEquations) {
  QTest::mouseClick(Ui(form).Genderbutton, Qt::LeftButton);
  // Stops here if the toggle failed, since the rest would then compare male figures with female
  // ones.
  ASSERT_EQ(Ui(form).Genderbutton->text(), "Female");
  EXPECT_FALSE(form.isMale());
  Type(form, {"30", "1.65", "60"});
  form.ConfirmPatientClick();
  // The form reads the gender from the button; the session holds the value taken at confirmation.
  // Both have to say female.
  EXPECT_FALSE(form.session().patient().isMale);
  EXPECT_EQ(Ui(form).Label8->text(),
            "LBM (James) = " + FormatShortGeneral(LbmJames(false, 1.65, 60, 30)));
}

// The part holds the field names with their closing full stop and space, so the expected text is
// "Error in " + part + rule with nothing between.
struct MessageCase {
  QString height, weight, age;
  QString part;
};

// GoogleTest prints a failing parameter through this operator and finds it by argument-dependent
// lookup, so it has to sit in the same namespace as the struct. The quotes make an empty field
// visible.
std::ostream& operator<<(std::ostream& out, const MessageCase& c) {
  return out << "height '" << c.height.toStdString() << "' weight '" << c.weight.toStdString()
             << "' age '" << c.age.toStdString() << "'";
}

// The parameter is the bad input, not the program, so the test body loops over both programs
// itself.
class PatientMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PatientMessages, NameEveryBadField) {
  const MessageCase& c = GetParam();
  for (const DrugProfile* profile : kBothPrograms) {
    // A new window for each program, so the counts of boxes and tones start from nothing.
    ProgramWindow w(*profile);
    // Reorders the case's height, weight, age into the age, height, weight that PatientTexts
    // expects. All three are strings, so a swap would compile.
    Type(w.form, {c.age, c.height, c.weight});
    std::size_t tonesWhenShown = 0;
    // Takes the tone count at the moment the box is open. Counting after the click would give 2
    // even if the tones had followed the box.
    w.fake.whileBoxOpen = [&](const ShownBox&) { tonesWhenShown = w.fake.tones.size(); };
    w.form.ConfirmPatientClick();

    ASSERT_EQ(w.fake.boxes.size(), 1u);
    EXPECT_EQ(w.fake.boxes[0].text, "Error in " + c.part + "All inputs must be >= 0 and numeric.");
    EXPECT_EQ(w.fake.boxes[0].caption, profile->inputErrorCaption);
    EXPECT_EQ(w.fake.boxes[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(w.fake.boxes[0].icon, MsgIcon::None);
    // Both tones have played to their end before the box opens.
    EXPECT_EQ(tonesWhenShown, 2u);
    // Nothing else changes.
    EXPECT_TRUE(PatientOpen(w.form));
    // The captions from before any confirmation, without " = " and a figure; the BMI one ends in a
    // space.
    EXPECT_EQ(Ui(w.form).Label8->text(), "LBM (James)");
    EXPECT_EQ(Ui(w.form).BMIlabel->text(), "BMI ");
    EXPECT_EQ(Ui(w.form).HeightEdit->text(), c.height);
    EXPECT_TRUE(w.fake.saveDialogs.empty());
  }
}

// Three fields give 2^3 - 1 = 7 ways to have at least one bad, and each has its own wording. The
// cases also vary the fault: zero height, empty, letters, negative, and "5." with no digit after
// the point. An age of 0 is valid, as the worked example shows, but a height of 0 is not.
INSTANTIATE_TEST_SUITE_P(Combinations, PatientMessages,
                         ::testing::Values(MessageCase{"0", "70", "40", "Height. "},
                                           MessageCase{"1.75", "", "40", "Weight. "},
                                           MessageCase{"x", "-70", "40", "Height & Weight. "},
                                           MessageCase{"1.75", "70", "", "Age. "},
                                           MessageCase{"5.", "70", "-1", "Height & Age. "},
                                           MessageCase{"1.75", "", "-1", "Weight & Age. "},
                                           MessageCase{"", "", "", "Height, Weight & Age. "}));

struct RefusalCase {
  // Becomes the suffix of the test's name, so it has to be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  const DrugProfile* program;  // nullptr: both
  PatientTexts texts;
  QString message;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
  return out << c.name;
}

// Numbers the rule takes that are no patient's, and patients the model turns into a negative
// volume or clearance: refused in the input-error box with the reason, and nothing changes.
class PatientRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PatientRefusals, SayWhyAndChangeNothing) {
  const RefusalCase& c = GetParam();
  for (const DrugProfile* profile : kBothPrograms) {
    if (c.program && c.program != profile) continue;
    // Names the program in a failure message, which the test's own name cannot do because the loop
    // is inside the body.
    SCOPED_TRACE(profile->applicationTitle.toStdString());
    ProgramWindow w(*profile);
    Type(w.form, c.texts);
    QTest::mouseClick(Ui(w.form).ConfirmPatient, Qt::LeftButton);

    ASSERT_EQ(w.fake.boxes.size(), 1u);
    EXPECT_EQ(w.fake.boxes[0].text, c.message);
    EXPECT_EQ(w.fake.boxes[0].caption, profile->inputErrorCaption);
    EXPECT_EQ(w.fake.tones.size(), 2u);
    EXPECT_TRUE(PatientOpen(w.form));
    EXPECT_EQ(Ui(w.form).Label8->text(), "LBM (James)");
    EXPECT_EQ(Ui(w.form).BMIlabel->text(), "BMI ");
    EXPECT_EQ(Ui(w.form).HeightEdit->text(), c.texts.height);
    EXPECT_EQ(Ui(w.form).AgeEdit->text(), c.texts.age);
    // The session's patient still has its starting weight of 0, so a refused patient is not stored
    // even in part.
    EXPECT_DOUBLE_EQ(w.form.session().patient().weightKg, 0);
    EXPECT_TRUE(w.fake.saveDialogs.empty());
  }
}

// Used where a model parameter or the speed of a model row is the reason, which names all three
// fields. A lean body mass depends on body size here, so its refusals name height and weight only.
const QString kRefusedPatient = QString("Error in Height, Weight & Age. ") + kRule;

// The size limits come before the model: 501 kg at 1.75 m would also give a negative James mass,
// 551.1 - 128 * (501 / 175)^2, yet only the limit is reported. Each field that is too large adds
// its own hint, height first; a field that breaks the rule, such as the age "x", is named but adds
// none. "e5" has an exponent without digits before it and is refused as not numeric.
INSTANTIATE_TEST_SUITE_P(
    Patients, PatientRefusals,
    ::testing::Values(
        RefusalCase{
            "centimetres",
            nullptr,
            {"40", "175", "70"},
            QString("Error in Height. ") + kRule + " Height is in metres, for example 1.75."},
        RefusalCase{
            "just_over_3_m",
            nullptr,
            {"40", "3.0001", "70"},
            QString("Error in Height. ") + kRule + " Height is in metres, for example 1.75."},
        RefusalCase{"over_500_kg",
                    nullptr,
                    {"40", "1.75", "501"},
                    QString("Error in Weight. ") + kRule + " Weight is in kilograms, at most 500."},
        RefusalCase{"both_too_large",
                    nullptr,
                    {"40", "175", "501"},
                    QString("Error in Height & Weight. ") + kRule +
                        " Height is in metres, for example 1.75. Weight is in kilograms, at most "
                        "500."},
        RefusalCase{
            "too_large_beside_a_bad_age",
            nullptr,
            {"x", "175", "70"},
            QString("Error in Height & Age. ") + kRule + " Height is in metres, for example 1.75."},
        RefusalCase{
            "schnider_at_102",
            &PropofolProfile(),
            {"102", "1.75", "70"},
            kRefusedPatient + " The model gives Schnider (James) V2 = -0.259 for this patient."},
        RefusalCase{
            "minto_at_110",
            &RemifentanilProfile(),
            {"110", "1.75", "70"},
            kRefusedPatient + " The model gives Minto (James) CL2 = -0.057 for this patient."},
        // James's lean body mass stays above 0 here; Hume's does not.
        RefusalCase{"hume_lean_body_mass",
                    nullptr,
                    {"70", "0.3", "3"},
                    QString("Error in Height & Weight. ") + kRule +
                        " The Hume lean body mass is -9.971 kg for this height and weight."},
        // Ten seconds into a run James showed -3.72807E13.
        RefusalCase{"james_lean_body_mass",
                    nullptr,
                    {"40", "0.3", "400"},
                    QString("Error in Height & Weight. ") + kRule +
                        " The James lean body mass is -22316 kg for this height and weight."},
        // Every lean body mass and model parameter above 0, but Minto's Hume row changes faster
        // than a step of the tick can follow.
        RefusalCase{"too_fast_for_the_tick",
                    &RemifentanilProfile(),
                    {"90", "0.6", "12"},
                    kRefusedPatient + " The model's Minto (Hume) row changes too fast to compute "
                                      "(139.6 per minute) for this patient."},
        RefusalCase{"e5_height", nullptr, {"40", "e5", "70"}, QString("Error in Height. ") + kRule},
        RefusalCase{
            "e5_weight", nullptr, {"40", "1.75", "e5"}, QString("Error in Weight. ") + kRule},
        RefusalCase{"e5_age", nullptr, {"e5", "1.75", "70"}, QString("Error in Age. ") + kRule}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Up to the limits, and up to the age where a model's parameter would turn, the patient is
// taken.
TEST(PatientLimits, EdgesAreAccepted) {
  // Neighbours of the refusals above: 3 m passes where 3.0001 does not, and Schnider takes 101
  // years but not 102. The 500 kg case needs the 3 m height, where James gives 550 - 128 * (500 /
  // 300)^2 = 194.4 kg; at 1.75 m the same weight would come out below 0 and be refused.
  const struct {
    const char* name;
    const DrugProfile* program;  // nullptr: both
    PatientTexts texts;
  } cases[] = {
      {"3_m", nullptr, {"40", "3", "70"}},
      {"500_kg_at_3_m", nullptr, {"40", "3", "500"}},
      {"102_years_for_minto", &RemifentanilProfile(), {"102", "1.75", "70"}},
      {"101_years_for_schnider", &PropofolProfile(), {"101", "1.75", "70"}},
  };
  for (const auto& c : cases) {
    for (const DrugProfile* profile : kBothPrograms) {
      if (c.program && c.program != profile) continue;
      SCOPED_TRACE(std::string(c.name) + " in " + profile->applicationTitle.toStdString());
      ProgramWindow w(*profile);
      Type(w.form, c.texts);
      w.form.ConfirmPatientClick();
      // Checked apart from the lock, since a box could be shown although the patient was taken.
      EXPECT_TRUE(w.fake.boxes.empty());
      EXPECT_TRUE(PatientLocked(w.form));
      EXPECT_EQ(Ui(w.form).HeightEdit->text(), c.texts.height);
      EXPECT_EQ(Ui(w.form).WeightEdit->text(), c.texts.weight);
    }
  }
}

TEST_P(PatientEntry, InputErrorSoundsTwoTonesThenShowsTheBox) {
  Type(form, {"", "1.75", "70"});
  form.ConfirmPatientClick();
  // An assertion rather than an expectation, because the lines below index both tones.
  ASSERT_EQ(w.fake.tones.size(), 2u);
  EXPECT_EQ(w.fake.tones[0].frequencyHz, 150u);
  EXPECT_EQ(w.fake.tones[0].durationMs, 250u);
  EXPECT_EQ(w.fake.tones[1].frequencyHz, 100u);
  EXPECT_EQ(w.fake.tones[1].durationMs, 250u);
  ASSERT_EQ(w.fake.boxes.size(), 1u);
}

TEST_P(PatientEntry, AFailingToneIsReportedBeforeTheInputError) {
  // The caption of the tone failure differs by program: propofol uses its own title, the other
  // program plain "Error".
  const QString beepCaption =
      profile().drug == Drug::Propofol ? profile().applicationTitle : QString("Error");
  // One answer per tone, in order, with false for a tone that fails. One failure or two gives a
  // single report, and no failure gives none.
  const struct {
    std::deque<bool> toneAnswers;
    std::size_t beepBoxes;
  } cases[] = {{{false, true}, 1}, {{true, false}, 1}, {{false, false}, 1}, {{true, true}, 0}};
  for (const auto& c : cases) {
    // The report is made once per window, so a shared window would hide it in every case after the
    // first.
    ProgramWindow fresh(profile());
    fresh.fake.toneAnswers = c.toneAnswers;
    fresh.form.ShowInputError("message");
    // The extra one is the input error itself, which is shown whether or not the tones worked and
    // comes last.
    ASSERT_EQ(fresh.fake.boxes.size(), c.beepBoxes + 1);
    for (std::size_t i = 0; i < c.beepBoxes; ++i) {
      EXPECT_EQ(fresh.fake.boxes[i].text, profile().beepErrorText);
      EXPECT_EQ(fresh.fake.boxes[i].caption, beepCaption);
      EXPECT_EQ(fresh.fake.boxes[i].buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(fresh.fake.boxes.back().text, "message");
    EXPECT_EQ(fresh.fake.boxes.back().caption, profile().inputErrorCaption);
    // A failed first tone does not stop the second from being tried.
    EXPECT_EQ(fresh.fake.tones.size(), 2u);
  }
}

// Without a sound device every tone fails; the user hears of it once a run of the program, and
// each bad entry still tries both tones.
TEST_P(PatientEntry, NoSoundDeviceIsReportedOnce) {
  // Three bad entries follow, each with two tones, so six failing answers are needed.
  w.fake.toneAnswers.assign(6, false);
  Type(form, {"", "1.75", "70"});
  form.ConfirmPatientClick();
  Type(form, {"40", "", "70"});
  form.ConfirmPatientClick();
  form.ShowInputError("message");

  // Four boxes for six failures: the tone report comes before the first input error only.
  ASSERT_EQ(w.boxTexts(),
            (std::vector<QString>{profile().beepErrorText, QString("Error in Age. ") + kRule,
                                  QString("Error in Height. ") + kRule, "message"}));
  EXPECT_EQ(w.fake.tones.size(), 6u);

  ProgramWindow next(profile());  // the next run of the program hears of it again
  next.fake.toneAnswers.assign(2, false);
  next.form.ShowInputError("message");
  EXPECT_EQ(next.boxTexts(), (std::vector<QString>{profile().beepErrorText, "message"}));
}

TEST_P(PatientEntry, ValueBeyondDoubleRangeReachesTheGenericReport) {
  for (const char* field : {"height", "weight", "age"}) {
    ProgramWindow fresh(profile());
    PatientTexts texts{"40", "1.75", "70"};
    // The largest double is about 1.8e308, so 1e400 cannot be held.
    if (QString(field) == "height") texts.height = "1e400";
    // Negative as well as too large: the overflow is reported, not the rule against negative
    // numbers.
    if (QString(field) == "weight") texts.weight = "-1e999";
    // A 1 followed by 400 zeros, which overflows without any exponent in the text.
    if (QString(field) == "age") texts.age = "1" + QString(400, '0');
    Type(fresh.form, texts);
    QTest::mouseClick(Ui(fresh.form).ConfirmPatient, Qt::LeftButton);
    ASSERT_EQ(fresh.fake.boxes.size(), 1u) << field;
    ExpectGenericError(fresh.fake.boxes[0], "Floating point overflow", profile());
    // Silence shows that this did not go through the input-error path, which sounds two tones
    // before its box.
    EXPECT_TRUE(fresh.fake.tones.empty()) << field;
    EXPECT_TRUE(PatientOpen(fresh.form)) << field;
    EXPECT_EQ(Ui(fresh.form).Label8->text(), "LBM (James)") << field;
  }
}

TEST_P(PatientEntry, BodySizeBeyondDoubleRangeChangesNothing) {
  // Each number is a double, but the measures built from them are not.
  Type(form, {"40", "1e-200", "70"});
  QTest::mouseClick(Ui(form).ConfirmPatient, Qt::LeftButton);
  ASSERT_EQ(w.fake.boxes.size(), 1u);
  // 1e-200 m is 1e-198 cm, and 70 / 1e-198 = 7e199. James squares that ratio, which passes the
  // range of a double, so the message says the mass cannot be computed instead of giving a figure.
  EXPECT_EQ(w.fake.boxes[0].text,
            "Error in Height & Weight. All inputs must be >= 0 and numeric. The James lean body "
            "mass cannot be computed for this height and weight.");
  EXPECT_TRUE(PatientOpen(form));
  EXPECT_EQ(Ui(form).Label8->text(), "LBM (James)");
  EXPECT_DOUBLE_EQ(form.session().patient().weightKg, 0);
}

TEST_P(PatientEntry, LeanBodyMassBelowZeroIsRefusedThoughTheModelComputes) {
  // James goes negative at this BMI, yet every model parameter stays above 0: the run would show
  // figures for a body of less than nothing.
  Type(form, {"40", "1.75", "268"});
  // 1.1 * 268 - 128 * (268 / 175)^2 = 294.8 - 300.195 = -5.395 kg. The weight is below the 500 kg
  // limit, so that check does not catch it.
  form.ConfirmPatientClick();
  ASSERT_EQ(w.fake.boxes.size(), 1u);
  EXPECT_TRUE(w.fake.boxes[0].text.startsWith("Error in Height & Weight. "));
  EXPECT_TRUE(
      w.fake.boxes[0].text.endsWith(" The James lean body mass is -5.395 kg for this "
                                    "height and weight."))
      << w.fake.boxes[0].text.toStdString();
  EXPECT_TRUE(PatientOpen(form));
  EXPECT_EQ(Ui(form).Label8->text(), "LBM (James)");
}

TEST(PatientEntryLabels, BmiLabelSizesToItsTextOnlyWhereDesignedSo) {
  ProgramWindow remifentanil(RemifentanilProfile());
  Type(remifentanil.form, {"40", "1.75", "70"});
  remifentanil.form.ConfirmPatientClick();
  // The size hint follows the current text, so equality means the label was resized after the
  // figure was added.
  EXPECT_EQ(Ui(remifentanil.form).BMIlabel->size(), Ui(remifentanil.form).BMIlabel->sizeHint());

  ProgramWindow propofol(PropofolProfile());
  Type(propofol.form, {"40", "1.75", "70"});
  propofol.form.ConfirmPatientClick();
  // Propofol's label keeps this size with the longer text in it.
  EXPECT_EQ(Ui(propofol.form).BMIlabel->size(), QSize(193, 25));
}

TEST_P(PatientEntry, AfterAbortTheSamePatientConfirmsAgain) {
  // Other spellings of 40, 1.75 and 70: a leading space, an exponent, a plus sign, a trailing zero
  // and no digit before the point are all accepted.
  Type(form, {" 4e1", "+1.750", ".7e2"});
  form.ConfirmPatientClick();
  ASSERT_TRUE(PatientLocked(form));
  form.AbortButtonClick();
  ASSERT_TRUE(PatientOpen(form));
  // The edits now hold the numbers as the program writes them, not as typed, and the second
  // confirmation below reads these texts.
  EXPECT_EQ(Ui(form).AgeEdit->text(), "40");
  EXPECT_EQ(Ui(form).HeightEdit->text(), "1.75");
  EXPECT_EQ(Ui(form).WeightEdit->text(), "70");
  EXPECT_EQ(Ui(form).Label8->text(), "LBM (James) = 56.52");  // kept until the next confirmation

  QTest::mouseClick(Ui(form).ConfirmPatient, Qt::LeftButton);
  EXPECT_TRUE(PatientLocked(form));
  EXPECT_EQ(w.boxTexts(), std::vector<QString>{});
  EXPECT_DOUBLE_EQ(form.session().patient().ageYears, 40);
}

TEST_P(PatientEntry, EnterMovesAlongThePatientBlockAndChecksNothing) {
  form.show();
  // The window has to be on screen before focus and key events are sent to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Ui(form).AgeEdit->setFocus();
  // An invalid age, so that a check made on leaving the field would show a box.
  Ui(form).AgeEdit->setText("x");
  const struct {
    QLineEdit* from;
    QWidget* to;
    // Key_Return is the main key and Key_Enter the one on the keypad; both have to move the focus.
    Qt::Key key;
  } steps[] = {{Ui(form).AgeEdit, Ui(form).HeightEdit, Qt::Key_Return},
               {Ui(form).HeightEdit, Ui(form).WeightEdit, Qt::Key_Enter},
               {Ui(form).WeightEdit, Ui(form).Genderbutton, Qt::Key_Return}};
  for (const auto& step : steps) {
    const QString before = step.from->text();
    QTest::keyClick(step.from, step.key);
    // Asks the form for its focused child, which does not depend on the window being the active
    // one on the desktop.
    EXPECT_EQ(form.focusWidget(), step.to) << step.from->objectName().toStdString();
    EXPECT_EQ(step.from->text(), before);
  }
  EXPECT_TRUE(w.fake.boxes.empty());
  EXPECT_TRUE(PatientOpen(form));
  // Other keys reach the edit.
  Ui(form).AgeEdit->clear();
  // The handling of Enter must not swallow ordinary typing in the same edit.
  QTest::keyClicks(Ui(form).AgeEdit, "42");
  EXPECT_EQ(Ui(form).AgeEdit->text(), "42");
  form.hide();
}

// Enter after the weight moves to the gender button; Enter there again must not change the
// patient. Space toggles, as a click does.
TEST_P(PatientEntry, EnterOnTheGenderButtonDoesNothing) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Ui(form).WeightEdit->setFocus();
  QTest::keyClick(Ui(form).WeightEdit, Qt::Key_Return);
  ASSERT_EQ(form.focusWidget(), Ui(form).Genderbutton);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(Ui(form).Genderbutton, key);
    EXPECT_EQ(Ui(form).Genderbutton->text(), "Male") << key;
  }
  // Enter on the button does not move the focus on either, so this is where the chain from the age
  // ends.
  EXPECT_EQ(form.focusWidget(), Ui(form).Genderbutton);
  QTest::keyClick(Ui(form).Genderbutton, Qt::Key_Space);
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Female");
  QTest::keyClick(Ui(form).Genderbutton, Qt::Key_Space);
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Male");
  EXPECT_TRUE(w.fake.boxes.empty());
  EXPECT_TRUE(PatientOpen(form));
  form.hide();
}

TEST_P(PatientEntry, GenderToggles) {
  QTest::mouseClick(Ui(form).Genderbutton, Qt::LeftButton);
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Female");
  QTest::mouseClick(Ui(form).Genderbutton, Qt::LeftButton);
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Male");
  EXPECT_TRUE(form.isMale());
  // Any caption other than "Male" toggles back to it.
  Ui(form).Genderbutton->setText("male");
  // The caption is what isMale reads, and the comparison is case-sensitive, so "male" does not
  // count as male.
  EXPECT_FALSE(form.isMale());
  form.GenderbuttonClick();
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Male");
}

TEST_P(PatientEntry, GenderIsLockedWhileConfirmed) {
  Type(form, {"40", "1.75", "70"});
  form.ConfirmPatientClick();
  QTest::mouseClick(Ui(form).Genderbutton, Qt::LeftButton);
  // The caption decides the gender, so a toggle here would leave the form at odds with the patient
  // already confirmed.
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Male");
}

// The Eleveld row's model as the program should choose it, built here rather than read from
// the window: propofol's with or without opioids (arterial), or remifentanil's.
ModelChoice EleveldModel(const DrugProfile& profile, bool opioids) {
  // The program's main model tells the two apart: Schnider means propofol.
  if (profile.model == DrugModel::Schnider) {
    return ModelChoice(DrugModel::EleveldPropofol, {.opioids = opioids, .venous = false});
  }
  // The opioids argument has no effect for remifentanil.
  return ModelChoice(DrugModel::EleveldRemifentanil);
}

// The Eleveld row after `ticks` ticks at `rate` for the worked patient, as the window shows it.
QStringList EleveldRow(const DrugProfile& profile, const ModelChoice& model, double rate,
                       int ticks) {
  // Carries the state from tick to tick, so it is created once, outside the loop, and starts with
  // no drug given.
  ModelRun run;
  TickInput input;
  input.model = model;
  // Age, height, weight, male. These have to match the patient the window confirms, or the rows
  // compared below belong to different people.
  input.patient = {40, 1.75, 70, true};
  input.rate = rate;
  input.ratePerMinuteFactor = profile.ratePerMinuteFactor;
  TickConcentrations c{};
  // Only the last tick's result is kept; the earlier calls matter for what they leave in run. With
  // 0 ticks the result stays at zero.
  for (int i = 0; i < ticks; ++i) c = AdvanceModelRun(run, input);
  return {FormatFixed2(c.plasma[0]), FormatFixed2(c.effect[0])};
}

// The fat-free mass beside the lean body masses, of the confirmed patient.
TEST_P(PatientEntry, FatFreeMassIsShownWithThePatient) {
  EXPECT_EQ(Ui(form).FFMlabel->text(), "FFM (Al-Sallami)");
  const struct {
    Patient patient;
    QString shown;
  } cases[] = {{{"40", "1.75", "70", true}, "FFM (Al-Sallami) = 55.86"},
               {{"30", "1.65", "60", false}, "FFM (Al-Sallami) = 40.02"}};
  for (const auto& c : cases) {
    w.confirm(c.patient);
    EXPECT_EQ(Ui(form).FFMlabel->text(), c.shown) << c.patient.age.toStdString();
    // A confirmed patient is locked, so the next case can be entered only after Abort.
    form.AbortButtonClick();
  }
}

// By default the row is Eleveld propofol with opioids, or Eleveld remifentanil.
TEST_P(PatientEntry, EleveldRowRunsTheProgramsOwnEleveldModel) {
  w.confirm(Patient{});
  w.typeRate("10");
  w.start();
  w.tick(6);
  // The rate of 10 and the 6 ticks repeat what was typed and run above; change them together.
  EXPECT_EQ(w.eleveld(), EleveldRow(profile(), EleveldModel(profile(), true), 10, 6));
  // Guards against an empty pass: two rows that never left zero would also be equal.
  EXPECT_NE(w.eleveld(), QStringList({"0.00", "0.00"}));
}

// Propofol's opioid switch chooses the Eleveld model before the run and is locked with the
// patient; a click on it while locked changes neither the caption nor the model.
TEST(OpioidSwitch, ChoosesTheEleveldModelAndLocksWithThePatient) {
  ProgramWindow w(PropofolProfile());
  QPushButton* button = w.control<QPushButton>("Opioidbutton");
  ASSERT_NE(button, nullptr);
  // The ampersand marks the keyboard shortcut letter in Qt and is part of what text() returns.
  EXPECT_EQ(button->text(), "with &opioids");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->text(), "no &opioids");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->text(), "with &opioids");
  // The third click leaves the switch at "no opioids", which is not the default, so the run below
  // shows that the choice is used.
  QTest::mouseClick(button, Qt::LeftButton);

  w.confirm(Patient{});
  EXPECT_FALSE(button->isEnabled());
  // If this click got through, the caption would return to "with &opioids" and the row would match
  // the other model.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->text(), "no &opioids");
  w.typeRate("10");
  w.start();
  w.tick(6);
  const QStringList without =
      EleveldRow(w.form.profile(), EleveldModel(w.form.profile(), false), 10, 6);
  EXPECT_EQ(w.eleveld(), without);
  EXPECT_NE(without, EleveldRow(w.form.profile(), EleveldModel(w.form.profile(), true), 10, 6))
      << "the two models must differ for this test to show the switch";

  w.abort();
  EXPECT_TRUE(button->isEnabled()) << "the switch opens with the patient after Abort";
}

// Remifentanil has one Eleveld model: no switch.
TEST(OpioidSwitch, RemifentanilHasNone) {
  ProgramWindow w(RemifentanilProfile());
  // findChild returns null if the form has no such child, so the button does not exist at all,
  // rather than being hidden or disabled.
  EXPECT_EQ(w.form.findChild<QPushButton*>(QStringLiteral("Opioidbutton")), nullptr);
}

// Sets a user locale whose decimal separator is a comma, and restores the previous one after.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the German locale installed the test would prove nothing, so it is skipped, not
    // passed.
    if (!german_.active()) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    // Qt keeps its own default locale apart from the C library's, so both are set to German.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  void TearDown() override { QLocale::setDefault(savedQt_); }

 private:
  ScopedLocale german_{"de_DE.UTF-8"};
  // A default-constructed QLocale copies the current default. This happens when the fixture is
  // built, before SetUp changes it, so TearDown can put it back.
  QLocale savedQt_;
};

// What the window writes can be typed back and confirmed again, whatever the user's locale.
TEST_F(CommaLocale, WrittenNumbersUseThePointAndConfirmAgain) {
  ProgramWindow w(PropofolProfile());
  TForm1& form = w.form;
  Type(form, {"40.5", "1.75", "70.25"});
  form.ConfirmPatientClick();
  EXPECT_EQ(Ui(form).HeightEdit->text(), "1.75");
  EXPECT_EQ(Ui(form).WeightEdit->text(), "70.25");
  EXPECT_EQ(Ui(form).AgeEdit->text(), "40.5");
  // 70.25 / 1.75^2 = 22.939, written with a point although the locale would use a comma.
  EXPECT_TRUE(Ui(form).BMIlabel->text().endsWith("22.94"));
  Ui(form).InfRateEdit->setText("2.50");
  form.ChangebuttonClick();
  // The rate edit is rewritten too: the trailing zero goes and the point stays.
  EXPECT_EQ(Ui(form).InfRateEdit->text(), "2.5");
  EXPECT_TRUE(Ui(form).Infratelabel->text().contains(" 2.5 "));

  // From here nothing is typed: the patient and the rate are read back from the texts the program
  // wrote itself. A comma in one of them would bring up a box or a different value.
  form.AbortButtonClick();
  form.ConfirmPatientClick();
  form.ChangebuttonClick();
  EXPECT_TRUE(w.fake.boxes.empty());
  EXPECT_TRUE(PatientLocked(form));
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 2.5);
}

// Gives the PatientEntry tests their programs; without it they would have no parameter to run
// with. ProgramName supplies the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Programs, PatientEntry, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora::testing
