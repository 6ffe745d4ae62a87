#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

namespace testsupport {

// Xvfb on a display number it picks itself and reports (-displayfd), so X servers of
// other test runs on the same machine never collide.
class VirtualDisplay
{
public:
    // geometry as Xvfb takes it, for example "1920x1080x24"; nDpi the server's resolution,
    // which Qt takes for the screen's logical DPI (whole millimetres: pick sizes that divide).
    bool start(const QString &sGeometry = QStringLiteral("1280x800x24"), int nDpi = 96)
    {
        const QString sXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (sXvfb.isEmpty())
            return false;
        QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
        sEnv.remove(QStringLiteral("LD_PRELOAD")); // the X server needs no simulated devices
        m_sProcess.setProcessEnvironment(sEnv);
        m_sProcess.setProcessChannelMode(QProcess::SeparateChannels);
        // -noreset: without it the server resets when its last client leaves and refuses
        // connections for a moment.
        m_sProcess.start(sXvfb,
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                          QStringLiteral("-screen"), QStringLiteral("0"), sGeometry, QStringLiteral("-dpi"),
                          QString::number(nDpi), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QElapsedTimer sTimer;
        sTimer.start();
        while (!m_sProcess.canReadLine() && m_sProcess.state() != QProcess::NotRunning &&
               sTimer.elapsed() < 5000)
            m_sProcess.waitForReadyRead(100);
        bool bNumber = false;
        const int nDisplay = m_sProcess.readLine().trimmed().toInt(&bNumber);
        if (!bNumber)
            return false;
        m_sName = ":" + QByteArray::number(nDisplay);
        return true;
    }
    ~VirtualDisplay()
    {
        m_sProcess.terminate();
        if (!m_sProcess.waitForFinished(2000))
            m_sProcess.kill();
        m_sProcess.waitForFinished(1000);
    }
    QByteArray name() const { return m_sName; }

private:
    QProcess m_sProcess;
    QByteArray m_sName;
};

} // namespace testsupport
