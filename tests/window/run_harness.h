// A main window with faked services, driven the way the user and the timers would drive it:
// the patient is typed and confirmed, the rate typed, and each model tick is a direct call of
// the tick handler with the fake clock moved on by one interval.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <clocale>
#include <optional>
#include <string>

#include "platform/application.h"
#include "profiles/drug_profile.h"
#include "tests/support/fake_services.h"
#include "window/unit1.h"

namespace velmora::testing {

struct Patient {
  QString age = QStringLiteral("40");
  QString height = QStringLiteral("1.75");
  QString weight = QStringLiteral("70");
  bool male = true;
};

class RunHarness {
 public:
  explicit RunHarness(const DrugProfile& profile) : titled_(Title(profile)), form(profile) {}

  // Types and confirms the patient; `dataFile` answers the save dialog (nothing: cancelled).
  void confirm(const Patient& patient, std::optional<QString> dataFile = std::nullopt) {
    form.AgeEdit->setText(patient.age);
    form.HeightEdit->setText(patient.height);
    form.WeightEdit->setText(patient.weight);
    if (form.isMale() != patient.male) form.GenderbuttonClick();
    fake.saveAnswers.push_back(dataFile);
    form.ConfirmPatientClick();
  }

  void typeRate(const QString& text) { form.InfRateEdit->setText(text); }

  // The test is the timer: the real one gets an interval that never ends within a test.
  void start() {
    form.Timer3->setInterval(24 * 3600 * 1000);
    form.StartButtonClick();
  }

  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      fake.advance(5000);
      form.Timer3Timer();
    }
  }

  QStringList concentrations() const {
    return {form.Jameslabel->text(), form.James1label->text(), form.Humelabel->text(),
            form.Hume1label->text(), form.Hanlabel->text(),    form.Han1label->text()};
  }

  std::vector<QString> boxTexts() const {
    std::vector<QString> texts;
    for (const ShownBox& box : fake.boxes) texts.push_back(box.text);
    return texts;
  }

 private:
  // The entry sequence names the application before the window takes the name as caption.
  static bool Title(const DrugProfile& profile) {
    SetApplicationTitle(profile.applicationTitle);
    return true;
  }
  bool titled_;

 public:
  FakeServices fake;  // installed before the window is created
  TForm1 form;
};

// Switches the C library's number and time categories for its lifetime, as a user's settings
// would; `active()` is false when the locale is not installed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name)
      : numeric_(std::setlocale(LC_NUMERIC, nullptr)), time_(std::setlocale(LC_TIME, nullptr)) {
    active_ = std::setlocale(LC_NUMERIC, name) && std::setlocale(LC_TIME, name);
  }
  ~ScopedLocale() {
    std::setlocale(LC_NUMERIC, numeric_.c_str());
    std::setlocale(LC_TIME, time_.c_str());
  }
  bool active() const { return active_; }

 private:
  std::string numeric_, time_;
  bool active_ = false;
};

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The lines of a CR LF file, without their ends; a final line without CR LF is kept as well.
inline QList<QByteArray> CrLfLines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  return lines;
}

}  // namespace velmora::testing
