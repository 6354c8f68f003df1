// The disclaimer window: the fixed text with its highlighted phrases, Accept, Cancel and Help.
// Accept lets the main window appear; Cancel closes the main window and so ends the program.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>

#include "profiles/drug_profile.h"

namespace velmora {

// The help document, opened from the working folder by the desktop.
inline constexpr char kHelpDocument[] = "velmhelp.pdf";

// The disclaimer's 40 lines for a program (lines 23 and 24 break differently in the two).
QStringList DisclaimerLines(const DrugProfile& profile);

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  // mainWindow is the window that Accept shows and Cancel closes. In the propofol program the
  // window is visible as soon as it is created.
  TForm2(const DrugProfile& profile, QWidget* mainWindow);

  const DrugProfile& profile() const { return profile_; }

  // ---- Controls (names as designed), in tab order ----
  QPushButton* BitBtn1 = nullptr;  // Accept
  QPushButton* BitBtn2 = nullptr;  // Cancel
  QTextEdit* RichEdit1 = nullptr;
  QPushButton* BitBtn3 = nullptr;  // Help

  // ---- Handlers ----
  void onshow();        // highlights the key phrases; runs at every show
  void BitBtn1Click();  // Accept
  void BitBtn2Click();  // Cancel
  void BitBtn3Click();  // Help; also the main window's Help

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildDesign();
  void connectHandlers();
  void selectAndFormat(int start, int length, bool red);
  int find(const QString& phrase, int from) const;

  const DrugProfile& profile_;
  QWidget* mainWindow_;
};

}  // namespace velmora
