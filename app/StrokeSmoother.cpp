/*
 * Turns the raw mouse positions of a stroke into curve points. A stroke has to start with begin,
 * which fills the history and both earlier smoothed points with the start position, so nothing
 * carries over from the stroke before. addPoint then takes a weighted mean of the history as the
 * next smoothed point and runs a quadratic curve through it and the two before it. The points land
 * in one reused buffer, of which only the first outputCount() entries belong to the current step.
 */
#include "app/StrokeSmoother.h"

#include <cmath>

namespace {

constexpr float kEvaluateAt = 0.9f;
constexpr int kDegree = 9;
constexpr int kMaxSteps = 50;

} // namespace

StrokeSmoother::StrokeSmoother()
{
    m_vOutput.resize(kMaxOutput);
    resetKnots();
}

void StrokeSmoother::resetKnots()
{
    for (int i = 0; i < kKnots; ++i)
        m_fKnots[i] = i < kHistory ? 0.0f : 1.0f;
}

void StrokeSmoother::begin(int x, int y)
{
    for (QPoint &pt : m_ptHistory)
        pt = QPoint(x, y);
    for (auto &prev : m_dPrev) {
        prev[0] = x;
        prev[1] = y;
    }
}

// With ten knots at 0 and the rest at 1, only the span from knot 9 to knot 10 has a length, so the
// recursion grows from basis[9] = 1. At t = 0.9 the newest position, index 9, weighs 0.9^9 or
// about 0.387, index 8 the same and index 7 about 0.172.
void StrokeSmoother::computeWeights(float t, float weights[kHistory])
{
    // Cox-de Boor: basis functions of rising degree; a term over an empty knot span is 0.
    float basis[kKnots - 1];
    for (int j = 0; j < kKnots - 1; ++j)
        basis[j] = (m_fKnots[j] <= t && t < m_fKnots[j + 1]) ? 1.0f : 0.0f;
    const int nFunctions = kKnots - 1 - kDegree; // 18
    for (int p = 1; p <= kDegree; ++p) {
        float next[kKnots - 1] = {};
        for (int j = 0; j < nFunctions; ++j) {
            double value = 0.0;
            const double left = static_cast<double>(m_fKnots[j + p]) - m_fKnots[j];
            if (left != 0.0)
                value += (t - static_cast<double>(m_fKnots[j])) / left * basis[j];
            const double right = static_cast<double>(m_fKnots[j + p + 1]) - m_fKnots[j + 1];
            if (right != 0.0)
                value += (static_cast<double>(m_fKnots[j + p + 1]) - t) / right * basis[j + 1];
            next[j] = static_cast<float>(value);
        }
        for (int j = 0; j < kKnots - 1; ++j)
            basis[j] = next[j];
    }
    for (int j = 0; j < kHistory; ++j)
        weights[j] = basis[j];
}

const QVector<QPointF> &StrokeSmoother::addPoint(int x, int y)
{
    m_ptHistory[kHistory - 1] = QPoint(x, y);
    resetKnots();
    float weights[kHistory];
    computeWeights(kEvaluateAt, weights);

    float sx = 0.0f;
    float sy = 0.0f;
    for (int i = 0; i < kHistory; ++i) {
        sx += weights[i] * static_cast<float>(m_ptHistory[i].x());
        sy += weights[i] * static_cast<float>(m_ptHistory[i].y());
    }
    m_fSmoothX = sx;
    m_fSmoothY = sy;
    for (int i = 0; i + 1 < kHistory; ++i)
        m_ptHistory[i] = m_ptHistory[i + 1];

    // The quadratic curve from P0 to P2 through P1 at its middle; only its second half is
    // emitted, so the line lags one smoothed step behind the mouse.
    const float p0x = static_cast<float>(m_dPrev[0][0]);
    const float p0y = static_cast<float>(m_dPrev[0][1]);
    const float p1x = static_cast<float>(m_dPrev[1][0]);
    const float p1y = static_cast<float>(m_dPrev[1][1]);
    const float p2x = sx;
    const float p2y = sy;
    // This control point puts the curve on P1 at t = 0.5, where it is P0/4 + c/2 + P2/4.
    const float cx = (p1x - (p2x + p0x) * 0.5f) + p1x;
    const float cy = (p1y - (p2y + p0y) * 0.5f) + p1y;
    const float d = std::sqrt((p2y - p1y) * (p2y - p1y) + (p2x - p1x) * (p2x - p1x));
    int n = static_cast<int>(d + 0.5f);
    if (n == 0)
        n = 1;
    // The cap protects the buffer: n = 50 runs i from 25 to 49, exactly kMaxOutput points.
    if (n > kMaxSteps)
        n = kMaxSteps;
    const double step = 1.0 / n;
    int k = 0;
    for (int i = n / 2; i < n; ++i, ++k) {
        const float t = static_cast<float>(i * step);
        const float u = 1.0f - t;
        const float ox = u * u * p0x + 2.0f * u * t * cx + t * t * p2x;
        const float oy = u * u * p0y + 2.0f * u * t * cy + t * t * p2y;
        m_vOutput[k] = QPointF(ox, oy);
    }
    m_nOutputCount = k;

    m_dPrev[0][0] = m_dPrev[1][0];
    m_dPrev[0][1] = m_dPrev[1][1];
    m_dPrev[1][0] = p2x;
    m_dPrev[1][1] = p2y;
    return m_vOutput;
}
