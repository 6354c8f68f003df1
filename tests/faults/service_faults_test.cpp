// The desktop services failing as they do on this kind of machine, with the real services in
// place of the fakes: no sound device for the warning tones, no notification area for the tray
// icon, and no help document beside the program. Each time the user is told what the program
// says it tells, and the program runs on.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/faults/fault_support.h"
#include "tests/support/form_controls.h"
#include "tests/support/start_program.h"

namespace velmora::testing {
namespace {

class ServiceFault : public EachProgram {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, ServiceFault, ::testing::ValuesIn(kBothPrograms),
                         ProgramName);

// The first failed tone has its box, once for the run, and the input-error box comes after it
// all the same; later bad entries bring their input-error box alone.
TEST_P(ServiceFault, NoSoundDeviceForTheTones) {
  ProgramWindow h(profile());
  services().tone = RealServices().tone;
  if (services().tone(440, 10)) GTEST_SKIP() << "this machine has a sound device";

  Ui(h.form).HeightEdit->setText("1.75");
  Ui(h.form).WeightEdit->setText("70");
  Ui(h.form).AgeEdit->clear();
  QTest::keyClicks(Ui(h.form).AgeEdit, "forty");
  QTest::mouseClick(Ui(h.form).ConfirmPatient, Qt::LeftButton);
  ASSERT_EQ(h.fake.boxes.size(), 2u);
  EXPECT_EQ(h.fake.boxes[0].text, profile().beepErrorText);
  EXPECT_EQ(h.fake.boxes[0].caption, profile().beepCaption());
  EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(h.fake.boxes[1].text, "Error in Age. All inputs must be >= 0 and numeric.");
  EXPECT_EQ(h.fake.boxes[1].caption, profile().inputErrorCaption);
  h.fake.boxes.clear();

  Ui(h.form).InfRateEdit->clear();
  QTest::keyClicks(Ui(h.form).InfRateEdit, "-5");
  QTest::keyClick(Ui(h.form).InfRateEdit, Qt::Key_Return);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text,
            "Infusion rate - data not valid. All infusion rates must be >=0 and numeric.");
  EXPECT_EQ(h.fake.boxes[0].caption, profile().inputErrorCaption);
  h.fake.boxes.clear();

  h.confirm(kFaultPatient);  // the program runs on: a good patient and a run
  EXPECT_TRUE(h.fake.boxes.empty());
  h.typeRate("10");
  h.start();
  ExpectTicksGoOn(h);
}

// Runs the window for a minute the way the run timer would.
void RunAMinute(TForm1& form, FakeServices& fake) {
  Ui(form).AgeEdit->setText("40");
  Ui(form).HeightEdit->setText("1.75");
  Ui(form).WeightEdit->setText("70");
  QTest::mouseClick(Ui(form).ConfirmPatient, Qt::LeftButton);
  // A usual rate of either drug, so that no question about it opens.
  Ui(form).InfRateEdit->setText("0.5");
  Ui(form).Timer3->setInterval(24 * 3600 * 1000);
  QTest::mouseClick(Ui(form).StartButton, Qt::LeftButton);
  for (int i = 0; i < 12; ++i) {
    fake.advance(5000);
    form.Timer3Timer();
  }
  EXPECT_NE(Ui(form).Jameslabel->text(), "0.00");
}

// Without a notification area the icon cannot be added; nothing is said and nothing else
// changes, and the window closes as usual.
TEST_P(ServiceFault, NoTray) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray is available here";
  SetUpApplication(profile());
  FakeServices fake;
  const Services real = RealServices();
  std::vector<bool> added;
  services().trayAdd = [&](const TrayIconData& data) {
    added.push_back(real.trayAdd(data));
    return added.back();
  };
  services().trayDelete = real.trayDelete;

  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form = program.mainWindow();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.firstShowDone);
  EXPECT_EQ(added, std::vector<bool>{false}) << "one attempt, refused";
  RunAMinute(form, fake);
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(program.ended());
  ASSERT_EQ(fake.boxes.size(), 1u) << "only the question that ends the run";
  EXPECT_EQ(fake.boxes[0].text, "A run is in progress. Close it?");
  EXPECT_TRUE(fake.simpleMessages.empty());
}

// Keeps the working folder changed for its lifetime.
class WorkingFolder {
 public:
  explicit WorkingFolder(const QString& path) : saved_(QDir::currentPath()) {
    QDir::setCurrent(path);
  }
  ~WorkingFolder() { QDir::setCurrent(saved_); }

 private:
  QString saved_;
};

// Puts a folder's programs before the others on the PATH for its lifetime.
class ProgramsFirst {
 public:
  explicit ProgramsFirst(const QString& folder) : saved_(qgetenv("PATH")) {
    qputenv("PATH", folder.toLocal8Bit() + ":" + saved_);
  }
  ~ProgramsFirst() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

// The help document is looked for in the working folder; without it each Help says so, from
// the disclaimer and from the main window, and the program goes on.
TEST_P(ServiceFault, HelpDocumentMissing) {
  QTemporaryDir empty;
  WorkingFolder folder(empty.path());
  ASSERT_FALSE(QFile::exists("velmhelp.pdf"));
  SetUpApplication(profile());
  FakeServices fake;
  services().openDocument = RealServices().openDocument;

  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program, DisclaimerAnswer::Accept, [&] {
    QTest::mouseClick(program.disclaimer().BitBtn3, Qt::LeftButton);
  })) << "Accept still works after Help";
  TForm1& form = program.mainWindow();
  QTest::mouseClick(Ui(form).BitBtn1, Qt::LeftButton);

  ASSERT_EQ(fake.simpleMessages.size(), 2u);
  for (const ShownBox& message : fake.simpleMessages) {
    EXPECT_EQ(message.text, "Help file not found.");
    EXPECT_EQ(message.caption, profile().applicationTitle);
  }
  EXPECT_TRUE(fake.boxes.empty());
  EXPECT_TRUE(form.isVisible());
  RunAMinute(form, fake);
}

// The help document beside the program, and a desktop that has no program for PDF files (a
// stand-in for xdg-mime that names none): each Help says so and where the file is, and the
// program goes on.
TEST_P(ServiceFault, HelpDocumentPresentButNoProgramForPdfFiles) {
  QTemporaryDir folder;
  QFile pdf(folder.filePath("velmhelp.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  pdf.write("%PDF-1.4\n");
  pdf.close();
  QFile xdgMime(folder.filePath("xdg-mime"));
  ASSERT_TRUE(xdgMime.open(QIODevice::WriteOnly));
  xdgMime.write("#!/bin/sh\nexit 0\n");
  xdgMime.close();
  xdgMime.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const ProgramsFirst stands(folder.path());
  WorkingFolder working(folder.path());
  SetUpApplication(profile());
  FakeServices fake;
  services().openDocument = RealServices().openDocument;
  LookUpDocumentHandler("velmhelp.pdf");  // as the program does soon after its start
  QElapsedTimer clock;
  clock.start();
  while (DocumentHandlerLookupRunning() && clock.elapsed() < 10000) QTest::qWait(10);

  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program, DisclaimerAnswer::Accept, [&] {
    QTest::mouseClick(program.disclaimer().BitBtn3, Qt::LeftButton);
  }));
  TForm1& form = program.mainWindow();
  QTest::mouseClick(Ui(form).BitBtn1, Qt::LeftButton);

  ASSERT_EQ(fake.simpleMessages.size(), 2u);
  for (const ShownBox& message : fake.simpleMessages) {
    EXPECT_EQ(message.text,
              "No program to open PDF files is set up on this desktop. The help file is:\n" +
                  QFileInfo(pdf).absoluteFilePath());
    EXPECT_EQ(message.caption, profile().applicationTitle);
  }
  EXPECT_TRUE(form.isVisible());
  RunAMinute(form, fake);
}

}  // namespace
}  // namespace velmora::testing
