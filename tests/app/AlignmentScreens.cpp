// Takes a screenshot of the alignment view on a real X display: the main window against the
// simulated module in process, the view opened from the tray action, a live frame shown,
// mask editing turned on and a mask painted with real pointer input from xdotool.
// Usage: alignment_screens OUTPUT.png LANGUAGE_ID
#include "EventLoopWait.h"
#include "SystemRig.h"
#include "app/AlignmentDlg.h"
#include "app/CameraMaskImage.h"
#include "app/Skylo.h"
#include "app/SkyloTray.h"
#include "app/maskDlg.h"
#include "foundation/ConfigFileRW.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace {

// What the camera of a mounted module sees: a dark room, the bright projected picture and
// two reflections that the installer paints out.
QByteArray cameraFrame()
{
    QImage image(640, 360, QImage::Format_Grayscale8);
    image.fill(24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 150, 150));
    painter.drawPolygon(QPolygon({QPoint(90, 40), QPoint(560, 55), QPoint(600, 320), QPoint(60, 330)}));
    painter.setBrush(QColor(110, 110, 110));
    painter.drawRect(140, 90, 120, 70);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawEllipse(QPoint(480, 120), 18, 14);
    painter.drawEllipse(QPoint(150, 280), 14, 12);
    painter.end();
    QByteArray frame;
    for (int y = 0; y < 360; ++y)
        frame.append(reinterpret_cast<const char *>(image.constScanLine(y)), 640);
    return frame;
}

// The mask the module holds from an earlier visit: a lamp in the top-right corner.
QByteArray storedMask()
{
    QImage image(640, 360, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QPoint(600, 30), 36, 26);
    painter.end();
    QByteArray mask(cameramask::kRecordSize, 0);
    cameramask::pack(image, reinterpret_cast<unsigned char *>(mask.data()));
    mask[cameramask::kFlagOffset] = 1;
    return mask;
}

bool xdotool(const QStringList &args)
{
    QProcess sProcess;
    sProcess.start(QStringLiteral("xdotool"), args);
    if (!sProcess.waitForStarted(5000))
        return false;
    // Keep serving the pointer events while xdotool sends them.
    testsupport::waitFor([&] { return sProcess.state() == QProcess::NotRunning; }, 10000);
    return sProcess.exitStatus() == QProcess::NormalExit && sProcess.exitCode() == 0;
}

void settle(int ms)
{
    QElapsedTimer sTimer;
    sTimer.start();
    testsupport::waitFor([&] { return sTimer.elapsed() > ms; }, ms + 1000);
}

// A closed scribble around a centre, with pauses so every motion arrives on its own.
QStringList scribble(QPoint centre, int radius)
{
    QStringList args;
    const QPoint start = centre + QPoint(-radius, -radius / 2);
    args << "mousemove" << QString::number(start.x()) << QString::number(start.y()) << "mousedown"
         << "1";
    for (int i = 0; i <= 24; ++i) {
        const int row = i / 6;
        const int x =
            centre.x() - radius + (i % 6) * radius * 2 / 5 * (row % 2 ? -1 : 1) + (row % 2 ? radius * 2 : 0);
        const int y = centre.y() - radius / 2 + row * radius / 3;
        args << "mousemove" << QString::number(x) << QString::number(y) << "sleep"
             << "0.02";
    }
    args << "mouseup"
         << "1";
    return args;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: alignment_screens OUTPUT.png LANGUAGE_ID\n");
        return 1;
    }
    const QString sOutput = QString::fromLocal8Bit(argv[1]);
    const int nLanguage = QByteArray(argv[2]).toInt();

    testsupport::SystemRig rig;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    rig.displays.setDisplays({screen});
    camsim::CamSimModule &sModule = rig.addModule("SIM-SHOT");
    sModule.setVersion(51, 14);
    sModule.setLiveFrame(cameraFrame());
    sModule.setMask(storedMask());
    {
        ConfigFileRW sStore;
        sStore.setLanguageID(nLanguage);
        sStore.saveConfig();
    }

    Skylo sWindow;
    sWindow.initialStart();
    sWindow.tray()->getAction(SkyloTray::eAlignment)->trigger();
    AlignmentDlg *pDlg = sWindow.alignmentDlg();
    auto *pLabel = pDlg->findChild<QLabel *>(QStringLiteral("label1"));
    if (!testsupport::waitFor([&] { return !pLabel->pixmap(Qt::ReturnByValue).isNull(); })) {
        std::fprintf(stderr, "no live frame\n");
        return 2;
    }
    settle(300);

    // The mask button, where the installer knows it is.
    auto *pPushB = pDlg->findChild<QPushButton *>(QStringLiteral("pushB"));
    const QPoint button = pPushB->mapToGlobal(pPushB->rect().center());
    if (!xdotool({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"}) ||
        !testsupport::waitFor([&] { return pDlg->isMaskEdit() && pDlg->maskEditor()->isVisible(); })) {
        std::fprintf(stderr, "mask editing did not turn on\n");
        return 3;
    }
    settle(300);
    const QPoint origin = pLabel->mapToGlobal(QPoint(0, 0));
    if (!xdotool(scribble(origin + QPoint(480, 120), 26)) ||
        !xdotool(scribble(origin + QPoint(150, 280), 22))) {
        std::fprintf(stderr, "xdotool failed\n");
        return 4;
    }
    settle(500);
    const int nStrokes = pDlg->maskEditor()->strokeCount();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    // The camera image with the gain and mask tools at full size, for a closer look.
    const QRect detail =
        QRect(origin, QSize(640, 360))
            .united(pDlg->findChild<QWidget *>("frameMask")->geometry().translated(pDlg->pos()))
            .adjusted(-20, -20, 20, 20);
    QString sDetail = sOutput;
    sDetail.replace(QStringLiteral(".png"), QStringLiteral("_detail.png"));
    if (!shot.save(sOutput) || !shot.copy(detail).save(sDetail)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sOutput));
        return 5;
    }
    std::printf("label1 %d %d strokes %d\n", origin.x(), origin.y(), nStrokes);
    std::fflush(stdout);

    // OK packs the painting for module 0.
    sModule.clearReceived();
    xdotool({"key", "Escape"});
    settle(200);
    std::printf("mask chunks %d flag %d\n", sModule.receivedMaskChunks(),
                sModule.receivedMask().size() == cameramask::kRecordSize
                    ? static_cast<unsigned char>(sModule.receivedMask().at(cameramask::kFlagOffset))
                    : -1);
    return 0;
}
