/*
 * Counts the calls to its two hook functions, keeps the last window passed in, and hands these
 * values out through C-linkage getters that a test can look up by name.
 */
#include <cstdint>

// A stand-in hook library that only remembers how it was called.
namespace {
uintptr_t g_nRunWindow = 0;
int g_nRuns = 0;
int g_nKills = 0;
} // namespace

extern "C" {
#ifdef KEYBD_WITH_ENTRY_POINTS
// Without KEYBD_WITH_ENTRY_POINTS the library still has its getters but lacks both hook functions,
// so looking those up fails.
__attribute__((visibility("default"))) void RunHook(uintptr_t nWindow)
{
    g_nRunWindow = nWindow;
    ++g_nRuns;
}
__attribute__((visibility("default"))) void KillHook()
{
    ++g_nKills;
}
#endif
__attribute__((visibility("default"))) uintptr_t keybdTestRunWindow()
{
    return g_nRunWindow;
}
__attribute__((visibility("default"))) int keybdTestRuns()
{
    return g_nRuns;
}
__attribute__((visibility("default"))) int keybdTestKills()
{
    return g_nKills;
}
}
