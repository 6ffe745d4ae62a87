/*
 * Searches for a font size and line breaks that let a text fit a box. At each size fit() measures
 * the text as given and then, if allowed, as broken by wrapped(); textSize() judges both.
 */
#include "foundation/TextFit.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace textfit {
namespace {

bool inside(const QFont &sFont, const QString &sText, const QSize &sBox)
{
    const QSize sNeed = textSize(sFont, sText);
    return sNeed.width() <= sBox.width() && sNeed.height() <= sBox.height();
}

} // namespace

QSize textSize(const QFont &sFont, const QString &sText)
{
    // With this flag an '&' marking a shortcut key adds no width.
    return QFontMetrics(sFont).size(Qt::TextShowMnemonic, sText);
}

QString wrapped(const QFont &sFont, const QString &sText, int nWidth)
{
    QStringList sLines;
    for (const QString &sParagraph : sText.split(QLatin1Char('\n'))) {
        QTextLayout sLayout(sParagraph, sFont);
        QTextOption sOption;
        sOption.setWrapMode(QTextOption::WordWrap);
        sLayout.setTextOption(sOption);
        sLayout.beginLayout();
        bool bAny = false;
        for (QTextLine sLine = sLayout.createLine(); sLine.isValid(); sLine = sLayout.createLine()) {
            sLine.setLineWidth(nWidth);
            // Trimming removes the space left at the break, which would otherwise count towards
            // the measured width.
            sLines << sParagraph.mid(sLine.textStart(), sLine.textLength()).trimmed();
            bAny = true;
        }
        sLayout.endLayout();
        if (!bAny)
            sLines << QString();
    }
    return sLines.join(QLatin1Char('\n'));
}

Fitted fit(const QFont &sFont, const QString &sText, const QSize &sBox, bool bMoreLines)
{
    Fitted sFitted{sFont, sText, true};
    if (sText.isEmpty() || inside(sFont, sText, sBox))
        return sFitted;
    double dSize = sFont.pointSizeF();
    if (dSize <= 0.0) // a pixel-sized font: measured, never resized
        dSize = kFloorPointSize;
    for (;;) {
        sFitted.font.setPointSizeF(dSize);
        sFitted.text = sText;
        if (inside(sFitted.font, sFitted.text, sBox))
            return sFitted;
        if (bMoreLines) {
            const QString sLines = wrapped(sFitted.font, sText, sBox.width());
            // Wrapped text can still fail: a single word wider than the box is not split, and
            // added lines may exceed the height.
            if (inside(sFitted.font, sLines, sBox)) {
                sFitted.text = sLines;
                return sFitted;
            }
        }
        if (dSize <= kFloorPointSize)
            break;
        // The clamp makes the floor itself the last size tried: 8.2 goes to 7.7, 7.2, then 7.0. A
        // font starting below the floor is tried once, unchanged.
        dSize = std::max(kFloorPointSize, dSize - kStepPointSize);
    }
    sFitted.fits = false;
    return sFitted;
}

} // namespace textfit
