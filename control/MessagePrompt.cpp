#include "control/MessagePrompt.h"

#include <QMessageBox>

namespace {

class ModalMessagePrompt : public MessagePrompt
{
public:
    int exec(QMessageBox *box) override { return box->exec(); }
};

MessagePrompt *g_pPrompt = nullptr;

} // namespace

MessagePrompt &messagePrompt()
{
    static ModalMessagePrompt modal;
    return g_pPrompt ? *g_pPrompt : modal;
}

void setMessagePrompt(MessagePrompt *prompt)
{
    g_pPrompt = prompt;
}
