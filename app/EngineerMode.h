#pragma once

#include "app/AlignmentViewMode.h"

#include <QDialog>
#include <QString>

#include <memory>

class ConfigFileRW;

namespace Ui {
class EngineerMode;
}

// What the main window hands the engineer dialog: the settings store (not owned) and the
// module the dialog is for, 0 or 1.
struct EngineerModeRecord
{
    ConfigFileRW *psDataMgr = nullptr;
    int nDevNum = 0;
};

// A small service dialog for one camera module: a sensor register write, the module's camera
// display mode and sliders for gains and finger-mode thresholds. It never talks to a device
// itself; it reports by its two signals to the main window. Fixed English texts.
class EngineerMode : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 338;
    static constexpr int kHeight = 414;
    // Gap between the dialog and its display's last column and row.
    static constexpr int kEdgeGap = 8;

    EngineerMode(QWidget *parent, const EngineerModeRecord &sRecord);
    ~EngineerMode() override;

    void resetDisplayMode();

    int devNum() const { return m_nDevNum; }
    ConfigFileRW *dataMgr() const { return m_psDataMgr; }
    ALIGNMENT_VIEW_MODE displayMode() const { return m_eDisplayMode; }

signals:
    void engModeCamUpDate(int nDevNum, ALIGNMENT_VIEW_MODE eMode, bool bModeChange);
    void engModeCamParamSend(int nDevNum, QString m_sStrAddr, QString m_sStrValue);

private slots:
    void clickOk();
    void clickSend();
    void clickReset();
    // Connected to nothing: the radios only change their checked state.
    void clickDisp_AV();
    void clickDisp_ACal();
    void clickDisp_Pen_MCal();
    void clickDisp_Finger();
    void clickDisp_Pen_Analysis();
    void clickDisp_Finger_Analysis();
    void clickSaveTracking();

private:
    std::unique_ptr<Ui::EngineerMode> m_pUi;
    ConfigFileRW *m_psDataMgr; // not owned; the dialog itself reads nothing from it
    int m_nDevNum;
    QString m_sStrAddr;
    QString m_sStrValue;
    ALIGNMENT_VIEW_MODE m_eDisplayMode = avmALIGNMENT_VIEW;
};
