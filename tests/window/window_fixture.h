// One program's main window with faked services and the program's title, for tests that drive
// its handlers directly or with Qt Test input. Controls are found by their object names.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <vector>

#include "platform/application.h"
#include "profiles/drug_profile.h"
#include "tests/support/fake_services.h"
#include "window/unit1.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace velmora::testing {

// The entry sequence sets the title before it creates the window; so does the test.
struct ProgramTitle {
  explicit ProgramTitle(const DrugProfile& profile) {
    SetApplicationTitle(profile.applicationTitle);
  }
};

class WindowUnderTest {
 public:
  explicit WindowUnderTest(const DrugProfile& profile) : title_(profile), form(profile) {}

  template <class Widget>
  Widget* control(const char* name) const {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << "no control named " << name;
    return widget;
  }

  std::vector<QString> boxTexts() const {
    std::vector<QString> texts;
    for (const ShownBox& box : fake.boxes) texts.push_back(box.text);
    return texts;
  }

  FakeServices fake;  // installed before the window is created, restored after it is gone

 private:
  ProgramTitle title_;

 public:
  TForm1 form;
};

// The generic error report: the error's message and a full stop, the title, a stop icon, OK.
inline void ExpectGenericError(const ShownBox& box, const QString& message,
                               const DrugProfile& profile) {
  EXPECT_EQ(box.text, message + ".");
  EXPECT_EQ(box.caption, profile.applicationTitle);
  EXPECT_EQ(box.icon, MsgIcon::Stop);
  EXPECT_EQ(box.buttons, MsgButtons::Ok);
}

inline const DrugProfile* const kBothPrograms[] = {&PropofolProfile(), &RemifentanilProfile()};

inline std::string ProgramName(const ::testing::TestParamInfo<const DrugProfile*>& info) {
  return info.param->drug == Drug::Propofol ? "Propofol" : "Remifentanil";
}

}  // namespace velmora::testing
