/*
 * Presents the program's state in the system tray through an icon, a menu, a tooltip and balloons.
 * The constructor builds everything in the disconnected state; later updateConnect switches the
 * actions and tooltip together, and updatePenTouchMode copies the stored input mode into the two
 * check marks. Actions and their texts share one index, so the action enum and the tray text table
 * must keep the same order.
 */
#include "app/SkyloTray.h"

#include "app/FormatArg.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "platform/shell/TrayBalloons.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QMenu>

namespace {

// Message texts Mn sit at index n - 1.
constexpr int kTextStatusTitle = 14;  // M15
constexpr int kTextConnected = 15;    // M16
constexpr int kTextDisconnected = 16; // M17
constexpr int kTextConnectedMsg = 17; // M18
constexpr int kTextLostMsg = 18;      // M19

constexpr int kWeightBold = 75;
constexpr int kWeightNormal = 50;

// setChecked emits toggled but not triggered, so a slot connected to triggered does not run again
// from here.
void setMark(QAction *pAction, bool bActive)
{
    pAction->setChecked(bActive);
    QFont sFont = pAction->font();
    sFont.setWeight(bActive ? kWeightBold : kWeightNormal);
    pAction->setFont(sFont);
}

} // namespace

SkyloTray::SkyloTray(QWidget *pParent, ConfigFileRW *pDataMgr, LanguageData *pLangData)
    : QSystemTrayIcon(pParent), m_psDataMgr(pDataMgr), m_psLangData(pLangData)
{
    m_pMenu = new QMenu(pParent);
    // Creates an action for every index, including those left out of the menu, so getAction
    // returns null only for an index out of range.
    for (int i = 0; i < kActionCount; ++i)
        m_pAction[i] = new QAction(m_psLangData->getTrayText(i), this);
    m_pAction[ePenMode]->setCheckable(true);
    m_pAction[eFingerTouchMode]->setCheckable(true);

    // This edition's menu; the partner-application and virtual-keyboard actions stay out.
    m_pMenu->addAction(m_pAction[eConfiguration]);
    m_pMenu->addAction(m_pAction[eAlignment]);
    m_pMenu->addAction(m_pAction[eAutoCalibration]);
    m_pMenu->addAction(m_pAction[eManualCalibration]);
    m_pMenu->addSeparator();
    m_pMenu->addAction(m_pAction[ePenMode]);
    m_pMenu->addAction(m_pAction[eFingerTouchMode]);
    m_pMenu->addSeparator();
    m_pMenu->addAction(m_pAction[eAbout]);
    m_pMenu->addAction(m_pAction[eExit]);
    m_pMenu->setDefaultAction(m_pAction[eConfiguration]);
    // setContextMenu takes no ownership; the menu belongs to pParent.
    setContextMenu(m_pMenu);

    setIcon(QIcon(QStringLiteral(":/Skylo/icon")));
    updatePenTouchMode();

    qDebug() << "SkyloTray::updateConnect():" << false << false << QString();
    // Sets the disconnected state directly, without a balloon.
    setConnectedActions(false);
    setToolTip(m_psLangData->getMessageText(kTextDisconnected));
    setVisible(true);
}

SkyloTray::~SkyloTray()
{
    qDebug() << "SkyloTray::~SkyloTray()";
}

QAction *SkyloTray::getAction(int i) const
{
    return i >= 0 && i < kActionCount ? m_pAction[i] : nullptr;
}

void SkyloTray::setConnectedActions(bool bConnect)
{
    // Relies on the enum order: whatever lies between these two values follows the connection.
    for (int i = eConfiguration; i <= eFingerTouchMode; ++i)
        m_pAction[i]->setEnabled(bConnect);
}

void SkyloTray::updateConnect(bool bConnect, bool bMessage, QString sDeviceName)
{
    qDebug() << "SkyloTray::updateConnect():" << bConnect << bMessage << sDeviceName;
    setConnectedActions(bConnect);
    setToolTip(m_psLangData->getMessageText(bConnect ? kTextConnected : kTextDisconnected));
    // Also brings back an icon that the caller hid before a device or power change.
    setVisible(true);
    if (!bMessage)
        return;
    const QString sTitle = formatArg1(m_psLangData->getMessageText(kTextStatusTitle), sDeviceName);
    // For example, a lost connection takes M19 at index 18 and the Critical icon.
    const QString sText =
        QStringLiteral("\r\n") +
        formatArg1(m_psLangData->getMessageText(bConnect ? kTextConnectedMsg : kTextLostMsg), sDeviceName);
    platform::showTrayBalloon(this, sTitle, sText, bConnect ? Information : Critical, kBalloonMsecs);
}

void SkyloTray::updatePenTouchMode()
{
    const int nMode = m_psDataMgr->getPenTouchMode();
    // Any other stored value leaves the marks as they are. With mode 1 the pen entry becomes
    // unchecked and normal, the finger entry checked and bold.
    if (nMode != 0 && nMode != 1)
        return;
    setMark(m_pAction[ePenMode], nMode == 0);
    setMark(m_pAction[eFingerTouchMode], nMode == 1);
}
