/*
 * Checks the loading of the keyboard hook library and the calls into it. The folders come from the
 * build and hold a library with or without the entry points; load() reports whether the library is
 * there, while runHook() and killHook() report whether they could be called.
 */
#include "platform/shell/KeyboardHookLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

using namespace platform;

namespace {

struct LoadCase
{
    const char *sName;
    QString sFolder;
    bool bLoaded;
    bool bRunHook;
    bool bKillHook;
};

TEST(KeyboardHookLibrary, LoadsOnlyFromAnAbsoluteFolderAndToleratesWhatIsMissing)
{
    QTemporaryDir sEmpty;
    ASSERT_TRUE(sEmpty.isValid());
    // The folder of the first case written as a relative path: the library is there, so a refusal
    // is due to the form of the path alone.
    const QString sRelativeFull = QDir::current().relativeFilePath(QStringLiteral(SHELL_HOOK_FULL_DIR));
    ASSERT_FALSE(QDir::isAbsolutePath(sRelativeFull));
    const LoadCase sCases[] = {
        {"entry points", QStringLiteral(SHELL_HOOK_FULL_DIR), true, true, true},
        {"no entry points", QStringLiteral(SHELL_HOOK_BARE_DIR), true, false, false},
        {"no library", sEmpty.path(), false, false, false},
        {"relative folder", sRelativeFull, false, false, false},
        {"program folder (has none)", QString(), false, false, false},
    };
    // The hook calls are made even after a failed load, where they must return false.
    for (const LoadCase &sCase : sCases) {
        KeyboardHookLibrary sHook(sCase.sFolder);
        EXPECT_EQ(sHook.load(), sCase.bLoaded) << sCase.sName;
        EXPECT_EQ(sHook.isLoaded(), sCase.bLoaded) << sCase.sName;
        EXPECT_EQ(sHook.runHook(0x1234), sCase.bRunHook) << sCase.sName;
        EXPECT_EQ(sHook.killHook(), sCase.bKillHook) << sCase.sName;
    }
}

TEST(KeyboardHookLibrary, ProgramFolderIsTheDefault)
{
    EXPECT_EQ(KeyboardHookLibrary().filePath(), QCoreApplication::applicationDirPath() + "/libkeybd.so");
}

TEST(KeyboardHookLibrary, HookIsStartedWithTheWindowAndStopped)
{
    KeyboardHookLibrary sHook(QStringLiteral(SHELL_HOOK_FULL_DIR));
    ASSERT_TRUE(sHook.load());
    // The same library, to read what it was given.
    QLibrary sSame(sHook.filePath());
    // Loading a file twice in one process gives the same image, so these functions read the
    // counters that sHook changes.
    ASSERT_TRUE(sSame.load());
    auto pfnRuns = reinterpret_cast<int (*)()>(sSame.resolve("keybdTestRuns"));
    auto pfnKills = reinterpret_cast<int (*)()>(sSame.resolve("keybdTestKills"));
    auto pfnWindow = reinterpret_cast<uintptr_t (*)()>(sSame.resolve("keybdTestRunWindow"));
    // resolve() gives null for a missing symbol, so this has to be checked before the first call.
    ASSERT_TRUE(pfnRuns && pfnKills && pfnWindow);
    // Earlier calls in this process may have counted already, so only the difference is compared.
    const int nRuns = pfnRuns();
    const int nKills = pfnKills();

    // Wider than 32 bits, to show that the window value is not cut on its way.
    const quintptr nWindow = quintptr(0x7fff12345678ull);
    EXPECT_TRUE(sHook.runHook(nWindow));
    EXPECT_EQ(pfnRuns(), nRuns + 1);
    EXPECT_EQ(pfnWindow(), uintptr_t(nWindow));
    EXPECT_TRUE(sHook.killHook());
    EXPECT_EQ(pfnKills(), nKills + 1);
    EXPECT_TRUE(sHook.load()); // once loaded it stays
}

} // namespace
