#pragma once

#include "app/AlignmentViewMode.h"
#include "platform/input/WindowPort.h"
#include "platform/shell/WindowMessages.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVector>

#include <memory>

class AlignmentDlg;
class ConfigFileRW;
class EngineerMode;
class LanguageData;
class SkyloTray;
class WizardDlg;
class skylomaincontrol;

namespace Ui {
class Skylo;
}
namespace platform {
class GlobalShortcut;
class KeyboardHook;
} // namespace platform

// The hidden main window. It owns every other part of the program, receives the window
// messages that drive the system (devices, displays, suspend and resume, session end, the
// partner application), connects the system at start and shuts it down in order.
class Skylo : public QDialog
{
    Q_OBJECT

public:
    explicit Skylo(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Skylo() override;

    void initialStart();

    LanguageData *getLanguageData() const { return m_psLangData; }
    ConfigFileRW *getConfigData() const { return m_psDataMgr; }
    static QString getPartnerAppTitle();

    void setupMainControl(bool create);
    void setupTray(bool create);
    void setupWizardDlg(bool create);
    void setupAlignmentDlg(bool create);
    void setupEngineerMode(bool create, int nDevNum);

    skylomaincontrol *mainControl() const { return m_psMainControl; }
    SkyloTray *tray() const { return m_psTray; }
    platform::GlobalShortcut *globalShortcut() const { return m_psShortcut; }
    // An Exit or session end that waits for a running call to return.
    bool isClosePending() const { return m_bClosePending; }

    static constexpr const char *kHotKey = "Ctrl+Alt+Shift+F12";

public slots:
    void callClose();
    void shortcutReSensingPressed();
    void slotTrayActivated(QSystemTrayIcon::ActivationReason reason);

    // Tray actions and the dialogs' signals.
    void StartWizardMenu();
    void StartAlignmentDisplay();
    void StartACalibration();
    void StartMCalibration();
    void StartPenMode();
    void StartLaserMode();
    void StartVexlo();
    void StartSIPF();
    void StartAbout();

    // The controller's and the application's signals.
    void resultKeySendToPJStart(bool bWait);
    void resultKeySendToPJExecute();
    void updateAlignImage(QImage sImage, int nDevNum);
    void TrayHide();
    void TrayUpdateConnect(bool bConnect, bool bMessage, QString sDeviceName);
    void HideDialogs();
    void slotReceiveMask(QByteArray mask);
    void slotDevicesOpening();
    void handleEventData(platform::WindowHandle target, bool bIntel);
    void keyActionReception(unsigned int nKeyActionNo);

    // The set-up wizard: its settings reach the files, and the wizard itself for tests.
    void updateConfigFirm();
    void updateConfigFile();

public:
    WizardDlg *wizardDlg() const;

    // Engineer dialog, input modes, About box and start with the session (SkyloActions.cpp).
public:
    EngineerMode *engineerDlg() const { return m_psEngineerDlg; }
    // Writes or removes the session's autostart entry as the stored start flag says; false
    // when the entry could not be brought in line.
    bool updateProgramAutoRun();
    // The autostart entry's name: the program's.
    static constexpr const char *kAutostartId = "Plenvar_Driver";

public slots:
    void startEnginnerMode(int nDevNum);
    void engModeCamUpDate(int nDevNum, ALIGNMENT_VIEW_MODE eMode, bool bModeChange);
    void engModeCamParamSend(int nDevNum, QString strAddr, QString strValue);

private:
    void switchInputMode(int nMode);
    // The alignment view: its close, and the view for tests.
public:
    AlignmentDlg *alignmentDlg() const;
public slots:
    void StopAlignmentDisplay(int changeDevice, bool bMask);

signals:
    void changeDeviceEnd();

protected:
    bool event(QEvent *e) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Marks a call into the controller, which may run its own event loop meanwhile.
    class CallScope
    {
    public:
        explicit CallScope(Skylo *pOwner) : m_pOwner(pOwner) { ++m_pOwner->m_nCallDepth; }
        ~CallScope() { m_pOwner->leaveCall(); }
        CallScope(const CallScope &) = delete;
        CallScope &operator=(const CallScope &) = delete;

    private:
        Skylo *m_pOwner;
    };

    void deviceChange(const platform::WindowMessage &sMessage);
    void powerBroadcast(const platform::WindowMessage &sMessage);
    void endSession(const platform::WindowMessage &sMessage);
    // After a module change or a wake-up: the tray follows the connection; without a module the
    // devices stop and the window's dialogs close, an uncalibrated module opens the wizard.
    void followConnectionState();
    // Hides the dialogs this window owns (wizard, alignment view, engineer mode).
    void hideOwnedDialogs();
    bool isInsideCall() const;
    void leaveCall();
    void replayDeferredMessages();
    void retryClose();
    void releaseHookAndShortcut();
    void tearDownDialogs();

    // Settings that could not be saved: the user is told once per run (SkyloSettingsNotice.cpp).
    static const char *const kSettingsNotSavedText;
    void setupSettingsNotice();
    void showSettingsNotice();
    QString m_sSettingsNotSavedFolder; // set by the first failed save
    bool m_bSettingsNoticeShown = false;

    std::unique_ptr<Ui::Skylo> m_pUi;
    ConfigFileRW *m_psDataMgr = nullptr;
    LanguageData *m_psLangData = nullptr;
    skylomaincontrol *m_psMainControl = nullptr;
    SkyloTray *m_psTray = nullptr;
    // The set-up wizard, the alignment dialog and the engineer dialog; null while absent.
    QDialog *m_psWizardDlg = nullptr;
    QDialog *m_psAlignDlg = nullptr;
    EngineerMode *m_psEngineerDlg = nullptr;
    std::unique_ptr<platform::KeyboardHook> m_pKeybdHook;
    bool m_bHookLoaded = false;
    platform::GlobalShortcut *m_psShortcut = nullptr;

    // A message that came while a call was running, kept until it has returned.
    struct DeferredMessage
    {
        platform::WindowMessage sMessage;
        QString sInterfaceName;
    };

    int m_nCallDepth = 0;
    // From construction to the end of initialStart: nothing may close the window meanwhile.
    bool m_bStarting = true;
    QVector<DeferredMessage> m_sDeferredMessages;
    bool m_bClosePending = false;
    bool m_bClosing = false;
    bool m_bClosed = false;
    QTimer m_sCloseRetry;
};
