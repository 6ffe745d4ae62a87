#pragma once

#include "control/MessagePrompt.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Answers every message box at once and remembers what it showed. Installs itself while it
// lives. whileOpen runs once, as if something happened while the next box was up; eachBox
// is handed every box before it is answered.
class ScriptedMessagePrompt : public MessagePrompt
{
public:
    struct Shown
    {
        QString title;
        QString text;
        QString button;
        QStringList buttons;   // every button's text, in the box's order
        QString defaultButton; // empty when the box has none
    };

    ScriptedMessagePrompt() : m_sInstall(messagePrompt.install(this)) {}

    int exec(QMessageBox *box) override
    {
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        QStringList buttons;
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        m_shown.append({box->windowTitle(), box->text(), ok ? ok->text() : QString(), buttons,
                        box->defaultButton() ? box->defaultButton()->text() : QString()});
        if (m_eachBox)
            m_eachBox(box);
        if (m_whileOpen) {
            const std::function<void()> f = m_whileOpen;
            m_whileOpen = nullptr;
            f();
        }
        return m_nAnswer;
    }

    QVector<Shown> m_shown;
    std::function<void()> m_whileOpen;
    std::function<void(QMessageBox *)> m_eachBox;
    int m_nAnswer = QMessageBox::Ok;

private:
    platform::ServiceInstall<MessagePrompt> m_sInstall;
};
