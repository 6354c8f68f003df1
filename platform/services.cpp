#include "platform/services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/activation.h"
#include "platform/application.h"
#include "platform/real_services.h"
#include "platform/tray.h"

namespace velmora {

namespace {

// A box sized to a short text is narrower than its caption, and the window manager cuts the
// caption ("Pro... ora"): a spacer across the box's grid keeps it as wide as the caption with
// the title bar's icon and buttons.
void WidenForCaption(QMessageBox& box, const QString& caption) {
  constexpr int kTitleBarExtras = 120;  // icon, three buttons and margins at 96 dpi
  QFont title = QApplication::font("QMdiSubWindowTitleBar");
  title.setBold(true);
  const int wide = QFontMetrics(title).horizontalAdvance(caption) + kTitleBarExtras;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

MsgResult ShowRealMessageBox(const QString& text, const QString& caption, MsgButtons buttons,
                             MsgIcon icon) {
  const ActivationReturn giveBack(BoxOwner());
  // On the heap and watched: if its owner goes away while the box is open, the box goes with
  // it and counts as closed by Escape.
  QPointer<QMessageBox> box = new QMessageBox(BoxOwner());
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(caption);
  box->setTextFormat(Qt::PlainText);  // paths and typed texts are shown as they are
  box->setText(text);
  box->setIcon(icon == MsgIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
  const bool question = buttons == MsgButtons::YesNo;
  QPushButton* ok = box->addButton(question ? QMessageBox::Yes : QMessageBox::Ok);
  QPushButton* cancel = nullptr;
  if (buttons != MsgButtons::Ok) {
    cancel = box->addButton(question ? QMessageBox::No : QMessageBox::Cancel);
  }
  box->setDefaultButton(question ? cancel : ok);
  // Escape and the close box answer Cancel where there is one, otherwise OK.
  box->setEscapeButton(cancel ? cancel : ok);
  WidenForCaption(*box, caption);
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
        const ActivationReturn giveBack(this);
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
  QWidget* owner = request.owner ? request.owner : BoxOwner();
  const ActivationReturn giveBack(owner);
  // Watched like the message box: it may lose its owner while it is open.
  QPointer<SaveDialog> dialog = new SaveDialog(owner, request);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
  dialog->setDefaultSuffix(request.defaultSuffix);
  if (!request.nameFilters.isEmpty()) {
    dialog->setNameFilters(request.nameFilters);
    // A name typed without a suffix takes the chosen filter's ("*.svg": svg).
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [d = dialog.data()](const QString& filter) {
                       const qsizetype star = filter.lastIndexOf(QStringLiteral("*."));
                       if (star >= 0) d->setDefaultSuffix(filter.mid(star + 2).section(u')', 0, 0));
                     });
  }
  if (!request.initialFolder.isEmpty()) dialog->setDirectory(request.initialFolder);
  if (!request.initialFileName.isEmpty()) dialog->selectFile(request.initialFileName);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog) return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  if (request.chosenFilter != nullptr) *request.chosenFilter = dialog->selectedNameFilter();
  delete dialog.data();
  if (!accepted || files.isEmpty()) return std::nullopt;
  return QFileInfo(files.first()).absoluteFilePath();
}

// xdg-open starts even where no program takes the file's type, and then fails out of sight;
// asking first lets the user be told so instead of seeing nothing at all. xdg-mime answers from
// the desktop's associations and the programs that declare the type, as xdg-open's own choice
// does. The desktop may take seconds to answer, so it is asked in the background and its last
// answer serves.
class HandlerLookup : public QObject {
 public:
  enum class Answer { Unknown, NoProgram, Program };

  static HandlerLookup& instance() {
    static QPointer<HandlerLookup> lookup;
    if (!lookup) lookup = new HandlerLookup(QCoreApplication::instance());
    return *lookup;
  }

  Answer answer(const QString& mimeType) const {
    return mimeType == answeredType_ ? answer_ : Answer::Unknown;
  }
  bool running() const { return query_ != nullptr; }

  void refresh(const QString& mimeType) {
    if (query_) return;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return;  // cannot tell: the desktop will try
    query_ = new QProcess(this);
    connect(query_, &QProcess::finished, this, [this, mimeType](int code, QProcess::ExitStatus) {
      const bool empty = query_->readAllStandardOutput().trimmed().isEmpty();
      answeredType_ = mimeType;
      answer_ = code != 0 ? Answer::Unknown : empty ? Answer::NoProgram : Answer::Program;
      done();
    });
    connect(query_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) done();
    });
    QTimer::singleShot(kQueryTimeoutMs, query_, [this] { done(); });
    query_->start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
  }

 private:
  static constexpr int kQueryTimeoutMs = 5000;
  using QObject::QObject;

  void done() {
    if (!query_) return;
    QProcess* query = std::exchange(query_, nullptr);
    query->disconnect(this);
    query->kill();
    query->deleteLater();
  }

  QProcess* query_ = nullptr;
  QString answeredType_;
  Answer answer_ = Answer::Unknown;
};

QString MimeTypeOf(const QString& document) {
  return QMimeDatabase().mimeTypeForFile(QFileInfo(QDir::current(), document)).name();
}

// The shell's "open" convention: a result below 32 is a failure.
int OpenDocument(const QString& document, QWidget*) {
  const QFileInfo file(QDir::current(), document);
  if (!file.exists()) return kOpenFileNotFound;
  const QString mimeType = MimeTypeOf(document);
  HandlerLookup& lookup = HandlerLookup::instance();
  const HandlerLookup::Answer known = lookup.answer(mimeType);
  lookup.refresh(mimeType);  // for the next time: a program may have come or gone
  if (known == HandlerLookup::Answer::NoProgram) return kOpenNoProgram;
  // Handed over as a file URL, never through a command line. Refused: no opener on the desktop.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? 42
                                                                                 : kOpenNoProgram;
}

[[noreturn]] void ExitProcess(int exitCode) {
  std::fflush(nullptr);
  // No static destructors: they would run under a live application object.
  std::_Exit(exitCode);
}

}  // namespace

void LookUpDocumentHandler(const QString& document) {
  HandlerLookup::instance().refresh(MimeTypeOf(document));
}

bool DocumentHandlerLookupRunning() {
  return HandlerLookup::instance().running();
}

QString DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QString PicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return DocumentsFolder();
}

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
  s.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  s.exitProcess = ExitProcess;
  s.now = [] { return QDateTime::currentDateTime(); };
  s.monotonicMs = [] {
    using namespace std::chrono;
    return static_cast<std::int64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  s.connectPartner = [](const QString& ours, const QString& partner) {
    return ConnectSessionBus(ours, partner);
  };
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
