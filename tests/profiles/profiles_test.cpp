// The two profiles: every text and value that tells the programs apart, and the two icons.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSet>
#include <cstdlib>
#include <functional>

#include "profiles/drug_profile.h"

namespace velmora {
namespace {

// One designed text with its expected value in each program. The getter is a std::function because
// it can be built from a pointer to a data member as well as from a pointer to a const method, so
// stored and computed texts share one table.
struct TextRow {
  const char* field;
  std::function<QString(const DrugProfile&)> get;
  const char* propofol;
  const char* remifentanil;
};

// Texts are compared verbatim, uneven capitals and trailing spaces included: "Remi velmora " ends
// in a space, and "windows.beep error " does so for propofol only. Tidying either side alone
// breaks the match.
TEST(Profiles, TextsAreExactlyAsDesigned) {
  const TextRow rows[] = {
      {"applicationTitle", &DrugProfile::applicationTitle, "PropVelmora",
       "Remifentanil Velmora v1"},
      {"mainCaption", &DrugProfile::mainCaption, "PropVelmora", "Remi velmora "},
      {"modelLabelText", &DrugProfile::modelLabelText,
       "Schnider model with variable lean body mass algorithms.",
       "Minto model with variable lean body mass algorithms."},
      {"rateLabelText", &DrugProfile::rateLabelText, "Set rate ( mg/kg/hr )",
       "Set rate (mcg /kg/min)"},
      {"rateTextPrefix", &DrugProfile::rateTextPrefix,
       "Propofol current infusion rate = ", "Remifentanil Current infusion rate = "},
      {"rateTextSuffix", &DrugProfile::rateTextSuffix, " mg/kg/hr.", " mcg/kg/min."},
      {"concentrationUnitText", &DrugProfile::concentrationUnitText, "( mcg / ml )", "( ng / ml )"},
      {"janmahasatianLbmPrefix", &DrugProfile::janmahasatianLbmPrefix,
       "LBM (Janmahasation) = ", "LBM (Janmahasation/Han) = "},
      {"saveDialogTitle", &DrugProfile::saveDialogTitle, "Save propofol data as",
       "Save Remifentanil data As"},
      {"inputErrorCaption", &DrugProfile::inputErrorCaption, "PropVelmora Input Error",
       "RemiVelmora Input Error"},
      {"beepErrorText", &DrugProfile::beepErrorText, "windows.beep error ", "windows.beep error"},
      {"beepCaption()", &DrugProfile::beepCaption, "PropVelmora", "Error"},
      {"disclaimerCaption", &DrugProfile::disclaimerCaption,
       "Propvelmora -  IMPORTANT- READ CAREFULLY AND ACCEPT",
       "Remivelmora -  IMPORTANT- READ CAREFULLY AND ACCEPT"},
  };
  for (const TextRow& row : rows) {
    // All rows fail at the same two statements, so the trace is what tells which field was wrong.
    SCOPED_TRACE(row.field);
    EXPECT_EQ(row.get(PropofolProfile()).toStdString(), row.propofol);
    EXPECT_EQ(row.get(RemifentanilProfile()).toStdString(), row.remifentanil);
  }
}

TEST(Profiles, ColoursFactorAndModel) {
  const DrugProfile& prop = PropofolProfile();
  const DrugProfile& remi = RemifentanilProfile();
  EXPECT_EQ(prop.accentColour, QColor(255, 0, 0));
  EXPECT_EQ(prop.rateLineColour, QColor(0, 0, 0));
  EXPECT_EQ(prop.rateHighlightColour, QColor(255, 0, 0));
  // Remifentanil uses blue for all three colours, whereas propofol's black rate line differs from
  // its red highlight.
  EXPECT_EQ(remi.accentColour, QColor(0, 0, 255));
  EXPECT_EQ(remi.rateLineColour, QColor(0, 0, 255));
  EXPECT_EQ(remi.rateHighlightColour, QColor(0, 0, 255));
  // 6 mg/kg/hr for 60 kg is 6 mg per minute; 0.25 mcg/kg/min for 60 kg is 15 mcg per minute.
  EXPECT_DOUBLE_EQ(6 * 60 * prop.ratePerMinuteFactor, 6.0);
  EXPECT_DOUBLE_EQ(0.25 * 60 * remi.ratePerMinuteFactor, 15.0);
  // Exactly the nearest double to 1/60, as tests/engine/pinned_bits.py writes it.
  EXPECT_EQ(prop.ratePerMinuteFactor, 0x1.1111111111111p-6);
  // Compared exactly, not within a tolerance: a factor of 1.0 leaves the product of rate and
  // weight unchanged to the last bit.
  EXPECT_EQ(remi.ratePerMinuteFactor, 1.0);
  EXPECT_EQ(prop.model, DrugModel::Schnider);
  EXPECT_EQ(remi.model, DrugModel::Minto);
  EXPECT_EQ(prop.drug, Drug::Propofol);
  EXPECT_EQ(remi.drug, Drug::Remifentanil);
}

// A switch on which the two programs disagree. Only propofol's value is stored, since the test
// expects the opposite from remifentanil; a switch with the same value in both cannot be listed
// here.
struct SwitchRow {
  const char* name;
  // A pointer to a data member, so unlike the text rows this table takes only plain bool fields,
  // not methods.
  bool DrugProfile::*field;
  bool propofol;
};

TEST(Profiles, BehaviourSwitchesBelongToTheirProgram) {
  const SwitchRow rows[] = {
      {"focusAgeOnShow", &DrugProfile::focusAgeOnShow, true},
      {"rateExitMarksChangeButton", &DrugProfile::rateExitMarksChangeButton, false},
      {"rateLineTakesWindowColour", &DrugProfile::rateLineTakesWindowColour, false},
      {"disclaimerVisibleAtCreation", &DrugProfile::disclaimerVisibleAtCreation, true},
      {"disclaimerBreaksBeforeHitting", &DrugProfile::disclaimerBreaksBeforeHitting, true},
      {"acceptShowsMainBeforeHiding", &DrugProfile::acceptShowsMainBeforeHiding, true},
  };
  for (const SwitchRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PropofolProfile().*row.field, row.propofol);
    // For example, rateExitMarksChangeButton is listed as false, so it must be false for propofol
    // and true for remifentanil.
    EXPECT_EQ(RemifentanilProfile().*row.field, !row.propofol);
  }
}

TEST(Profiles, GeometryOfTheWindowsDiffersAsDesigned) {
  const DrugProfile& prop = PropofolProfile();
  const DrugProfile& remi = RemifentanilProfile();
  EXPECT_EQ(prop.mainWindow.formPosition, QPoint(657, 25));
  EXPECT_EQ(remi.mainWindow.formPosition, QPoint(388, 230));
  // The rectangles are x, y, width and height: remifentanil's label sits 8 pixels higher and is
  // 232 pixels wider.
  EXPECT_EQ(prop.mainWindow.infRateLabel, QRect(16, 256, 353, 25));
  EXPECT_EQ(remi.mainWindow.infRateLabel, QRect(16, 248, 585, 25));
  EXPECT_EQ(prop.mainWindow.label19, QRect(8, 32, 66, 13));
  EXPECT_EQ(remi.mainWindow.label19, QRect(8, 29, 57, 13));
  // The programs size opposite labels to their text: propofol label20, remifentanil the BMI label.
  // The fit test relies on the label20 flag to decide whether there is a fixed width to check.
  EXPECT_TRUE(prop.mainWindow.label20SizedToText);
  EXPECT_FALSE(prop.mainWindow.bmiLabelSizedToText);
  EXPECT_FALSE(remi.mainWindow.label20SizedToText);
  EXPECT_TRUE(remi.mainWindow.bmiLabelSizedToText);
  EXPECT_EQ(prop.disclaimer.position, QPoint(207, 132));
  EXPECT_EQ(remi.disclaimer.position, QPoint(568, 177));
  EXPECT_EQ(prop.disclaimer.richEdit, QRect(0, 8, 593, 393));
  EXPECT_EQ(remi.disclaimer.richEdit, QRect(8, 8, 577, 393));
}

// The texts of our own choosing must fit their fixed-size labels and say where help lies.
TEST(Profiles, OwnTextsFitTheirLabels) {
  for (const DrugProfile* profile : {&PropofolProfile(), &RemifentanilProfile()}) {
    SCOPED_TRACE(profile->applicationTitle.toStdString());
    QFont title("Liberation Sans");
    // The size is set in pixels, not points, so that the measured width does not vary with the
    // screen's resolution.
    title.setPixelSize(24);
    EXPECT_LE(QFontMetrics(title).horizontalAdvance(profile->titleLine),
              profile->mainWindow.label3.width());
    QFont contact("Liberation Sans");
    contact.setPixelSize(13);
    // A label that takes its size from its text cannot be too narrow for it. With the flags pinned
    // in the geometry test, only remifentanil's contact line is measured here.
    if (!profile->mainWindow.label20SizedToText) {
      EXPECT_LE(QFontMetrics(contact).horizontalAdvance(profile->contactLine),
                profile->mainWindow.label20.width());
    }
    EXPECT_TRUE(profile->contactLine.contains("velmhelp.pdf"));
    EXPECT_TRUE(profile->disclaimerLine39.contains("velmhelp.pdf"));
    EXPECT_FALSE(profile->disclaimerLine40.isEmpty());
  }
}

// The expected look of one icon: the word in ink on a background of paper. The profile is held by
// reference and has to outlive the row.
struct IconRow {
  const DrugProfile& profile;
  QColor ink;
  QColor paper;
  bool topRowTransparent;
};

TEST(Profiles, IconsAre32Pixels16ColoursInTheirColours) {
  const IconRow rows[] = {
      {PropofolProfile(), QColor(255, 0, 0), QColor(255, 255, 255), false},
      {RemifentanilProfile(), QColor(0, 0, 255), QColor(0, 255, 0), true},
  };
  for (const IconRow& row : rows) {
    SCOPED_TRACE(row.profile.iconResource().toStdString());
    const QImage image(row.profile.iconResource());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_LE(image.colorCount(), 16);
    EXPECT_FALSE(row.profile.applicationIcon().isNull());

    // Gathers each distinct colour outside a transparent top row. The equality check after the
    // loops then demands that both colours occur and that no blended shade does.
    QSet<QRgb> colours;
    int inkPixels = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (y == 0 && row.topRowTransparent) {
          EXPECT_EQ(pixel.alpha(), 0) << "x " << x;
          // Skipped before the insert, because the colour stored under a transparent pixel would
          // otherwise enter the set.
          continue;
        }
        EXPECT_EQ(pixel.alpha(), 255) << "x " << x << " y " << y;
        colours.insert(pixel.rgb());
        if (pixel.rgb() == row.ink.rgb()) ++inkPixels;
      }
    }
    EXPECT_EQ(colours, (QSet<QRgb>{row.ink.rgb(), row.paper.rgb()}));
    EXPECT_GT(inkPixels, 100);  // a word, not a speck
    // The corner fixes which colour is the background. A picture with ink and paper swapped could
    // still pass the set and count checks.
    EXPECT_EQ(image.pixelColor(31, 31).rgb(), row.paper.rgb());
  }
}

// Each size is drawn for its size, not a scaled 32: the icon hands out the picture itself, and
// that picture, shrunk to 32, still shows the designed word in the designed colours.
TEST(Profiles, IconsComeAtEverySizeAfterTheDesignedPicture) {
  const IconRow rows[] = {
      {PropofolProfile(), QColor(255, 0, 0), QColor(255, 255, 255), false},
      {RemifentanilProfile(), QColor(0, 0, 255), QColor(0, 255, 0), true},
  };
  for (const IconRow& row : rows) {
    const QIcon icon = row.profile.applicationIcon();
    const QImage designed(row.profile.iconResource());
    for (const int size : kIconSizes) {
      SCOPED_TRACE(ProgramIconFile(row.profile.iconName, size).toStdString());
      const QImage picture(ProgramIconFile(row.profile.iconName, size));
      // A picture that fails to load has size 0 x 0, so this stops the test before the pixel
      // checks use it.
      ASSERT_EQ(picture.size(), QSize(size, size));
      const bool windowSize = size <= kLargestWindowIconSize;
      // Checked in both directions: sizes up to the limit must be in the icon, and larger ones
      // must be absent from it although their picture files exist.
      EXPECT_EQ(icon.availableSizes().contains(QSize(size, size)), windowSize);
      if (windowSize) {
        // Images of different formats compare unequal even when they look the same, so both sides
        // are brought to one format first.
        EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                  picture.convertToFormat(QImage::Format_ARGB32));
      }
      if (size < 32) continue;  // too few pixels to compare with the design

      const QImage shrunk = picture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      int agree = 0;
      // Row 0 is left out because it may be transparent, which leaves 31 x 32 = 992 pixels to
      // compare.
      for (int y = 1; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          const bool designedInk = designed.pixelColor(x, y).rgb() == row.ink.rgb();
          const QColor p = shrunk.pixelColor(x, y);
          // Smooth scaling blends the edges of the letters, so a pixel is classed by its nearer
          // colour, using the sum of the channel differences. For propofol, (255, 100, 100) is 200
          // from red and 310 from white, so it counts as ink.
          const int toInk = std::abs(p.red() - row.ink.red()) +
                            std::abs(p.green() - row.ink.green()) +
                            std::abs(p.blue() - row.ink.blue());
          const int toPaper = std::abs(p.red() - row.paper.red()) +
                              std::abs(p.green() - row.paper.green()) +
                              std::abs(p.blue() - row.paper.blue());
          // A tie counts as paper: for remifentanil, (0, 128, 128) is 255 from both blue and
          // green.
          if ((toInk < toPaper) == designedInk) ++agree;
        }
      }
      // Integer arithmetic from left to right gives 84320 / 100 = 843, so up to 149 of the 992
      // pixels may differ. Computing 85 / 100 first would give 0 and accept anything.
      EXPECT_GE(agree, 31 * 32 * 85 / 100);
      // Samples the middle of the top row at full size, since the comparison above skipped that
      // row.
      EXPECT_EQ(picture.pixelColor(size / 2, 0).alpha(), row.topRowTransparent ? 0 : 255);
    }
  }
}

}  // namespace
}  // namespace velmora
