#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class LanguageData;
class QFrame;

// A clickable miniature of the desktop's displays: each display a scaled rectangle labelled
// with its resolution, the chosen one in blue. A click chooses a display and rings the real
// display in blue for a moment, so the user sees which screen the rectangle stands for.
class MonitorSelWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MonitorSelWidget(QWidget *parent = nullptr);
    ~MonitorSelWidget() override;

    // Takes the display list anew and lays it out for the widget's current size.
    void initialize(LanguageData *pLangData, int nSelected);

    int selectedIndex() const { return m_nSelected; }
    const QList<QRect> &displayRects() const { return m_sDisplayRects; }
    const QList<QRect> &scaledRects() const { return m_sScaledRects; }
    const QStringList &labels() const { return m_sLabels; }
    QFrame *highlightFrame() const { return m_pFrame; }
    const QTimer &hideTimer() const { return m_sHideTimer; }
    const QTimer &showTimer() const { return m_sShowTimer; }

    static constexpr int kRingWidth = 20;
    static constexpr int kHideMsecs = 500;
    static constexpr int kShowMsecs = 1000;

signals:
    void selChanged(int idxNew);

public slots:
    void OnTimerHide();
    void OnTimerShow();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void deleteFrame();
    void showFrame(const QRect &sDisplay);

    LanguageData *m_psLangData = nullptr;
    int m_nSelected = -1;
    QList<QRect> m_sDisplayRects;
    QList<QRect> m_sScaledRects;
    QStringList m_sLabels;
    QFrame *m_pFrame = nullptr;
    // Restarted by every click, so a second click on the same display blinks the ring again.
    QTimer m_sHideTimer;
    QTimer m_sShowTimer;
};
