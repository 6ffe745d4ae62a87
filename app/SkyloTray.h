#pragma once

#include <QString>
#include <QSystemTrayIcon>

class ConfigFileRW;
class LanguageData;
class QAction;
class QMenu;
class QWidget;

// The program's icon in the notification area: the context menu with the program's
// commands, the connection state in the tooltip and in balloons, and the marks of the
// active input mode (pen or finger touch).
class SkyloTray : public QSystemTrayIcon
{
public:
    static constexpr int kActionCount = 10;
    // Action indexes, one per tray text T1..T10.
    enum Action
    {
        eConfiguration = 0,
        eAlignment = 1,
        eAutoCalibration = 2,
        eManualCalibration = 3,
        ePenMode = 4,
        eFingerTouchMode = 5,
        eRunPartner = 6,
        eVirtualKeyboard = 7,
        eAbout = 8,
        eExit = 9,
    };
    static constexpr int kBalloonMsecs = 10000;

    // The menu is a child of pParent (the main window), which owns and destroys it.
    SkyloTray(QWidget *pParent, ConfigFileRW *pDataMgr, LanguageData *pLangData);
    ~SkyloTray() override;

    QAction *getAction(int i) const;
    QMenu *menu() const { return m_pMenu; }

    void updateConnect(bool bConnect, bool bMessage, QString sDeviceName);
    void updatePenTouchMode();

private:
    void setConnectedActions(bool bConnect);

    ConfigFileRW *m_psDataMgr;
    LanguageData *m_psLangData;
    QMenu *m_pMenu;
    QAction *m_pAction[kActionCount] = {};
};
