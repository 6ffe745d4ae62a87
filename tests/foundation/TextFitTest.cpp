// The one rule by which a text is fitted into the box a form gives it.
#include "foundation/TextFit.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

QFont face(double dPoints)
{
    QFont sFont(QStringLiteral("DejaVu Sans Condensed"));
    sFont.setPointSizeF(dPoints);
    return sFont;
}

bool inside(const textfit::Fitted &sFitted, const QSize &sBox)
{
    const QSize sNeed = textfit::textSize(sFitted.font, sFitted.text);
    return sNeed.width() <= sBox.width() && sNeed.height() <= sBox.height();
}

TEST(TextFitTest, FormFontFirstThenMoreLinesThenSmallerDownToTheFloor)
{
    const QFont sBase = face(12);
    const QString sText = QStringLiteral("Modell mit normaler Projektionsdistanz");
    const QSize sOneLine = textfit::textSize(sBase, sText);
    const int nLine = QFontMetrics(sBase).height();
    struct Case
    {
        const char *name;
        QSize box;
        bool bMoreLines;
        bool bSameFont;
        int nLines;
    };
    const Case sCases[] = {
        {"fits as it is", sOneLine, true, true, 1},
        {"two lines where the box has the height", QSize(sOneLine.width() * 2 / 3, 2 * nLine + 2), true, true,
         2},
        {"one line only: smaller", QSize(sOneLine.width() * 3 / 4, nLine), true, false, 1},
        {"no more lines allowed: smaller", QSize(sOneLine.width() * 2 / 3, 3 * nLine), false, false, 1},
    };
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.name);
        const textfit::Fitted sFitted = textfit::fit(sBase, sText, c.box, c.bMoreLines);
        EXPECT_TRUE(sFitted.fits);
        EXPECT_TRUE(inside(sFitted, c.box));
        EXPECT_EQ(sFitted.font == sBase, c.bSameFont);
        EXPECT_GE(sFitted.font.pointSizeF(), textfit::kFloorPointSize);
        EXPECT_EQ(sFitted.text.count('\n') + 1, c.nLines);
        // Broken at spaces only, nothing lost.
        EXPECT_EQ(QString(sFitted.text).replace('\n', ' '), sText);
        // Smaller only as far as needed: half a point more would not fit on the same lines.
        if (!c.bSameFont) {
            QFont sLarger = sFitted.font;
            sLarger.setPointSizeF(sFitted.font.pointSizeF() + textfit::kStepPointSize);
            EXPECT_FALSE(inside({sLarger, sFitted.text, true}, c.box));
        }
    }
}

TEST(TextFitTest, OwnLinesAreKeptAndTooLongStopsAtTheFloor)
{
    const QFont sBase = face(10);
    // Paragraphs of their own, the middle one too long for the box's width.
    const QString sText =
        QStringLiteral("Calibration\n\nClick the centre of each mark with the pen\n\nEscape ends");
    const QSize sBox(textfit::textSize(sBase, QStringLiteral("Click the centre of each mark")).width(),
                     6 * QFontMetrics(sBase).height());
    const textfit::Fitted sFitted = textfit::fit(sBase, sText, sBox, true);
    EXPECT_TRUE(sFitted.fits);
    EXPECT_EQ(sFitted.font, sBase);
    EXPECT_EQ(sFitted.text,
              QStringLiteral("Calibration\n\nClick the centre of each mark\nwith the pen\n\nEscape ends"));

    // Not even the floor size fits: the floor it is, and it says so.
    const textfit::Fitted sTooLong =
        textfit::fit(sBase, QStringLiteral("Unbreakablewordthatgoeson"), QSize(20, 100), true);
    EXPECT_FALSE(sTooLong.fits);
    EXPECT_DOUBLE_EQ(sTooLong.font.pointSizeF(), textfit::kFloorPointSize);
    EXPECT_EQ(sTooLong.text, "Unbreakablewordthatgoeson");

    // Nothing to fit.
    const textfit::Fitted sEmpty = textfit::fit(sBase, QString(), QSize(0, 0), true);
    EXPECT_TRUE(sEmpty.fits);
    EXPECT_EQ(sEmpty.font, sBase);
}

} // namespace
