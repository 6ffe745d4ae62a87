#include "control/CurveFilter.h"

CurveFilter::CurveFilter()
{
    for (int i = 0; i < kKnots; ++i)
        m_fKnot[i] = i < kPoints ? 0.0f : 1.0f;
}

bool CurveFilter::addPoint(int x, int y, bool plainHistory)
{
    const QPoint sample(x, y);
    if (!m_bInit) {
        for (QPoint &p : m_ptControl)
            p = sample;
        m_ptLastSample = sample;
        m_bInit = true;
        m_bSettled = false;
        return true;
    }
    if (sample == m_ptLastSample) {
        // A contact that stopped keeps feeding its true position into the history, so the
        // output walks the rest of the way instead of freezing where the movement left it.
        for (int i = 0; i < kPoints - 1; ++i)
            m_ptControl[i] = m_ptControl[i + 1];
        m_ptControl[kPoints - 1] = sample;
        m_bSettled = true;
        for (const QPoint &p : m_ptControl)
            m_bSettled = m_bSettled && p == sample;
        return false;
    }
    for (int i = 0; i < kPoints - 2; ++i)
        m_ptControl[i] = m_ptControl[i + 1];
    m_ptControl[kPoints - 2] = plainHistory ? m_ptControl[kPoints - 1] : m_ptResult;
    m_ptControl[kPoints - 1] = sample;
    m_ptLastSample = sample;
    m_bSettled = false;
    return true;
}

void CurveFilter::computeWeights(float t)
{
    // Cox-de Boor recursion in single precision, in place: order 1 over knot spans 0..18,
    // then orders 2 to 10 over 0..17; a term with a zero denominator counts as 0.
    float n[kKnots - kPoints + 1];
    for (int j = 0; j <= 18; ++j)
        n[j] = (t == m_fKnot[j] || (m_fKnot[j] <= t && t < m_fKnot[j + 1])) ? 1.0f : 0.0f;
    for (int k = 2; k <= kPoints; ++k) {
        for (int j = 0; j <= 17; ++j) {
            float left = 0.0f, right = 0.0f;
            float d1 = m_fKnot[j + k - 1] - m_fKnot[j];
            float d2 = m_fKnot[j + k] - m_fKnot[j + 1];
            if (d1 != 0.0f)
                left = (t - m_fKnot[j]) * n[j] / d1;
            if (d2 != 0.0f)
                right = (m_fKnot[j + k] - t) * n[j + 1] / d2;
            n[j] = left + right;
        }
    }
    for (int i = 0; i < kPoints; ++i)
        m_fWeight[i] = n[i];
    m_fWeightT = t;
}

QPoint CurveFilter::evaluate(float t)
{
    if (t != m_fWeightT)
        computeWeights(t);
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        sx += float(m_ptControl[i].x()) * m_fWeight[i];
        sy += float(m_ptControl[i].y()) * m_fWeight[i];
    }
    m_ptResult = m_bSettled ? m_ptLastSample : QPoint(int(sx), int(sy));
    return m_ptResult;
}
