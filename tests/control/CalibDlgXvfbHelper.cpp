// Shows the calibration window on the X display in DISPLAY over a window that held the keys,
// saves a screenshot of the whole screen, reports "shown", and ends with "done" when the window
// reports that the user left it (Escape from xdotool).
// Usage: calib_dlg_xvfb_helper pattern|manual <language id> <png>
#include "TempDataFolder.h"
#include "control/CalibDlg.h"
#include "foundation/CalibPointCount.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int language = QString::fromLocal8Bit(argv[2]).toInt();
    testsupport::TempDataFolder folder;
    ConfigFileRW config;
    config.setNumOfCamDevice(1);
    config.setMonitor(0);
    config.setCheckCeiling(false);
    config.setCheckRear(false);
    LanguageData lang;
    lang.loadLanguageData(language);
    setCalibPointCount(20, 16);

    // A window that holds the keys first, as the set-up wizard does when it starts a
    // calibration.
    QWidget before;
    before.setWindowTitle(QStringLiteral("before"));
    before.resize(300, 200);
    before.show();
    before.activateWindow();
    QEventLoop focus;
    QTimer::singleShot(300, &focus, &QEventLoop::quit);
    focus.exec();

    CalibDlg dlg(nullptr, &config, &lang);
    int result = 3;
    QObject::connect(&dlg, &CalibDlg::calDlgWorkingDone, [&](int) {
        std::printf("done\n");
        std::fflush(stdout);
        result = 0;
        app.quit();
    });
    if (mode == "pattern") {
        dlg.setup(0, cpmAUTO_PATTERN);
        dlg.prepareAutoLayout();
    } else {
        dlg.setup(0, cpmMANUAL_SCREEN);
        dlg.prepareManualLayout();
        dlg.setCurrentIndex(0);
        dlg.setPenDetected(false);
    }
    // No window manager moves the focus: the window takes the keys itself, or Escape from
    // xdotool never reaches it.
    dlg.showCalib();
    // Let the X server show it, then photograph the screen.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    if (mode != "pattern") {
        // The pen on the first mark: the progress arcs part way round.
        dlg.setPenDetected(true);
        for (int i = 0; i < 6; ++i)
            dlg.OnTimer();
        dlg.setPaintMode(cpmKEEP);
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!shot.save(QString::fromLocal8Bit(argv[3]), "PNG"))
        return 4;
    std::printf("shown\n");
    std::fflush(stdout);
    QTimer::singleShot(10000, &app, [&] { app.exit(); });
    app.exec();
    return result;
}
