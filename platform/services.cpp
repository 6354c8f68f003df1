#include "platform/services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "platform/tray.h"

namespace velmora {

// Implemented beside their own dependencies (ALSA, the tray icons).
bool PlayTone(unsigned frequencyHz, unsigned durationMs);
bool ShellTrayAdd(const TrayIconData& data);
bool ShellTrayDelete(const TrayIconData& data);

namespace {

MsgResult ShowRealMessageBox(const QString& text, const QString& caption, MsgButtons buttons,
                             MsgIcon icon) {
  // On the heap and watched: if its parent window goes away while the box is open, the box
  // goes with it and counts as closed by Escape.
  QPointer<QMessageBox> box = new QMessageBox(QApplication::activeWindow());
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(caption);
  box->setTextFormat(Qt::PlainText);  // paths and typed texts are shown as they are
  box->setText(text);
  box->setIcon(icon == MsgIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  QPushButton* cancel = nullptr;
  if (buttons == MsgButtons::OkCancel) cancel = box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(ok);
  // Escape and the close box answer Cancel where there is one, otherwise OK.
  box->setEscapeButton(cancel ? cancel : ok);
  box->exec();
  if (!box) return cancel ? MsgResult::Cancel : MsgResult::Ok;
  const bool cancelled = cancel && box->clickedButton() == cancel;
  delete box.data();
  return cancelled ? MsgResult::Cancel : MsgResult::Ok;
}

// Qt's save dialog does not check that the typed folder exists; this one keeps itself open
// until it does, as the request asks.
class SaveDialog : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const SaveDialogRequest& request)
      : QFileDialog(parent, request.title), pathMustExist_(request.pathMustExist) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (pathMustExist_ && !files.isEmpty()) {
      const QFileInfo chosen(files.first());
      if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("The folder of\n%1\ndoes not exist.")
                                 .arg(QDir::toNativeSeparators(chosen.absoluteFilePath())));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  bool pathMustExist_;
};

std::optional<QString> RunSaveDialog(const SaveDialogRequest& request) {
  // Watched like the message box: it may lose its owner while it is open.
  QPointer<SaveDialog> dialog =
      new SaveDialog(request.owner ? request.owner : QApplication::activeWindow(), request);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
  dialog->setDefaultSuffix(request.defaultSuffix);
  if (!request.initialFileName.isEmpty()) dialog->selectFile(request.initialFileName);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog) return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  delete dialog.data();
  if (!accepted || files.isEmpty()) return std::nullopt;
  return QFileInfo(files.first()).absoluteFilePath();
}

// xdg-open starts even where no program takes the file's type, and then fails out of sight;
// asking first lets the user see "Help file not found." instead of nothing at all.
bool NoProgramForType(const QFileInfo& file) {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return false;  // cannot tell: let the desktop try
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                        QMimeDatabase().mimeTypeForFile(file).name()});
  if (!query.waitForFinished(2000)) return false;
  return query.exitCode() == 0 && query.readAllStandardOutput().trimmed().isEmpty();
}

// The shell's "open" convention: a result below 32 is a failure (2: file not found,
// 31: no program associated).
int OpenDocument(const QString& document, QWidget*) {
  const QFileInfo file(QDir::current(), document);
  if (!file.exists()) return 2;
  if (NoProgramForType(file)) return 31;
  // Handed over as a file URL, never through a command line.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? 42 : 31;
}

[[noreturn]] void ExitProcess(int exitCode) {
  std::fflush(nullptr);
  // No static destructors: they would run under a live application object.
  std::_Exit(exitCode);
}

}  // namespace

Services RealServices() {
  Services s;
  s.messageBox = ShowRealMessageBox;
  s.simpleMessage = [](const QString& text, const QString& caption) {
    ShowRealMessageBox(text, caption, MsgButtons::Ok, MsgIcon::None);
  };
  s.saveFile = RunSaveDialog;
  s.tone = PlayTone;
  s.openDocument = OpenDocument;
  s.trayAdd = ShellTrayAdd;
  s.trayDelete = ShellTrayDelete;
  s.exitProcess = ExitProcess;
  s.now = [] { return QDateTime::currentDateTime(); };
  return s;
}

Services& services() {
  static Services current = RealServices();
  return current;
}

ScopedServices::ScopedServices(Services replacement) : saved_(services()) {
  services() = std::move(replacement);
}

ScopedServices::~ScopedServices() {
  services() = std::move(saved_);
}

}  // namespace velmora
