// The replaceable seam to the desktop and OS services the programs use. Production code calls
// services().X(...); tests install fakes with ScopedServices and restore the real ones after.
#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/partner_link.h"

class QWidget;

namespace velmora {

// YesNo: a question whose No is the default and the Escape; Yes answers Ok, No Cancel.
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel };
enum class MsgIcon { None, Stop };

struct SaveDialogRequest {
  QString title;
  QString defaultSuffix;    // "csv"
  QString initialFileName;  // the last name chosen, offered again
  QString initialFolder;    // where the dialog opens when there is no name to offer
  // Offered in this order, the first chosen at first ("PNG image (*.png)"); none: any file.
  QStringList nameFilters;
  // Where given, receives the filter the user left chosen.
  QString* chosenFilter = nullptr;
  bool promptOverwrite = true;
  bool pathMustExist = true;
  QWidget* owner = nullptr;
};

// The notification-area record: filled once, used unchanged for add and delete.
inline constexpr std::uint32_t kTrayCallbackMessage = 1147;  // first user message + 123
inline constexpr std::uint32_t kMouseLeftDown = 513;
inline constexpr std::uint32_t kMouseLeftUp = 514;
inline constexpr std::uint32_t kMouseLeftDoubleClick = 515;
inline constexpr std::uint32_t kMouseRightDown = 516;
inline constexpr std::uint32_t kMouseMiddleDown = 519;
inline constexpr int kTrayTipMaxChars = 63;
inline constexpr std::uint32_t kTrayIconDataSize = 88;  // cbSize: the record as the shell knows it
// uFlags: which of the record's members are valid.
inline constexpr std::uint32_t kTrayFlagMessage = 1;  // uCallbackMessage
inline constexpr std::uint32_t kTrayFlagIcon = 2;     // hIcon
inline constexpr std::uint32_t kTrayFlagTip = 4;      // szTip

struct TrayIconData {
  std::uint32_t cbSize = 0;
  QWidget* hWnd = nullptr;  // receives TrayCallbackEvent
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  QIcon hIcon;
  QString szTip;
};

// The results of the shell's "open" that tell the user what went wrong.
inline constexpr int kOpenFileNotFound = 2;
inline constexpr int kOpenNoProgram = 31;  // no program on the desktop takes the document's type

struct Services {
  // Application-modal box; no icon unless asked. Escape/close: Cancel in OK-Cancel, else OK.
  std::function<MsgResult(const QString& text, const QString& caption, MsgButtons, MsgIcon)>
      messageBox;
  // The platform's simple message dialog (one OK) used for help and integrator errors.
  std::function<void(const QString& text, const QString& caption)> simpleMessage;
  // Returns the full path chosen, or nothing when cancelled.
  std::function<std::optional<QString>(const SaveDialogRequest&)> saveFile;
  // Plays a tone to its end; false when it could not be sounded.
  std::function<bool(unsigned frequencyHz, unsigned durationMs)> tone;
  // Opens a document relative to the working folder; a result below 32 is a failure, among
  // them kOpenFileNotFound and kOpenNoProgram.
  std::function<int(const QString& document, QWidget* owner)> openDocument;
  std::function<bool(const TrayIconData&)> trayAdd;
  std::function<bool(const TrayIconData&)> trayDelete;
  // Whether a notification area is there to hold an icon now.
  std::function<bool()> trayAvailable;
  std::function<void(int exitCode)> exitProcess;
  std::function<QDateTime()> now;
  // Milliseconds on a clock that never jumps (no daylight saving, no clock setting): what
  // durations and the run's ticks are measured on.
  std::function<std::int64_t()> monotonicMs;
  // The other program of the pair (partner_link.h): none without a session bus, and none
  // unless set.
  std::function<std::unique_ptr<PartnerLink>(const QString& ours, const QString& partner)>
      connectPartner;
};

// Asks the desktop in the background which program opens the document's type. The real
// openDocument goes by the last answer and asks again for the next time, so that it never
// waits for the desktop; the programs ask once at start.
void LookUpDocumentHandler(const QString& document);
bool DocumentHandlerLookupRunning();

// The user's documents folder (XDG_DOCUMENTS_DIR), else the home folder when that folder does
// not exist.
QString DocumentsFolder();
// The user's pictures folder where it exists, else DocumentsFolder().
QString PicturesFolder();

Services& services();
Services RealServices();

// Installs a set of services for its lifetime, restoring the previous ones after.
class ScopedServices {
 public:
  explicit ScopedServices(Services replacement);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services saved_;
};

}  // namespace velmora
