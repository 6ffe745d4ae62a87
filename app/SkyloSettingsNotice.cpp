// Telling the user that the settings could not be saved.
#include "app/Skylo.h"

#include "app/SkyloTray.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/Edition.h"
#include "platform/shell/TrayBalloons.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

// Plain English: the language tables hold no text for this.
const char *const Skylo::kSettingsNotSavedText =
    "The settings could not be saved in %1. Changes made now last only until the program ends.";

void Skylo::setupSettingsNotice()
{
    // The store outlives the window: a save after the window is gone tells no one.
    QPointer<Skylo> pSelf(this);
    m_psDataMgr->setSaveFailureHandler([pSelf](const QString &sPath, const QString &) {
        if (!pSelf)
            return;
        if (pSelf->m_sSettingsNotSavedFolder.isEmpty())
            pSelf->m_sSettingsNotSavedFolder = QFileInfo(sPath).absolutePath();
        pSelf->showSettingsNotice();
    });
}

void Skylo::showSettingsNotice()
{
    if (m_bSettingsNoticeShown || m_sSettingsNotSavedFolder.isEmpty() || m_psTray == nullptr)
        return;
    m_bSettingsNoticeShown = true;
    const QString sText = QString::fromLatin1(kSettingsNotSavedText).arg(m_sSettingsNotSavedFolder);
    qDebug() << "Skylo::showSettingsNotice():" << sText;
    platform::showTrayBalloon(m_psTray, QString::fromUtf8(edition::kProductTitle), sText,
                              QSystemTrayIcon::Warning, SkyloTray::kBalloonMsecs);
}
