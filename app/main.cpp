#include "foundation/ConfigFileRW.h"
#include "foundation/Edition.h"
#include "foundation/LanguageData.h"

#include <QApplication>
#include <QDebug>

// The application shell (tray icon, main window, controller) is not in place yet: the
// program loads its settings and texts and ends.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion("2.0.0.7");
    ConfigFileRW settings;
    LanguageData language;
    language.loadLanguageData(settings.getLanguageID());
    qDebug() << "main()" << edition::kProductTitle << "language" << language.getLanguageIndex();
    return 0;
}
