#pragma once

#include <QPoint>

// Smooths one contact's positions: a 10-point history evaluated as a degree-9 B-spline
// (Bernstein weights over a clamped knot vector), so the output trails the contact slightly.
class CurveFilter
{
public:
    static constexpr int kPoints = 10;
    static constexpr int kKnots = 28;

    CurveFilter();

    // Takes a sample; false when it repeats the last one (the contact has not moved).
    bool addPoint(int x, int y, bool plainHistory);
    // The smoothed position at t (0..1, newest sample weighted most near 1).
    QPoint evaluate(float t);
    // The next sample fills the history again.
    void reset() { m_bInit = false; }

private:
    void computeWeights(float t);

    bool m_bInit = false;
    QPoint m_ptControl[kPoints];
    QPoint m_ptLastSample;
    float m_fKnot[kKnots];
    QPoint m_ptResult;
    // The history holds nothing but the last sample: the contact stands still there.
    bool m_bSettled = false;
    // The weights depend on t only; they are kept for the last t evaluated.
    float m_fWeightT = -1.0f;
    float m_fWeight[kPoints] = {};
};
