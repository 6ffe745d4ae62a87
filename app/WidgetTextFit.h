#pragma once

#include "foundation/TextFit.h"

#include <QRect>

class QWidget;

// The text-fitting rule (foundation/TextFit.h) applied to the widgets of a form: labels,
// push buttons, check boxes, radio buttons and group box titles.
namespace textfit {

// Where the widget draws its text, as its style lays it out: a button's face inside its
// frame and margins, a check box's or radio button's room beside its indicator, a label's
// contents, a group box's width for its title.
QRect room(const QWidget *pWidget);
// Gives the widget sText in sBase, or fitted into its room where it does not fit; the
// widget's geometry stays as the form gave it.
void fitWidget(QWidget *pWidget, const QString &sText, const QFont &sBase);
// The text the widget shows, as plain text; empty for a picture.
QString shownText(const QWidget *pWidget);

} // namespace textfit
