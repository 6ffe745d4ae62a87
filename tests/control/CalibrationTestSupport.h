#pragma once

#include "CamSimCalibration.h"
#include "ControllerFixture.h"
#include "control/CalibDlg.h"
#include "device/CamPacket.h"
#include "device/CamRecords.h"

#include <QVector>

#include <array>

// A controller with connected modules on 1920 by 1080 displays, ready to calibrate them.
class CalibrationFixture : public ControllerFixture
{
protected:
    // count modules (calibrated or not), the lens selection and mounting in the settings,
    // connected and tracking (or waiting for the wizard when uncalibrated).
    void connectFor(int count, int lensSelect, bool ceiling = false, bool rear = false,
                    bool calibrated = true);
    // The scene each module sees for the settings in force.
    const camsim::CalibrationScene &scene() const;
    // Runs the event loop until the run is over and tracking (or nothing) runs again.
    bool waitRunOver();
    // Runs the event loop until the controller reaches the calibration state.
    bool waitState(CALIBRATION_STATE state);
    CalibDlg *dlg() const { return ctl->m_psCalibDlg; }
    camsim::CamSimModule &module(int i) { return *modules[static_cast<size_t>(i)]; }
    // The record the module stored last, decoded.
    tCalibParameter storedRecord(int i);
    // Codes the module received, from the first packet with code `from` on.
    QVector<uint32_t> codesFrom(int i, uint32_t from);
    int lensCodeFor(int lensSelect) const
    {
        return (lensSelect >= 0 && lensSelect <= 2) ? lensSelect + 1 : 0;
    }

    int m_nLensSelect = 1;
    bool m_bCeiling = false;
    bool m_bRear = false;
};

// A manual run: the module sees the pen where the synthetic camera puts each mark's touch.
class ManualRunFixture : public CalibrationFixture
{
protected:
    // Starts a manual run with the marks held until released, the touches loaded.
    void startManual();
    // The module has been asked for mark i and has seen the pen on it.
    bool waitSeen(int i, int dev = 0);
    // The pen stays until the progress is complete.
    void holdUntilComplete();
    // Mark i touched properly: seen, held until complete, finished.
    void touch(int i, int dev = 0);

    float m_fMarks[32] = {};
    QVector<QPointF> m_touches;
};

// A key pressed on the window, as the keyboard delivers it.
void pressKey(QWidget *w, int key);

// Largest distance between the fitted model tp and the scene's truth over the camera pixels
// that see the window; inner: only where the pattern spans.
double maxModelError(const camsim::CalibrationScene &scene, const double *tp, bool inner);
// What the layout alone costs: the model fitted to the true centres with the window's marks as
// targets, measured the same way.
double layoutModelError(const camsim::CalibrationScene &scene, int lensCode, bool inner);
