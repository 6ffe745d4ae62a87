#pragma once

#include <QObject>
#include <QTimer>

class QScreen;

namespace platform {

class WindowMessageEntry;

// Turns Qt's screen signals into WM_DISPLAYCHANGE. The several signals of one reconfiguration
// (a screen added, others moved) give a single message, sent once the event loop turns.
class ScreenChangeFeeder : public QObject
{
    Q_OBJECT
public:
    explicit ScreenChangeFeeder(WindowMessageEntry &sEntry, QObject *parent = nullptr);

private:
    void watchScreen(QScreen *pScreen);
    void screensChanged();

    WindowMessageEntry &m_sEntry;
    QTimer m_sCoalesce;
};

} // namespace platform
