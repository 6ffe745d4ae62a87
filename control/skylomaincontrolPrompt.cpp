// The wait overlay and the controller's message boxes.
#include "control/skylomaincontrol.h"

#include "control/MessagePrompt.h"
#include "control/WaitDlg.h"
#include "foundation/LanguageData.h"

#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <QTime>
#include <QWidget>

void skylomaincontrol::NotifyWait(bool show)
{
    qDebug().noquote() << QTime::currentTime().toString("HH:mm:ss.zzz")
                       << (show ? "NotifyWait: true" : "NotifyWait: false");
    if (!m_psWaitDlg)
        return;
    if (!show) {
        m_psWaitDlg->hide();
        return;
    }
    QPointer<skylomaincontrol> self(this);
    enterModal();
    m_psWaitDlg->showWait();
    if (self)
        leaveModal();
}

int skylomaincontrol::showMessageBox(QString text)
{
    NotifyWait(false);
    closeMessageBox();
    QWidget *mainWindow = qobject_cast<QWidget *>(parent());
    QPointer<QMessageBox> box = new QMessageBox();
    m_psMessageBox = box;
    box->setWindowTitle(mainWindow ? mainWindow->windowTitle() : QString());
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setButtonText(QMessageBox::Ok, m_psLangData ? m_psLangData->getConfigText(13) : QString());

    QPointer<skylomaincontrol> self(this);
    enterModal();
    const int result = messagePrompt().exec(box);
    if (!self) {
        delete box;
        return result;
    }
    if (box && m_psMessageBox == box) {
        if (mainWindow) {
            mainWindow->showMinimized();
            mainWindow->hide();
        }
        m_psMessageBox = nullptr;
    }
    delete box; // closed meanwhile: only now, once its event loop has returned
    leaveModal();
    return result;
}

void skylomaincontrol::closeMessageBox()
{
    if (!m_psMessageBox)
        return;
    // A pending box is always one whose event loop is still on the stack: end that loop;
    // showMessageBox deletes the box once exec has returned.
    QMessageBox *box = m_psMessageBox;
    m_psMessageBox = nullptr;
    box->done(QMessageBox::Cancel);
}
