/*
 * Draws the displays as scaled rectangles and turns a click into a selection and a blinking frame
 * on the real screen. initialize fills parallel lists of display rectangles, scaled rectangles and
 * labels, which painting and hit testing read by one index. A click shows the frame and starts two
 * one-shot timers, which hide it after 500 ms and show it again at 1000 ms. It then stays until
 * another display is clicked or the widget is hidden or destroyed, all of which go through
 * deleteFrame.
 */
#include "app/MonitorSelWidget.h"

#include "foundation/LanguageData.h"
#include "foundation/SkyloUtils.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <limits>

namespace {

// Halves round up, as the layout's own example expects (112.5 gives 113).
int nearest(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

constexpr int kShrink = 2;

QRect shrunk(const QRect &r)
{
    return r.adjusted(kShrink, kShrink, -kShrink, -kShrink);
}

} // namespace

MonitorSelWidget::MonitorSelWidget(QWidget *parent) : QWidget(parent)
{
    m_sHideTimer.setSingleShot(true);
    m_sHideTimer.setInterval(kHideMsecs);
    m_sShowTimer.setSingleShot(true);
    m_sShowTimer.setInterval(kShowMsecs);
    connect(&m_sHideTimer, &QTimer::timeout, this, &MonitorSelWidget::OnTimerHide);
    connect(&m_sShowTimer, &QTimer::timeout, this, &MonitorSelWidget::OnTimerShow);
}

MonitorSelWidget::~MonitorSelWidget()
{
    // The frame is a window without a parent, so Qt's parent ownership would not delete it.
    deleteFrame();
}

void MonitorSelWidget::initialize(LanguageData *pLangData, int nSelected)
{
    m_psLangData = pLangData;
    // An index outside the list, such as -1, leaves no rectangle highlighted.
    m_nSelected = nSelected;
    // The old layout goes first, so the early return below leaves nothing to draw or to click.
    m_sScaledRects.clear();
    m_sLabels.clear();
    SkyloUtils::getWindowRectAll(m_sDisplayRects);

    QRect sAll;
    for (const QRect &r : m_sDisplayRects)
        sAll = sAll.united(r);
    qDebug() << "MonitorSelWidget::initialize(): rectAll =" << sAll;
    if (sAll.width() <= 0 || sAll.height() <= 0)
        return;

    const int w = width() - 4;
    const int h = height() - 4;
    qDebug() << "MonitorSelWidget::initialize(): widget =" << w << h;
    const double scaleH = double(h) / sAll.height();
    const double scaleW = double(w) / sAll.width();
    // The smaller scale fits both directions and keeps the proportions. Two 1920 by 1080 displays
    // side by side in a 388 by 204 widget give w = 384, h = 200 and scales of 0.1 and about 0.185;
    // with 0.1, sw = 384, sh = 108, mx = 2 and my = 48.
    const double scale = scaleW < scaleH ? scaleW : scaleH;
    qDebug() << "MonitorSelWidget::initialize(): scale =" << scale;
    const int sw = nearest(sAll.width() * scale);
    const int sh = nearest(sAll.height() * scale);
    qDebug() << "MonitorSelWidget::initialize(): scaled =" << sw << sh;
    const int mx = (w - sw) / 2 + 2;
    const int my = (h - sh) / 2 + 2;
    qDebug() << "MonitorSelWidget::initialize(): margin =" << mx << my;

    const QString sMain = pLangData != nullptr ? pLangData->getConfigText(29) : QString();
    for (int i = 0; i < m_sDisplayRects.size(); ++i) {
        const QRect &d = m_sDisplayRects[i];
        // Subtracting the union's corner brings displays left of or above the origin to zero or
        // more. In the example the second display lands at 194, 48 with 192 by 108 and shrinks to
        // 196, 50 with 188 by 104, which leaves 4 pixels between the neighbours.
        const QRect r = shrunk(QRect(nearest((d.left() - sAll.left()) * scale) + mx,
                                     nearest((d.top() - sAll.top()) * scale) + my, nearest(d.width() * scale),
                                     nearest(d.height() * scale)));
        m_sScaledRects.append(r);
        qDebug() << "MonitorSelWidget::initialize():" << i << r;
        // The display at the desktop origin counts as the main one; the others get an empty second
        // line.
        const bool bPrimary = d.left() == 0 && d.top() == 0;
        m_sLabels.append(
            QString("%1 x %2\n%3").arg(d.width()).arg(d.height()).arg(bPrimary ? sMain : QString()));
    }
}

void MonitorSelWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPen sPen(QBrush(Qt::darkGray, Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QFont sFont = p.font();
    qDebug() << "MonitorSelWidget::paintEvent(): pointSizeF =" << sFont.pointSizeF();

    // One size for every label: the widest first line decides.
    double ratio = std::numeric_limits<double>::max();
    const QFontMetricsF sMetrics(sFont, this);
    for (int i = 0; i < m_sScaledRects.size() && i < m_sLabels.size(); ++i) {
        const QRect r = shrunk(m_sScaledRects[i]);
        const QString sLine = m_sLabels[i].section('\n', 0, 0);
        const double lineWidth = sMetrics.horizontalAdvance(sLine);
        // Room divided by text width: 90 pixels for a 120-pixel line gives 0.75, which takes a
        // 12-point font to 9. An empty line yields the maximum, so it cannot shrink the others.
        const double q = lineWidth > 0.0 ? r.width() / lineWidth : std::numeric_limits<double>::max();
        qDebug() << "MonitorSelWidget::paintEvent():" << i << sLine << q;
        ratio = std::min(ratio, q);
    }
    qDebug() << "minRatio =" << ratio;
    // The font is only made smaller, and not below one point. A font sized in pixels reports -1
    // points and is left as it is.
    if (ratio < 1.0 && sFont.pointSizeF() > 0.0) {
        sFont.setPointSizeF(std::max(1.0, sFont.pointSizeF() * ratio));
        p.setFont(sFont);
        qDebug() << "newPointSizeF =" << sFont.pointSizeF();
    }

    for (int i = 0; i < m_sScaledRects.size() && i < m_sLabels.size(); ++i) {
        const bool bSelected = i == m_nSelected;
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setPen(sPen);
        p.setBrush(QBrush(bSelected ? Qt::blue : Qt::lightGray, Qt::SolidPattern));
        p.drawRect(m_sScaledRects[i]);
        p.setBackgroundMode(Qt::TransparentMode);
        p.setPen(bSelected ? Qt::white : Qt::black);
        p.drawText(shrunk(m_sScaledRects[i]), Qt::AlignCenter, m_sLabels[i]);
    }
}

void MonitorSelWidget::mousePressEvent(QMouseEvent *event)
{
    int nHit = -1;
    for (int i = 0; i < m_sScaledRects.size(); ++i) {
        // The second argument asks for a point strictly inside, so a click on an edge or in a gap
        // chooses nothing.
        if (m_sScaledRects[i].contains(event->pos(), true)) {
            nHit = i;
            break;
        }
    }
    if (nHit < 0 || nHit >= m_sDisplayRects.size())
        return;

    // deleteFrame also stops both timers, so it has to run before they are started below.
    if (nHit != m_nSelected)
        deleteFrame();
    showFrame(m_sDisplayRects[nHit]);
    m_sHideTimer.start();
    m_sShowTimer.start();

    // The index is stored before the signal goes out, so a receiver that calls selectedIndex reads
    // the new one. A repeated click on the same display emits nothing.
    if (nHit != m_nSelected) {
        m_nSelected = nHit;
        update();
        emit selChanged(nHit);
    }
}

void MonitorSelWidget::showFrame(const QRect &sDisplay)
{
    if (m_pFrame == nullptr)
        m_pFrame = new QFrame(nullptr);
    m_pFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A click-through ring on top of everything that never takes the focus from the wizard.
    m_pFrame->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    m_pFrame->setGeometry(sDisplay);
    m_pFrame->setObjectName("monitorselframe");
    m_pFrame->setStyleSheet("#monitorselframe {border: 20px solid blue;}");
    const int w = m_pFrame->width();
    const int h = m_pFrame->height();
    // The mask cuts out the middle: on a 1920 by 1080 display the hole is 1880 by 1040 at 20, 20.
    m_pFrame->setMask(
        QRegion(0, 0, w, h)
            .subtracted(QRegion(kRingWidth, kRingWidth, w - 2 * kRingWidth, h - 2 * kRingWidth)));
    m_pFrame->setWindowOpacity(0.5);
    // A reused frame may just have been hidden by the first timer, so each click shows it again.
    m_pFrame->show();
}

void MonitorSelWidget::OnTimerHide()
{
    if (m_pFrame != nullptr)
        m_pFrame->hide();
}

void MonitorSelWidget::OnTimerShow()
{
    if (m_pFrame != nullptr)
        m_pFrame->show();
}

void MonitorSelWidget::hideEvent(QHideEvent *event)
{
    // The frame is a separate window and would otherwise stay on the screen after this widget is
    // gone from it.
    deleteFrame();
    QWidget::hideEvent(event);
}

void MonitorSelWidget::deleteFrame()
{
    // Stopped even without a frame, so that no pending timeout acts on a frame created later.
    m_sHideTimer.stop();
    m_sShowTimer.stop();
    if (m_pFrame == nullptr)
        return;
    m_pFrame->hide();
    delete m_pFrame;
    m_pFrame = nullptr;
}
