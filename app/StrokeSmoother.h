#pragma once

#include <QPoint>
#include <QPointF>
#include <QVector>

// Smooths the raw mouse positions of one stroke: a running weighted mean of the last ten
// positions (degree-9 B-spline weights), joined by short quadratic curves with about one
// point per pixel. Deterministic, so a replay of the same positions paints the same line.
class StrokeSmoother
{
public:
    static constexpr int kHistory = 10;
    static constexpr int kKnots = 28;
    static constexpr int kMaxOutput = 25;

    StrokeSmoother();

    void resetKnots();
    // Starts a stroke at (x, y).
    void begin(int x, int y);
    // Takes the next raw position; returns the curve points of this step (outputCount() many).
    const QVector<QPointF> &addPoint(int x, int y);
    int outputCount() const { return m_nOutputCount; }
    // The smoothed point of the last step.
    QPointF smoothed() const { return QPointF(m_fSmoothX, m_fSmoothY); }

private:
    void computeWeights(float t, float weights[kHistory]);

    QVector<QPointF> m_vOutput;
    int m_nOutputCount = 0;
    float m_fSmoothX = 0.0f;
    float m_fSmoothY = 0.0f;
    // The two latest smoothed points: P0 the older, P1 the newer.
    double m_dPrev[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    QPoint m_ptHistory[kHistory];
    float m_fKnots[kKnots] = {};
};
