#include "SkyloFixture.h"

#include "app/KeyboardHookFactory.h"
#include "app/SkyloTray.h"
#include "control/skylomaincontrol.h"
#include "device/CamRecords.h"
#include "foundation/ConfigFileRW.h"

#include <QApplication>
#include <QTimer>

namespace {

// A hook library that also writes its stop into the fixture's log.
class LoggingKeyboardHook : public platform::FakeKeyboardHook
{
public:
    explicit LoggingKeyboardHook(QStringList &sLog) : m_sLog(sLog) {}
    bool killHook() override
    {
        m_sLog << "KillHook";
        return FakeKeyboardHook::killHook();
    }

private:
    QStringList &m_sLog;
};

} // namespace

SkyloFixture::SkyloFixture()
{
    hookFactoryInstall = keyboardHookFactory.emplace([this] {
        auto pHook = std::make_unique<LoggingKeyboardHook>(log);
        pHook->m_bPresent = hookPresent;
        hook = pHook.get();
        return pHook;
    });
    shortcutFactoryInstall = platform::globalShortcutFactory.emplace([this](QObject *parent) {
        auto *pShortcut = new platform::FakeGlobalShortcut(parent);
        shortcut = pShortcut;
        QObject::connect(pShortcut, &QObject::destroyed, [this] { log << "shortcut deleted"; });
        return pShortcut;
    });
}

SkyloFixture::~SkyloFixture()
{
    window.reset();
    // A shutdown told the event loop to end, which every later local loop of this process
    // would obey at once; a turn of the application's own loop clears that.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

Skylo &SkyloFixture::create()
{
    window = std::make_unique<Skylo>();
    QObject::connect(window->mainControl(), &QObject::destroyed, [this] { log << "controller deleted"; });
    QObject::connect(window->tray(), &QObject::destroyed, [this] { log << "tray deleted"; });
    return *window;
}

Skylo &SkyloFixture::start()
{
    create().initialStart();
    return *window;
}

QString SkyloFixture::cameraInterface(int nInterface)
{
    return platform::hidInterfaceName(0x16D0, 0x0F8C, nInterface, true, 1, 2);
}

int SkyloFixture::storedModuleCount() const
{
    ConfigFileRW sStore;
    return sStore.getNumOfCamDevice();
}
