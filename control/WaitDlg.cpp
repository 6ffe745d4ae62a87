#include "control/WaitDlg.h"

#include "foundation/SkyloUtils.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

WaitDlg::WaitDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName("WaitDlg");
    resize(500, 500);
    setWindowTitle(QString());
    m_pLabelGif = new QLabel(this);
    m_pLabelGif->setObjectName("label_gif");
    m_pLabelGif->setGeometry(0, 0, 500, 500);
    m_pLabelGif->setScaledContents(true);
    m_pLabelGif->setAlignment(Qt::AlignCenter);
    m_bPaintPending = false;
    m_bBusy = false;
}

WaitDlg::~WaitDlg()
{
    hide();
}

void WaitDlg::showWait()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    QList<QRect> rects;
    SkyloUtils::getWindowRectAll(rects);
    QRect all;
    for (const QRect &r : rects)
        all = all.united(r);
    setGeometry(all);

    // A nested call (from an event dispatched by an outer call's wait) cannot outlast the
    // outer call, so waiting for it would only burn the whole bound: show again and let the
    // outer call do the waiting and own the busy flag.
    if (m_bBusy) {
        m_bPaintPending = true;
        show();
        return;
    }

    QPointer<WaitDlg> self(this);
    m_bBusy = true;
    waitForPaint();
    if (!self)
        return;
    m_bPaintPending = true;
    show();
    waitForPaint();
    if (self)
        m_bBusy = false;
}

void WaitDlg::waitForPaint()
{
    paintwait::whileSet(this, &m_bPaintPending);
}

void WaitDlg::keyPressEvent(QKeyEvent *event)
{
    Q_UNUSED(event) // every key, Escape included, is swallowed
}

void WaitDlg::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setBrush(Qt::white);
    painter.drawRect(0, 0, width(), height());
    m_bPaintPending = false;
}
