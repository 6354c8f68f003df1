// A PDF as a reader sees it, through poppler's tools: its text, and its first page as a picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::testing {

// What `command` printed; empty when it could not run.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The words of every page, each text run on a line of its own.
inline QString PdfText(const std::string& pdf) {
  return QString::fromStdString(CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null"));
}

inline QImage PdfFirstPage(const std::string& pdf, int dpi = 100) {
  const std::string prefix = pdf + "-page";
  std::system(("pdftoppm -r " + std::to_string(dpi) + " -png -f 1 -l 1 -singlefile '" + pdf +
               "' '" + prefix + "'")
                  .c_str());
  QImage page(QString::fromStdString(prefix + ".png"));
  std::remove((prefix + ".png").c_str());
  return page;
}

// Pixels within a few steps of `colour` in each channel: where a curve of that colour runs.
inline int PixelsOf(const QImage& image, const QColor& colour, int tolerance = 10) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace velmora::testing
