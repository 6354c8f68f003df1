// Renders the Markdown user guide into the PDF that the programs' Help opens.
// Usage: velmora_helpdoc SOURCE.md OUTPUT.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

// Reads the source as UTF-8 Markdown, lays it out in a text document and prints that onto A4
// pages, returning 2 for a wrong argument count and 1 for an unreadable source.
int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // Counted after the application object has taken Qt's own options out of argv, so "-platform
  // offscreen" does not upset the count of three.
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora_helpdoc SOURCE.md OUTPUT.pdf\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QString markdown = QString::fromUtf8(source.readAll());

  QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
  writer.setTitle(QStringLiteral("Velmora user guide"));
  writer.setCreator(QStringLiteral("Velmora"));
  // A4 is 210 x 297 mm, so 18 mm on each side leaves 174 x 261 mm to paint on.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));

  QTextDocument document;
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(10);
  document.setDefaultFont(font);
  document.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; }"));
  document.setMarkdown(markdown);
  document.print(&writer);
  return 0;
}
