#pragma once

#include "foundation/Edition.h"
#include "platform/Service.h"
#include "platform/input/WindowPort.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The partner annotation application's window, found by class and title.
namespace partner {

#if EDITION_CODE == EDITION_VELMORA
constexpr const char *kPartnerAppName = "Velmora-Pen";
#endif

// Two spaces and the partner application's name: the title its main window carries.
QString partnerAppTitle();

struct WindowSearchTry
{
    QByteArray sClassName;
    QByteArray sTitle; // null: any title
};

// The searches in the order they are tried; the first that finds a window wins.
QVector<WindowSearchTry> partnerWindowTries();

// Top-level windows by class and title (8-bit strings; a null title matches any).
class WindowFinder
{
public:
    virtual ~WindowFinder() = default;
    virtual platform::WindowHandle findWindow(const char *pClassName, const char *pTitle) = 0;
};

// The finder in force: none on this desktop, where no partner application runs, unless a
// test installed one (see platform/Service.h).
extern platform::Service<WindowFinder> windowFinder;

// The tries in order until one finds a window; 0 when none does.
platform::WindowHandle findPartnerWindow();

} // namespace partner
