/*
 * Records mouse strokes as a list of events and paints them into m_imgMask, which paintEvent
 * copies to the screen. A press starts a stroke, each move sends a point through the smoother and
 * draws the lines it gives back, and the release closes the stroke with a straight line. The same
 * records let redrawMask rebuild the picture after a change of geometry, so the live path and the
 * replay must paint alike. Erasing is a stroke too, in another colour, which makes the order of
 * the records matter: red painted after erasing stays visible.
 */
#include "app/maskDlg.h"

#include "app/StrokeSmoother.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// Erasing writes its colour as it is; painting lays opaque red over what is there.
QPainter::CompositionMode compositionFor(const QColor &clr)
{
    // Alpha 1 marks eraseColor(). Blended with SourceOver, such a colour would leave the red
    // almost unchanged, so it has to replace the pixel instead.
    return clr.alpha() == 1 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver;
}

// Half of the 20 px pen: the ink reaches that far to each side of the line, so a wider pen needs a
// larger margin.
constexpr int kRepaintMargin = 10;

} // namespace

maskDlg::maskDlg(QWidget *parent)
    : QWidget(parent), m_clrPen(paintColor()), m_nPenStyle(Qt::SolidLine), m_nCapStyle(Qt::RoundCap),
      m_nJoinStyle(Qt::RoundJoin)
{
    setObjectName(QStringLiteral("maskDlg"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("maskDlg", "Form"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Inside its parent the picture lies over the camera image in the parent's own window:
    // a translucent window of its own shows nothing of what is below it on an X11 desktop
    // without a compositing manager. Without a parent it is a frameless tool window.
    if (parent == nullptr)
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_psSmoother = new StrokeSmoother();
    m_psSmoother->resetKnots();
}

maskDlg::~maskDlg()
{
    delete m_psSmoother;
}

void maskDlg::setMaskGeometry(const QRect &rect)
{
    qDebug() << "maskDlg :" << rect;
    setGeometry(parentWidget() != nullptr ? QRect(parentWidget()->mapFromGlobal(rect.topLeft()), rect.size())
                                          : rect);
    // Recorded strokes are replayed at their old pixel positions, not scaled to the new size.
    // Either branch makes a fresh image, so anything painted into m_imgMask from outside is gone
    // afterwards.
    if (!m_vStrokes.isEmpty()) {
        redrawMask();
        return;
    }
    m_nBackAlpha = 1;
    newImage();
}

void maskDlg::newImage()
{
    // Alpha 1, not 0: the window stays hit by the mouse where nothing is painted yet.
    QColor background = palette().color(QPalette::Window);
    background.setAlpha(m_nBackAlpha);
    m_imgMask = QImage(width(), height(), QImage::Format_ARGB32);
    m_imgMask.fill(background);
}

QPen maskDlg::strokePen(const QColor &clr, int nWidth) const
{
    return QPen(QBrush(clr), static_cast<qreal>(nWidth), static_cast<Qt::PenStyle>(m_nPenStyle),
                static_cast<Qt::PenCapStyle>(m_nCapStyle), static_cast<Qt::PenJoinStyle>(m_nJoinStyle));
}

void maskDlg::paintEvent(QPaintEvent *event)
{
    // Only what is to be repainted: every live frame below repaints the editor too.
    QPainter painter(this);
    const QRect rect = event->rect() & QRect(0, 0, width(), height());
    painter.drawImage(rect, m_imgMask, rect);
}

void maskDlg::mousePressEvent(QMouseEvent *event)
{
    onMousePress(event->pos());
}

void maskDlg::mouseMoveEvent(QMouseEvent *event)
{
    onMouseMove(event->pos());
}

void maskDlg::mouseReleaseEvent(QMouseEvent *event)
{
    onMouseRelease(event->pos());
}

void maskDlg::appendRecord(const QPoint &pt, int nKind)
{
    MaskStroke sRecord;
    // Only the low 16 bits are kept, so stroke 65536 carries tag 0 again.
    sRecord.tag = static_cast<qint16>(m_nStrokeCount & 0xFFFF);
    sRecord.nPenWidth = m_nPenWidth;
    sRecord.fEndWidth = 0.0f;
    sRecord.clr = m_clrPen;
    sRecord.x = pt.x();
    sRecord.y = pt.y();
    sRecord.nKind = nKind;
    m_vStrokes.append(sRecord);
}

void maskDlg::onMousePress(const QPoint &pt)
{
    m_ptPress = pt;
    m_ptCurrent = pt;
    m_bPressed = true;
    m_clrPen = modeColor();
    appendRecord(pt, MaskStroke::ePress);
    m_ptfLast = pt;
    m_psSmoother->resetKnots();
    m_psSmoother->begin(pt.x(), pt.y());
}

void maskDlg::onMouseMove(const QPoint &pt)
{
    m_ptCurrent = pt;
    if (!m_bPressed)
        return;
    // Recorded first because drawing returns early without an image; the stroke can then still
    // appear in a later redrawMask().
    appendRecord(pt, MaskStroke::eMove);
    drawStrokeSegment();
}

void maskDlg::drawStrokeSegment()
{
    if (m_imgMask.isNull())
        return;
    QPainter painter(&m_imgMask);
    painter.setRenderHint(QPainter::Antialiasing, true);
    m_clrPen = modeColor();
    painter.setCompositionMode(compositionFor(m_clrPen));
    painter.setPen(strokePen(m_clrPen, m_nPenWidth));

    const QVector<QPointF> &points = m_psSmoother->addPoint(m_ptCurrent.x(), m_ptCurrent.y());
    // Only the first n points are read. When n is 0 nothing is drawn and m_ptfLast stays, so the
    // next segment starts where the last line ended.
    const int n = m_psSmoother->outputCount();
    QRectF bounds(m_ptfLast, m_ptfLast);
    QPointF from = m_ptfLast;
    for (int i = 0; i < n; ++i) {
        painter.drawLine(from, points[i]);
        from = points[i];
        bounds = bounds.united(QRectF(points[i], points[i]));
    }
    m_ptfLast = from;
    painter.end();
    update(bounds.toRect().normalized().adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin,
                                                 kRepaintMargin));
}

void maskDlg::onMouseRelease(const QPoint &pt)
{
    if (m_bPressed) {
        m_ptCurrent = pt;
        // A click paints a dot one pixel long.
        if (m_ptCurrent == m_ptPress)
            m_ptCurrent.ry() += 1;
        // Recording the shifted point makes a replay show the same dot: a click at (50, 50) is
        // stored as a press there and a release at (50, 51).
        appendRecord(m_ptCurrent, MaskStroke::eRelease);
        if (!m_imgMask.isNull()) {
            QPainter painter(&m_imgMask);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setCompositionMode(compositionFor(m_clrPen));
            painter.setPen(strokePen(m_clrPen, m_nPenWidth));
            painter.drawLine(m_ptfLast, QPointF(m_ptCurrent));
        }
        update(QRectF(m_ptfLast, QPointF(m_ptCurrent))
                   .normalized()
                   .toRect()
                   .adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin));
        // Raised only after the release is recorded, so press, moves and release of one stroke
        // share a number.
        ++m_nStrokeCount;
    }
    m_bPressed = false;
}

void maskDlg::redrawMask()
{
    newImage();
    QPainter painter(&m_imgMask);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPointF last;
    for (const MaskStroke &sRecord : qAsConst(m_vStrokes)) {
        painter.setCompositionMode(compositionFor(sRecord.clr));
        painter.setPen(strokePen(sRecord.clr, sRecord.nPenWidth));
        // Positions came from a QPoint, so the cast loses nothing and the smoother gets the same
        // integers as in the live path.
        const int x = static_cast<int>(sRecord.x);
        const int y = static_cast<int>(sRecord.y);
        switch (sRecord.nKind) {
        case MaskStroke::ePress:
            last = QPointF(sRecord.x, sRecord.y);
            m_psSmoother->resetKnots();
            m_psSmoother->begin(x, y);
            break;
        case MaskStroke::eMove: {
            const QVector<QPointF> &points = m_psSmoother->addPoint(x, y);
            for (int i = 0; i < m_psSmoother->outputCount(); ++i) {
                painter.drawLine(last, points[i]);
                last = points[i];
            }
            break;
        }
        case MaskStroke::eRelease:
            painter.drawLine(last, QPointF(sRecord.x, sRecord.y));
            break;
        default:
            break;
        }
    }
    painter.end();
    update();
}

void maskDlg::slotDraw()
{
    m_bEraser = false;
}

void maskDlg::slotEraserFree()
{
    m_bEraser = true;
}

void maskDlg::slotEraserAll()
{
    // The list must be empty before redrawMask(), which would otherwise paint the old strokes
    // again. The pen or eraser mode stays as it was.
    m_vStrokes.clear();
    m_nStrokeCount = 0;
    redrawMask();
}
