// One program's main window with faked services and the program's title, driven the way the
// user and the timers would drive it: controls found by their object names, the patient typed
// and confirmed, the rate typed, and each model tick a direct call of the tick handler with the
// fake clock moved on by one interval.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/application.h"
#include "profiles/drug_profile.h"
#include "tests/support/fake_services.h"
#include "tests/support/form_controls.h"
#include "tests/support/programs.h"
#include "window/unit1.h"

namespace velmora::testing {

struct Patient {
  QString age = QStringLiteral("40");
  QString height = QStringLiteral("1.75");
  QString weight = QStringLiteral("70");
  bool male = true;
};

// The entry sequence names the application before the window takes the name as caption.
struct ProgramTitle {
  explicit ProgramTitle(const DrugProfile& profile) {
    SetApplicationTitle(profile.applicationTitle);
  }
};

// The case records a window writes among the user's data go with the window: the fake clock
// starts every run at the same moment, and a test binary's runs would soon take every name.
struct CaseRecordsCleared {
  ~CaseRecordsCleared() {
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (!home.contains(QStringLiteral("/test-data/"))) return;  // never the user's own folder
    QDir(home + QStringLiteral("/Velmora")).removeRecursively();
  }
};

class ProgramWindow {
 public:
  explicit ProgramWindow(const DrugProfile& profile) : title_(profile), form(profile) {}

  template <class Widget>
  Widget* control(const char* name) const {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << "no control named " << name;
    return widget;
  }

  // Types and confirms the patient; `dataFile` answers the save dialog (nothing: cancelled).
  void confirm(const Patient& patient, std::optional<QString> dataFile = std::nullopt) {
    Ui(form).AgeEdit->setText(patient.age);
    Ui(form).HeightEdit->setText(patient.height);
    Ui(form).WeightEdit->setText(patient.weight);
    if (form.isMale() != patient.male) form.GenderbuttonClick();
    fake.saveAnswers.push_back(dataFile);
    form.ConfirmPatientClick();
  }

  void typeRate(const QString& text) { Ui(form).InfRateEdit->setText(text); }

  // The test is the timer: the real one gets an interval that never ends within a test.
  void start() {
    Ui(form).Timer3->setInterval(24 * 3600 * 1000);
    form.StartButtonClick();
  }

  // Abort, and the user agreeing to end the run in progress: the question and its answer are
  // not what the test looks at, and leave no box behind for it.
  void abort() {
    agreeingToEndRun([this] { form.AbortButtonClick(); });
  }
  template <class Act>
  void agreeingToEndRun(Act act) {
    const bool asked = form.session().running();
    if (asked) fake.boxAnswers.push_front(MsgResult::Ok);
    const std::size_t before = fake.boxes.size();
    act();
    if (!asked) return;
    ASSERT_GT(fake.boxes.size(), before);
    EXPECT_EQ(fake.boxes[before].text, "A run is in progress. Close it?");
    fake.boxes.erase(fake.boxes.begin() + std::ptrdiff_t(before));
  }

  // Each tick is followed by what it left for after its return (the reminder, its boxes), as
  // the event loop would run it.
  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      fake.advance(5000);
      form.Timer3Timer();
      QCoreApplication::sendPostedEvents(&form);
    }
  }

  QStringList concentrations() const {
    return {Ui(form).Jameslabel->text(), Ui(form).James1label->text(), Ui(form).Humelabel->text(),
            Ui(form).Hume1label->text(), Ui(form).Hanlabel->text(),    Ui(form).Han1label->text()};
  }
  // The Eleveld row beside them: plasma, effect.
  QStringList eleveld() const {
    return {Ui(form).Eleveldlabel->text(), Ui(form).Eleveld1label->text()};
  }

  std::vector<QString> boxTexts() const {
    std::vector<QString> texts;
    for (const ShownBox& box : fake.boxes) texts.push_back(box.text);
    return texts;
  }

  CaseRecordsCleared recordsCleared_;  // after the window has closed its record
  FakeServices fake;  // installed before the window is created, restored after it is gone

 private:
  ProgramTitle title_;

 public:
  TForm1 form;
};

// Confirms the patient with `file` as the save dialog's answer, types a rate and starts.
inline void StartLogging(ProgramWindow& w, const QString& file, const QString& rate = "1",
                         const Patient& patient = Patient{}) {
  w.confirm(patient, file);
  w.typeRate(rate);
  w.start();
}

// The generic error report: the error's message and a full stop, the title, a stop icon, OK.
inline void ExpectGenericError(const ShownBox& box, const QString& message,
                               const DrugProfile& profile) {
  EXPECT_EQ(box.text, message + ".");
  EXPECT_EQ(box.caption, profile.applicationTitle);
  EXPECT_EQ(box.icon, MsgIcon::Stop);
  EXPECT_EQ(box.buttons, MsgButtons::Ok);
}

}  // namespace velmora::testing
