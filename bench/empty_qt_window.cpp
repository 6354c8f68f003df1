// The baseline of the start-up benchmark: an empty Qt Widgets window of the main window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty Qt window"));
  window.resize(621, 484);
  window.show();
  return QApplication::exec();
}
