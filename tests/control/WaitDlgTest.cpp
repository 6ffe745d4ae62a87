#include "control/WaitDlg.h"
#include "FakeDisplaySource.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::FakeDisplaySource;

TEST(WaitDlg, CoversAllDisplaysPaintsOnceAndSwallowsKeys)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(1920, 0, 1920, 1080), QRect(0, 0, 1920, 1080)});
    WaitDlg dlg;
    EXPECT_EQ(dlg.objectName(), "WaitDlg");
    dlg.showWait();
    EXPECT_EQ(dlg.geometry(), QRect(0, 0, 3840, 1080));
    EXPECT_EQ(dlg.windowFlags() & 0x41803, Qt::WindowFlags(0x41803));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isPaintPending());
    EXPECT_FALSE(dlg.isBusy());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());

    dlg.hide();
    dlg.showWait(); // shown again with the flags applied again
    EXPECT_TRUE(dlg.isVisible());
}

// An overlay whose paints never arrive (display switched off).
class UnpaintedWaitDlg : public WaitDlg
{
protected:
    void paintEvent(QPaintEvent *) override { ++m_nPaints; }

public:
    int m_nPaints = 0;
};

TEST(WaitDlg, ReturnsWithinTheBoundWithoutAPaint)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 800, 600)});
    UnpaintedWaitDlg dlg;
    dlg.showWait();
    EXPECT_TRUE(dlg.isPaintPending());
    EXPECT_FALSE(dlg.isBusy());
    dlg.showWait(); // first waits for the pending paint, again bounded
    EXPECT_TRUE(dlg.isPaintPending());
}

TEST(WaitDlg, NestedShowNeitherSpendsItsBoundNorClearsTheOuterBusyFlag)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 800, 600)});
    UnpaintedWaitDlg dlg;
    bool nestedRan = false, nestedWaited = false, busyAfterNested = false, otherEventRan = false;
    // Runs inside the outer call's wait, like a queued slot that shows the overlay again.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { otherEventRan = true; });
        dlg.showWait();
        nestedRan = true;
        nestedWaited = otherEventRan; // a waiting call would have dispatched it
        busyAfterNested = dlg.isBusy();
    });
    dlg.showWait();
    ASSERT_TRUE(nestedRan);
    EXPECT_FALSE(nestedWaited);
    EXPECT_TRUE(busyAfterNested);
    EXPECT_FALSE(dlg.isBusy());
}

TEST(WaitDlg, DeletedDuringItsWaitReturnsSafely)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 800, 600)});
    auto *dlg = new UnpaintedWaitDlg;
    QTimer::singleShot(0, [dlg] { delete dlg; });
    dlg->showWait(); // must not touch the deleted object
    SUCCEED();
}
