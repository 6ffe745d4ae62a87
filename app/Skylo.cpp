// Construction, the create-or-destroy functions of the controller and the tray, and teardown.
#include "app/Skylo.h"

#include "app/KeyboardHookFactory.h"
#include "app/PartnerWindowSearch.h"
#include "app/SkyloTray.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "platform/notify/DeviceNotifier.h"
#include "platform/shell/GlobalShortcut.h"
#include "platform/shell/KeyboardHook.h"
#include "platform/shell/WindowMessageEntry.h"
#include "ui_Skylo.h"

#include <QAction>
#include <QDebug>
#include <QThread>

Skylo::Skylo(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_pUi(new Ui::Skylo)
{
    m_pUi->setupUi(this);

    m_psDataMgr = new ConfigFileRW();
    setupSettingsNotice();
    m_psLangData = new LanguageData();
    m_psLangData->loadLanguageData(m_psDataMgr->getLanguageID());

    // Window messages come through the platform's entry point; every native event of the
    // window system itself stays Qt's.
    platform::windowMessageEntry().setHandler(
        this, [this](const QByteArray &eventType, void *message, long *result) {
            return nativeEvent(eventType, message, result);
        });

    setupMainControl(true);
    setupTray(true);
    setupWizardDlg(true);
    setupAlignmentDlg(true);

    m_pKeybdHook = createKeyboardHook();
    m_sCloseRetry.setInterval(50);
    connect(&m_sCloseRetry, &QTimer::timeout, this, &Skylo::retryClose);
    qDebug() << "Skylo::Skylo()" << QThread::currentThreadId();
}

Skylo::~Skylo()
{
    // After an ordinary shutdown everything is cleared already.
    releaseHookAndShortcut();
    // The controller's signals still reach this window while its devices are being stopped, so the
    // dialogs and the tray, which the slots may use, are removed after it.
    setupMainControl(false);
    tearDownDialogs();
    setupTray(false);
    // The handler captures this; left in place, it would let a later window message call into a
    // destroyed object.
    platform::windowMessageEntry().setHandler(nullptr, nullptr);
    // The settings store and the language data live until the process ends.
}

QString Skylo::getPartnerAppTitle()
{
    return partner::partnerAppTitle();
}

void Skylo::setupMainControl(bool create)
{
    if (create) {
        if (m_psMainControl != nullptr)
            return;
        m_psMainControl = new skylomaincontrol(m_psDataMgr, m_psLangData);
        // The controller registers for device notifications on its parent's window.
        m_psMainControl->setParent(this);
        skylomaincontrol *c = m_psMainControl;
        connect(c, &skylomaincontrol::resultKeySendToPJStart, this, &Skylo::resultKeySendToPJStart);
        connect(c, &skylomaincontrol::updateAlignImage, this, &Skylo::updateAlignImage);
        connect(c, &skylomaincontrol::TrayHide, this, &Skylo::TrayHide);
        connect(c, &skylomaincontrol::TrayUpdateConnect, this, &Skylo::TrayUpdateConnect);
        connect(c, &skylomaincontrol::HideDialogs, this, &Skylo::HideDialogs);
        connect(c, &skylomaincontrol::callClose, this, &Skylo::callClose);
        connect(c, &skylomaincontrol::sigReceiveMask, this, &Skylo::slotReceiveMask);
        connect(c, &skylomaincontrol::sigDevicesOpening, this, &Skylo::slotDevicesOpening);
        return;
    }
    if (m_psMainControl == nullptr)
        return;
    skylomaincontrol *c = m_psMainControl;
    c->StopDevice();
    c->closeAllDevices();
    c->createCalibDlg(false); // hides and deletes the calibration window, clears the pointer
    disconnect(c, nullptr, this, nullptr);
    m_psMainControl = nullptr;
    delete c;
}

void Skylo::setupTray(bool create)
{
    if (create) {
        if (m_psTray != nullptr)
            return;
        m_psTray = new SkyloTray(this, m_psDataMgr, m_psLangData);
        auto connectAction = [this](int i, void (Skylo::*pSlot)()) {
            connect(m_psTray->getAction(i), &QAction::triggered, this, pSlot);
        };
        connectAction(SkyloTray::eConfiguration, &Skylo::StartWizardMenu);
        connectAction(SkyloTray::eAlignment, &Skylo::StartAlignmentDisplay);
        connectAction(SkyloTray::eAutoCalibration, &Skylo::StartACalibration);
        connectAction(SkyloTray::eManualCalibration, &Skylo::StartMCalibration);
        connectAction(SkyloTray::ePenMode, &Skylo::StartPenMode);
        connectAction(SkyloTray::eFingerTouchMode, &Skylo::StartLaserMode);
        connectAction(SkyloTray::eRunPartner, &Skylo::StartVexlo);
        connectAction(SkyloTray::eVirtualKeyboard, &Skylo::StartSIPF);
        connectAction(SkyloTray::eAbout, &Skylo::StartAbout);
        connectAction(SkyloTray::eExit, &Skylo::callClose);
        connect(m_psTray, &QSystemTrayIcon::activated, this, &Skylo::slotTrayActivated);
        showSettingsNotice(); // a save may have failed before there was a tray
        return;
    }
    if (m_psTray == nullptr)
        return;
    for (int i = 0; i < SkyloTray::kActionCount; ++i)
        disconnect(m_psTray->getAction(i), nullptr, this, nullptr);
    disconnect(m_psTray, nullptr, this, nullptr);
    m_psTray->hide();
    delete m_psTray;
    m_psTray = nullptr;
}

void Skylo::tearDownDialogs()
{
    setupWizardDlg(false);
    setupAlignmentDlg(false);
    // The constructor builds no engineer dialog, so this call can come when none was ever opened.
    setupEngineerMode(false, 0);
}
