/*
 * Funnels added, removed, moved and newly primary screens into one single-shot timer, whose
 * timeout sends the display change. The message reads the primary screen only then, so it carries
 * the state after the burst.
 */
#include "platform/shell/ScreenChangeFeeder.h"

#include "platform/shell/WindowMessageEntry.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

ScreenChangeFeeder::ScreenChangeFeeder(WindowMessageEntry &sEntry, QObject *parent)
    : QObject(parent), m_sEntry(sEntry)
{
    m_sCoalesce.setSingleShot(true);
    m_sCoalesce.setInterval(0);
    connect(&m_sCoalesce, &QTimer::timeout, this, [this] { m_sEntry.sendDisplayChange(); });

    auto *pApp = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application there are no screen signals to follow, and the feeder stays idle.
    if (pApp == nullptr)
        return;
    connect(pApp, &QGuiApplication::screenAdded, this, [this](QScreen *pScreen) {
        watchScreen(pScreen);
        screensChanged();
    });
    connect(pApp, &QGuiApplication::screenRemoved, this, &ScreenChangeFeeder::screensChanged);
    connect(pApp, &QGuiApplication::primaryScreenChanged, this, &ScreenChangeFeeder::screensChanged);
    for (QScreen *pScreen : QGuiApplication::screens())
        watchScreen(pScreen);
}

void ScreenChangeFeeder::watchScreen(QScreen *pScreen)
{
    // UniqueConnection keeps a screen that is passed here twice from being connected twice.
    connect(pScreen, &QScreen::geometryChanged, this, &ScreenChangeFeeder::screensChanged,
            Qt::UniqueConnection);
}

void ScreenChangeFeeder::screensChanged()
{
    // Three signals before the timer fires start it once and give one message.
    if (!m_sCoalesce.isActive())
        m_sCoalesce.start();
}

} // namespace platform
