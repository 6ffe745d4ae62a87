#pragma once

#include "platform/Service.h"

class QMessageBox;

// Runs the controller's modal message boxes. The default shows the box; tests install one
// that answers at once, so nothing blocks.
class MessagePrompt
{
public:
    virtual ~MessagePrompt() = default;
    // Runs the box modally and returns its exec result.
    virtual int exec(QMessageBox *box) = 0;
};

// The prompt in force: the one that shows the box unless a test installed another (see
// platform/Service.h).
extern platform::Service<MessagePrompt> messagePrompt;
