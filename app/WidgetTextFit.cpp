#include "app/WidgetTextFit.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>

namespace textfit {
namespace {

QStyleOptionButton buttonOption(const QAbstractButton *pButton)
{
    QStyleOptionButton sOption;
    sOption.initFrom(pButton);
    sOption.text = pButton->text();
    if (const auto *pPush = qobject_cast<const QPushButton *>(pButton)) {
        if (pPush->autoDefault())
            sOption.features |= QStyleOptionButton::AutoDefaultButton;
        if (pPush->isDefault())
            sOption.features |= QStyleOptionButton::DefaultButton;
        if (pPush->isFlat())
            sOption.features |= QStyleOptionButton::Flat;
    }
    return sOption;
}

void setWidgetText(QWidget *pWidget, const QString &sText)
{
    if (auto *pLabel = qobject_cast<QLabel *>(pWidget))
        pLabel->setText(sText);
    else if (auto *pButton = qobject_cast<QAbstractButton *>(pWidget))
        pButton->setText(sText);
    else if (auto *pGroup = qobject_cast<QGroupBox *>(pWidget))
        pGroup->setTitle(sText);
}

QString plainText(const QString &sText)
{
    if (!Qt::mightBeRichText(sText))
        return sText;
    QTextDocument sDocument;
    sDocument.setHtml(sText);
    return sDocument.toPlainText();
}

} // namespace

QString shownText(const QWidget *pWidget)
{
    if (const auto *pLabel = qobject_cast<const QLabel *>(pWidget))
        return pLabel->pixmap(Qt::ReturnByValue).isNull() ? plainText(pLabel->text()) : QString();
    if (const auto *pButton = qobject_cast<const QAbstractButton *>(pWidget))
        return pButton->text();
    if (const auto *pGroup = qobject_cast<const QGroupBox *>(pWidget))
        return pGroup->title();
    return QString();
}

QRect room(const QWidget *pWidget)
{
    const QStyle *pStyle = pWidget->style();
    if (const auto *pPush = qobject_cast<const QPushButton *>(pWidget)) {
        const QStyleOptionButton sOption = buttonOption(pPush);
        // The margin the button's size hint keeps around its text.
        const int nMargin = pStyle->pixelMetric(QStyle::PM_ButtonMargin, &sOption, pPush);
        return pStyle->subElementRect(QStyle::SE_PushButtonContents, &sOption, pPush)
            .adjusted(nMargin / 2, 0, -(nMargin - nMargin / 2), 0);
    }
    if (const auto *pCheck = qobject_cast<const QCheckBox *>(pWidget)) {
        const QStyleOptionButton sOption = buttonOption(pCheck);
        return pStyle->subElementRect(QStyle::SE_CheckBoxContents, &sOption, pCheck);
    }
    if (const auto *pRadio = qobject_cast<const QRadioButton *>(pWidget)) {
        const QStyleOptionButton sOption = buttonOption(pRadio);
        return pStyle->subElementRect(QStyle::SE_RadioButtonContents, &sOption, pRadio);
    }
    if (const auto *pLabel = qobject_cast<const QLabel *>(pWidget)) {
        const int nMargin = pLabel->margin();
        return pLabel->contentsRect().adjusted(nMargin, nMargin, -nMargin, -nMargin);
    }
    if (const auto *pGroup = qobject_cast<const QGroupBox *>(pWidget)) {
        QStyleOptionGroupBox sOption;
        sOption.initFrom(pGroup);
        sOption.text = pGroup->title();
        sOption.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        // The title starts where the style puts it and may run up to the same margin short of
        // the frame's far side; measured in left-to-right terms, so a mirrored box gives the same.
        const QRect sLabel = QStyle::visualRect(
            pGroup->layoutDirection(), pGroup->rect(),
            pStyle->subControlRect(QStyle::CC_GroupBox, &sOption, QStyle::SC_GroupBoxLabel, pGroup));
        return QRect(sLabel.left(), sLabel.top(), pGroup->width() - 2 * sLabel.left(), sLabel.height());
    }
    return pWidget->contentsRect();
}

void fitWidget(QWidget *pWidget, const QString &sText, const QFont &sBase)
{
    pWidget->setFont(sBase);
    setWidgetText(pWidget, sText);
    // A rich text (a link) is measured as it shows; its lines are its own.
    const bool bRich = Qt::mightBeRichText(sText);
    const Fitted sFitted = fit(sBase, plainText(sText), room(pWidget).size(), !bRich);
    if (!sFitted.fits)
        qDebug() << "textfit::fitWidget(): too long for" << pWidget->objectName() << sText;
    if (sFitted.font != sBase)
        pWidget->setFont(sFitted.font);
    if (!bRich && sFitted.text != sText)
        setWidgetText(pWidget, sFitted.text);
}

} // namespace textfit
