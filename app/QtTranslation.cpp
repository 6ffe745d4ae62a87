#include "app/QtTranslation.h"

#include "foundation/LanguageTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace qttranslation {

bool install(int nLanguageIndex)
{
    static QTranslator *s_pInstalled = nullptr;
    if (s_pInstalled != nullptr) {
        QCoreApplication::removeTranslator(s_pInstalled);
        delete s_pInstalled;
        s_pInstalled = nullptr;
    }
    if (nLanguageIndex < 0 || nLanguageIndex >= LanguageTable::kCount ||
        nLanguageIndex == LanguageTable::kEnglish)
        return false;
    const QLocale sLocale = LanguageTable::locale(nLanguageIndex);
    const QString sFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto *pTranslator = new QTranslator();
    if (!pTranslator->load(sLocale, QStringLiteral("qtbase"), QStringLiteral("_"), sFolder)) {
        qDebug() << "qttranslation::install(): none for" << sLocale.name() << "in" << sFolder;
        delete pTranslator;
        return false;
    }
    QCoreApplication::installTranslator(pTranslator);
    s_pInstalled = pTranslator;
    qDebug() << "qttranslation::install():" << pTranslator->filePath();
    return true;
}

} // namespace qttranslation
