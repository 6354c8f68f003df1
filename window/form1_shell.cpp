// The main window's part in the program's frame: its show and close, the tray record and the
// tray icon's presses, and Help.
#include <QCloseEvent>
#include <QShowEvent>

#include "platform/services.h"
#include "routines/routines.h"
#include "window/unit1.h"

namespace velmora {

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A restore from minimised comes from the window system; only our own shows (the first,
  // and from the tray) are shows of the window.
  if (!event->spontaneous()) onshow();
  partnerShown();
}

// A run is closed only at the user's word; closed, it is ended as Abort ends it, and the next
// start does not offer it again.
void TForm1::closeEvent(QCloseEvent* event) {
  if (!AgreeToEndRun()) {
    event->ignore();
    return;
  }
  if (session_.running()) {
    writeRecordLines(session_.Abort(services().monotonicMs()).recordLines);
    forgetRunMarker();
  }
  onclose();
  event->accept();
}

bool TForm1::event(QEvent* event) {
  if (event->type() == TrayCallbackEvent::eventType()) {
    const auto* tray = static_cast<const TrayCallbackEvent*>(event);
    if (tray->message == kTrayCallbackMessage) {
      TrayIconMessage(tray->message, tray->wParam, tray->lParam);
      return true;
    }
  }
  return QWidget::event(event);
}

void TForm1::onshow() {
  if (!firstShowDone) {
    AddTrayIcon(trayIconData);
    if (hooks_.hideDisclaimer) hooks_.hideDisclaimer();
    if (hooks_.showDisclaimerModal) hooks_.showDisclaimerModal();
    firstShowDone = true;
    // Cancel has closed this window inside its own first show: the rest of that show must not
    // put it on the screen.
    if (isHidden()) {
      setAttribute(Qt::WA_DontShowOnScreen);
      return;
    }
  }
  // The platform refuses focus to a disabled field; during a run the age field is locked.
  if (profile().focusAgeOnShow && AgeEdit->isEnabled()) AgeEdit->setFocus();
}

void TForm1::onclose() {
  CloseDataLogAtExit();
  closeCaseRecord();
  DeleteTrayIcon(trayIconData);
}

// A window hidden to the tray would be lost when the notification area goes (its panel closed
// or restarting): it is shown again. When an area comes back the icon is put into it anew.
void TForm1::followNotificationArea() {
  if (!firstShowDone || !services().trayAvailable) return;
  const bool available = services().trayAvailable();
  if (available == trayWasAvailable_) return;
  trayWasAvailable_ = available;
  if (!available) {
    if (isHidden()) {
      show();
      raise();
      activateWindow();
    }
    return;
  }
  DeleteTrayIcon(trayIconData);
  AddTrayIcon(trayIconData);
}

void TForm1::TrayIconMessage(std::uint32_t, std::uintptr_t, std::uintptr_t lParam) {
  // Until the disclaimer has been answered the window is in the middle of its first show.
  if (!firstShowDone) return;
  if (lParam == kMouseLeftDown) {
    if (isMinimized()) {
      showNormal();
    } else {
      show();
    }
    raise();
    activateWindow();
  } else if (lParam == kMouseRightDown) {
    hide();
  }
}

void TForm1::InitiateTrayIconData(TrayIconData& data, const QIcon& icon, const QString& tip) {
  data.cbSize = kTrayIconDataSize;
  data.hWnd = this;
  data.uID = 0;
  data.uFlags = kTrayFlagMessage | kTrayFlagIcon | kTrayFlagTip;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon;
  data.szTip = tip.left(kTrayTipMaxChars);
}

void TForm1::BitBtn1Click() {
  if (hooks_.openHelp) hooks_.openHelp();
}

}  // namespace velmora
