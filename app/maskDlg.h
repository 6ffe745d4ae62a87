#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QVector>
#include <QWidget>

class StrokeSmoother;

// One recorded mouse event of a stroke. Every record of one stroke carries its number and
// its colour; a finished stroke is a press, any number of moves and a release.
struct MaskStroke
{
    enum Kind
    {
        ePress = 1,
        eMove = 2,
        eRelease = 3
    };

    qint16 tag = 0;
    int nPenWidth = 0;
    float fEndWidth = 0.0f;
    QColor clr;
    double x = 0.0;
    double y = 0.0;
    int nKind = 0;
};

// The painting surface of the exclusion mask: a translucent surface laid over the live
// camera image, painted in opaque red with a round 20 px pen, or erased. Strokes are kept
// so the picture can be painted again from scratch.
class maskDlg : public QWidget
{
    Q_OBJECT

public:
    explicit maskDlg(QWidget *parent = nullptr);
    ~maskDlg() override;

    // Places the editor at rect (desktop coordinates) and renews its picture.
    void setMaskGeometry(const QRect &rect);

    // The editor's picture: read for packing, and a received mask is painted into it.
    QImage m_imgMask;

    const QVector<MaskStroke> &strokes() const { return m_vStrokes; }
    int strokeCount() const { return m_nStrokeCount; }
    bool isEraser() const { return m_bEraser; }

    static QColor paintColor() { return QColor(255, 0, 0, 255); }
    static QColor eraseColor() { return QColor(0, 0, 0, 1); }

public slots:
    void slotEraserAll();
    void slotEraserFree();
    void slotDraw();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onMousePress(const QPoint &pt);
    void onMouseMove(const QPoint &pt);
    void onMouseRelease(const QPoint &pt);
    void drawStrokeSegment();
    void redrawMask();
    void newImage();
    void appendRecord(const QPoint &pt, int nKind);
    QPen strokePen(const QColor &clr, int nWidth) const;
    QColor modeColor() const { return m_bEraser ? eraseColor() : paintColor(); }

    int m_nBackAlpha = 1;
    QPointF m_ptfLast;
    QPoint m_ptPress;
    QPoint m_ptCurrent;
    bool m_bPressed = false;
    QVector<MaskStroke> m_vStrokes;
    int m_nStrokeCount = 0;
    QColor m_clrPen;
    int m_nPenWidth = 20;
    int m_nPenStyle;
    int m_nCapStyle;
    int m_nJoinStyle;
    bool m_bEraser = false;
    StrokeSmoother *m_psSmoother = nullptr;
};
