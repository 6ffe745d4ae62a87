// Connecting the system once this process is known to be the only instance.
#include "app/PartnerWindowSearch.h"
#include "app/Skylo.h"
#include "app/SkyloTray.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "platform/input/InputPorts.h"
#include "platform/shell/GlobalShortcut.h"
#include "platform/shell/KeyboardHook.h"

#include <QDebug>
#include <QKeySequence>

void Skylo::initialStart()
{
    if (m_psMainControl == nullptr)
        return;
    // Marks the whole start as a running call: a device, power or display message dispatched while
    // connecting is queued by nativeEvent and replayed after this method returns.
    CallScope sScope(this);
    qDebug() << "Skylo::initialStart() - 1";
    const platform::WindowHandle hPartner = partner::findPartnerWindow();
    qDebug() << "Skylo::initialStart() - target =" << reinterpret_cast<void *>(hPartner);
    if (hPartner != 0) {
        // Same layout that nativeEvent reads on receipt: the sender's window handle in wParam, the
        // flag in lParam.
        platform::windowPort().postMessage(hPartner, platform::WM_RUNNING_APP, quintptr(winId()), 0);
        m_psMainControl->setHandleEventData(hPartner, false);
    }

    m_psMainControl->systemStateChange(esysCONNECTION_START, -1);

    // Loading is skipped while the flag is set, but the hook is still run again for this window.
    if (!m_bHookLoaded)
        m_bHookLoaded = m_pKeybdHook->load();
    if (m_bHookLoaded) {
        m_pKeybdHook->runHook(quintptr(winId()));
        setFocus(Qt::OtherFocusReason);
    }

    if (m_psShortcut != nullptr) {
        disconnect(m_psShortcut, nullptr, this, nullptr);
        delete m_psShortcut;
        m_psShortcut = nullptr;
    }
    m_psShortcut = platform::createGlobalShortcut(this);
    connect(m_psShortcut, &platform::GlobalShortcut::activated, this, &Skylo::shortcutReSensingPressed);
    if (!m_psShortcut->setShortcut(QKeySequence(QLatin1String(kHotKey))))
        qDebug() << "Skylo::initialStart(): no global shortcut" << kHotKey;

    // Must follow the connection attempt above, since isConnected() and the device name are read
    // from its outcome.
    m_psTray->updateConnect(m_psMainControl->isConnected(), true, m_psMainControl->getDeviceName());
    // deviceChange compares the stored number with the modules found and ignores a notification
    // when they are equal.
    m_psDataMgr->saveNumOfCamDevice();

    if (m_psMainControl->isCalibrationNeeded()) {
        m_psDataMgr->setCheckCeiling(false);
        m_psDataMgr->setStartProgram(false);
        StartWizardMenu();
    }

    // A native window for the messages, never seen: made minimised without being mapped,
    // so no empty window flashes up where no window manager honours the minimising.
    setWindowState(windowState() | Qt::WindowMinimized);
    create();
    hide();
    // Cleared before sScope ends, so a close requested during the start is no longer held back by
    // this flag when leaveCall queues retryClose.
    m_bStarting = false;
}

void Skylo::shortcutReSensingPressed()
{
}
