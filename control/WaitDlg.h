#pragma once

#include "control/PaintWait.h"

#include <QDialog>

class QLabel;

// The plain white overlay over every display while the controller reconnects or switches
// activities. Showing it returns only after it has been painted once (or a bounded wait ran
// out), so the white screen is really up before the slow work starts.
class WaitDlg : public QDialog
{
    Q_OBJECT

public:
    explicit WaitDlg(QWidget *parent = nullptr);
    ~WaitDlg() override;

    void showWait();
    void waitForPaint();

    bool isPaintPending() const { return m_bPaintPending; }
    bool isBusy() const { return m_bBusy; }

    static constexpr int kMaxWaitPasses = paintwait::kMaxPasses;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_pLabelGif;
    bool m_bPaintPending = false;
    bool m_bBusy = false;
};
