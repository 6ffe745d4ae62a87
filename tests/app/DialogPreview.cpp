// Shows one dialog on the display for a screenshot, as the program would show it:
//   dialog_preview about <language id> <firmware text>
//   dialog_preview engineer <module number>
//   dialog_preview wizard <language id>   (the settings page; settings from PLENVAR_DATA_DIR)
// Prints "shown" once the dialog is up; ends when the dialog is closed or on "quit" on stdin.
#include "app/AboutDlg.h"
#include "app/EngineerMode.h"
#include "app/WizardDlg.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("2.0.0.7"));
    const QStringList sArgs = QApplication::arguments();
    if (sArgs.size() < 3)
        return 2;
    QSocketNotifier sInput(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&sInput, &QSocketNotifier::activated, &app, [] { QApplication::exit(0); });
    // "shown x y width height" of the dialog on the screen.
    auto announce = [] {
        const QWidget *pDialog = QApplication::topLevelWidgets().value(0);
        for (QWidget *pWidget : QApplication::topLevelWidgets())
            if (pWidget->isVisible())
                pDialog = pWidget;
        const QRect sRect = pDialog ? pDialog->frameGeometry() : QRect();
        std::printf("shown %d %d %d %d\n", sRect.x(), sRect.y(), sRect.width(), sRect.height());
        std::fflush(stdout);
    };
    if (sArgs[1] == QLatin1String("about")) {
        LanguageData sLang;
        sLang.loadLanguageData(sArgs[2].toInt());
        AboutDlg sAbout;
        sAbout.setInfo(sLang.getTrayText(8), sArgs.value(3), sLang.getLanguageIndex());
        QTimer::singleShot(300, announce);
        sAbout.exec();
        return 0;
    }
    // OK, Cancel or Escape only hide these; the preview ends with them.
    QTimer sHidden;
    auto runUntilHidden = [&](QWidget &sDlg) {
        sDlg.show();
        QObject::connect(&sHidden, &QTimer::timeout, &app, [&sDlg] {
            if (sDlg.isHidden())
                QApplication::exit(0);
        });
        sHidden.start(50);
        QTimer::singleShot(300, announce);
        return app.exec();
    };
    if (sArgs[1] == QLatin1String("engineer")) {
        EngineerMode sDlg(nullptr, {nullptr, sArgs[2].toInt()});
        sDlg.resetDisplayMode();
        return runUntilHidden(sDlg);
    }
    if (sArgs[1] == QLatin1String("wizard")) {
        LanguageData sLang;
        sLang.loadLanguageData(sArgs[2].toInt());
        ConfigFileRW sStore;
        WizardDlg sWizard(nullptr, WizardDlg::Record{&sStore, &sLang});
        sWizard.initialize(false, QStringLiteral("51.14"));
        return runUntilHidden(sWizard);
    }
    return 2;
}
