// The baseline of the idle-CPU benchmark: a minimal Qt Widgets window of the main window's size
// whose only work is a one-second timer writing the date and the time into two labels placed
// and styled like the main window's clock.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

QLabel* ClockLabel(QWidget* parent, const QRect& rect) {
  auto* label = new QLabel(parent);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(13);
  font.setBold(true);
  label->setFont(font);
  label->setGeometry(rect);
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Two-label clock"));
  window.resize(621, 484);
  QLabel* date = ClockLabel(&window, {456, 408, 73, 16});
  QLabel* time = ClockLabel(&window, {536, 408, 65, 16});
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [date, time] {
    const QDateTime now = QDateTime::currentDateTime();
    date->setText(now.toString(QStringLiteral("dd/MM/yy")));
    time->setText(now.toString(QStringLiteral("HH:mm:ss")));
  });
  clock.start(1000);
  window.show();
  return QApplication::exec();
}
