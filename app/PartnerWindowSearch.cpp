/*
 * Runs a fixed list of class and title pairs through the finder in force and returns the first
 * handle that is not 0.
 */
#include "app/PartnerWindowSearch.h"

namespace partner {

namespace {

class NoWindowFinder : public WindowFinder
{
public:
    platform::WindowHandle findWindow(const char *, const char *) override { return 0; }
};

WindowFinder *noWindowFinder()
{
    static NoWindowFinder sNone;
    return &sNone;
}

} // namespace

QString partnerAppTitle()
{
    return QStringLiteral("  ") + QLatin1String(kPartnerAppName);
}

QVector<WindowSearchTry> partnerWindowTries()
{
    // Qt 5 gives this class name to ordinary windows of many programs, so those two tries need a
    // title as well.
    return {
        {QByteArrayLiteral("TfrmCanvas"), QByteArray()},
        {QByteArrayLiteral("Qt5QWindowIcon"), QByteArrayLiteral("Dialog6601")},
        {QByteArrayLiteral("Qt5QWindowIcon"), partnerAppTitle().toLatin1()},
    };
}

platform::Service<WindowFinder> windowFinder{&noWindowFinder};

platform::WindowHandle findPartnerWindow()
{
    for (const WindowSearchTry &sTry : partnerWindowTries()) {
        // A null title must be passed as a null pointer to match any; constData of a null
        // QByteArray would give an empty string instead.
        const platform::WindowHandle hWnd = windowFinder().findWindow(
            sTry.sClassName.constData(), sTry.sTitle.isNull() ? nullptr : sTry.sTitle.constData());
        if (hWnd != 0)
            return hWnd;
    }
    return 0;
}

} // namespace partner
