#include "app/AboutDlg.h"

#include "app/DialogFont.h"
#include "app/WidgetTextFit.h"
#include "foundation/Edition.h"
#include "platform/DisplaySource.h"
#include "ui_AboutDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

namespace {

#if EDITION_CODE == EDITION_VELMORA
constexpr const char *kLegalLine = "Copyright (C) Velmora. All rights reserved.";
constexpr const char *kWebLink = "<a href=\"https://www.velmora.example/\">www.velmora.example</a>";
#endif

constexpr double kBaseDpi = 96.0;

// The primary screen is the GUI layer's first one; without a screen nothing is scaled.
double primaryDpi()
{
    const QVector<platform::ScreenInfo> sScreens = platform::displaySource().screens();
    if (sScreens.isEmpty() || sScreens.first().logicalDpi <= 0.0)
        return kBaseDpi;
    return sScreens.first().logicalDpi;
}

int scaled(int nValue, double dRatio)
{
    return static_cast<int>(nValue * dRatio); // toward zero
}

} // namespace

AboutDlg::AboutDlg(QWidget *parent) : QDialog(parent), m_pUi(new Ui::AboutDlg)
{
    m_pUi->setupUi(this);
    setWindowFlags(kWindowFlags);

    m_pUi->labelSoftVer->setText(QStringLiteral("Driver Version : ") +
                                 QCoreApplication::applicationVersion());
    m_pUi->IconLabel->setPixmap(QPixmap(QStringLiteral(":/Skylo/about")));
    m_pUi->labelAppName->setText(QString::fromUtf8(edition::kProductTitle));
    m_pUi->labelWeb->setText(QString::fromUtf8(kWebLink));
    m_pUi->labelLegal->setText(QString::fromUtf8(kLegalLine));

    connect(m_pUi->pushOk, &QPushButton::clicked, this, &AboutDlg::clickOk);

    m_dpiRatio = primaryDpi() / kBaseDpi;
    qDebug() << "m_dpiRatio =" << m_dpiRatio;
    setFixedSize(scaled(kWidth, m_dpiRatio), scaled(kHeight, m_dpiRatio));
    for (QObject *pChild : children()) {
        auto *pWidget = qobject_cast<QWidget *>(pChild);
        if (pWidget == nullptr)
            continue;
        const QRect sGeometry = pWidget->geometry();
        pWidget->setGeometry(scaled(sGeometry.x(), m_dpiRatio), scaled(sGeometry.y(), m_dpiRatio),
                             scaled(sGeometry.width(), m_dpiRatio), scaled(sGeometry.height(), m_dpiRatio));
    }
}

AboutDlg::~AboutDlg() = default;

void AboutDlg::setInfo(QString title, QString firmware, int languageIndex)
{
    setWindowTitle(title);
    m_pUi->labelHardVer->setText(QStringLiteral("Firmware Version : ") + firmware);
    // The title label keeps the font of its style sheet.
    QFont sFont = dialogfont::forLanguage(languageIndex);
    sFont.setPointSizeF(font().pointSizeF());
    setFont(sFont);
    for (QLabel *pLabel : {m_pUi->labelSoftVer, m_pUi->labelHardVer, m_pUi->labelLegal, m_pUi->labelWeb})
        textfit::fitWidget(pLabel, pLabel->text(), sFont);
    textfit::fitWidget(m_pUi->pushOk, m_pUi->pushOk->text(), sFont);
    fitTitle();
}

void AboutDlg::fitTitle()
{
    // The style sheet's font wins over the widget's own, so a smaller size goes into it.
    QLabel *pTitle = m_pUi->labelAppName;
    pTitle->setStyleSheet(QString::fromLatin1(kTitleStyle));
    pTitle->ensurePolished();
    const textfit::Fitted sFitted =
        textfit::fit(pTitle->font(), pTitle->text(), textfit::room(pTitle).size(), true);
    if (sFitted.font.pointSizeF() != pTitle->font().pointSizeF())
        pTitle->setStyleSheet(QString::fromLatin1(kTitleStyle) +
                              QStringLiteral(" font-size: %1pt;").arg(sFitted.font.pointSizeF()));
}

void AboutDlg::clickOk()
{
    // Hiding ends a modal exec; the object lives until its owner's scope ends.
    hide();
    dropNativeWindowLater();
}

void AboutDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isVisible()) {
        hide();
        dropNativeWindowLater();
        return;
    }
    event->ignore();
}

void AboutDlg::closeEvent(QCloseEvent *event)
{
    event->accept();
    dropNativeWindowLater();
}

void AboutDlg::dropNativeWindowLater()
{
    // The click, key or close that got here is still being delivered through the native
    // window: destroying it now would pull it out from under its own event.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isHidden())
                destroy(true, true);
        },
        Qt::QueuedConnection);
}
