// A second baseline of the start-up benchmark: the empty window with one line of text. An
// empty window loads no font; the first text costs the font database (fontconfig), which every
// window with text pays, so this is the floor of the programs' start-up.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("One-label window"));
  window.resize(621, 484);
  auto* label = new QLabel(QStringLiteral("Velmora"), &window);
  label->move(16, 16);
  window.show();
  return QApplication::exec();
}
