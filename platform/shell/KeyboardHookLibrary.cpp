/*
 * Loads the hook library from one absolute path at most once, then looks up its entry points by
 * name at each call. load() has to succeed before runHook() or killHook() does anything; until
 * then both return false.
 */
#include "platform/shell/KeyboardHookLibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cstdint>

namespace platform {

namespace {
using RunHookFn = void (*)(uintptr_t);
using KillHookFn = void (*)();
} // namespace

KeyboardHookLibrary::KeyboardHookLibrary(const QString &sFolder) : m_sFolder(sFolder)
{
}

QString KeyboardHookLibrary::filePath() const
{
    const QString sFolder = m_sFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_sFolder;
    // A relative folder would depend on the current directory, so it yields an empty path, which
    // load() treats as no library.
    if (sFolder.isEmpty() || !QDir::isAbsolutePath(sFolder))
        return QString();
    return QDir(sFolder).absoluteFilePath(QLatin1String(kFileName));
}

bool KeyboardHookLibrary::load()
{
    if (m_bTried)
        return m_sLibrary.isLoaded();
    // Set before the attempt, so a failure is final too: a file that appears later is not picked
    // up by this object.
    m_bTried = true;
    const QString sPath = filePath();
    // QLibrary would try other names and the search path for a file that is missing.
    if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) {
        qDebug() << "KeyboardHookLibrary::load(): no hook library" << sPath;
        return false;
    }
    m_sLibrary.setFileName(sPath);
    if (!m_sLibrary.load()) {
        qDebug() << "KeyboardHookLibrary::load():" << m_sLibrary.errorString();
        return false;
    }
    return true;
}

bool KeyboardHookLibrary::isLoaded() const
{
    return m_sLibrary.isLoaded();
}

bool KeyboardHookLibrary::runHook(quintptr nWindow)
{
    if (!m_sLibrary.isLoaded())
        return false;
    // True from here on means only that the entry point was found and called; it returns nothing
    // that could report a failure.
    auto pfnRunHook = reinterpret_cast<RunHookFn>(m_sLibrary.resolve("RunHook"));
    if (pfnRunHook == nullptr)
        return false;
    pfnRunHook(uintptr_t(nWindow));
    return true;
}

bool KeyboardHookLibrary::killHook()
{
    if (!m_sLibrary.isLoaded())
        return false;
    auto pfnKillHook = reinterpret_cast<KillHookFn>(m_sLibrary.resolve("KillHook"));
    if (pfnKillHook == nullptr)
        return false;
    pfnKillHook();
    return true;
}

} // namespace platform
