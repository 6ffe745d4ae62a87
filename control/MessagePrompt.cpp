/*
 * Supplies messagePrompt with its default, a function-local static built on first use that runs
 * the box's own exec().
 */
#include "control/MessagePrompt.h"

#include <QMessageBox>

namespace {

class ModalMessagePrompt : public MessagePrompt
{
public:
    int exec(QMessageBox *box) override { return box->exec(); }
};

MessagePrompt *modalPrompt()
{
    static ModalMessagePrompt modal;
    return &modal;
}

} // namespace

platform::Service<MessagePrompt> messagePrompt{&modalPrompt};
