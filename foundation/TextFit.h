#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// How a text is fitted into the box a form gives it, the one rule of every screen: the
// form's font when the text fits on its lines; else, where the box has the height, the text
// broken at its word boundaries into more lines; else the font made smaller, step by step,
// trying both again, down to a size that stays readable.
namespace textfit {

// Smaller than this a dialog text is no longer read with ease.
constexpr double kFloorPointSize = 7.0;
constexpr double kStepPointSize = 0.5;

struct Fitted
{
    QFont font;
    QString text;     // the text with the line breaks it was given
    bool fits = true; // false: too big even at the floor size, which it then has
};

// The size sText takes in sFont, its own line breaks kept.
QSize textSize(const QFont &sFont, const QString &sText);
// sText broken into lines of at most nWidth pixels at its word boundaries.
QString wrapped(const QFont &sFont, const QString &sText, int nWidth);
// sText in a box of sBox pixels, starting from sFont; bMoreLines where the text may take more
// lines than its own.
Fitted fit(const QFont &sFont, const QString &sText, const QSize &sBox, bool bMoreLines);

} // namespace textfit
