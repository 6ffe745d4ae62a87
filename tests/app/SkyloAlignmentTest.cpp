// The alignment view in the running main window against the simulated camera modules:
// opened from the tray, live frames, gain, the close with module exchange and mask upload.
#include "EventLoopWait.h"
#include "SkyloFixture.h"
#include "app/AlignmentDlg.h"
#include "app/SkyloTray.h"
#include "app/maskDlg.h"
#include "control/WaitDlg.h"
#include "control/skylomaincontrol.h"
#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <cstring>

namespace {

// Each test adds simulated modules, starts the window and opens the view through the tray entry.
// It then works the widgets by object name and compares what the view holds with what the module
// received. Tests that count packets call clearReceived() just before the step under test, so that
// traffic from the connection does not enter the count.
class SkyloAlignmentTest : public SkyloFixture
{
protected:
    // Needs a window that start() has already brought up. The state is checked right after the
    // trigger with no wait, so the switch to etaDISPLAY has to happen inside the tray action
    // itself.
    AlignmentDlg &openView(Skylo &sWindow)
    {
        sWindow.tray()->getAction(SkyloTray::eAlignment)->trigger();
        AlignmentDlg *pDlg = sWindow.alignmentDlg();
        EXPECT_TRUE(pDlg->isVisible());
        EXPECT_EQ(sWindow.mainControl()->getThreadState(), etaDISPLAY);
        return *pDlg;
    }
    // Both the object name and the type must match the widget. A lookup that finds nothing reports
    // the name, because callers use the pointer at once.
    template <class T> static T *w(AlignmentDlg &sDlg, const char *name)
    {
        T *p = sDlg.findChild<T *>(QLatin1String(name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    // A label without a pixmap gives a null image, which is how the tests tell that no frame has
    // arrived yet.
    static QImage shown(AlignmentDlg &sDlg, const char *label)
    {
        return w<QLabel>(sDlg, label)->pixmap(Qt::ReturnByValue).toImage();
    }
    // The events go through sendEvent(), which delivers them synchronously, so the whole stroke
    // has been handled when this returns.
    static void drag(QWidget *pWidget, QPoint from, QPoint to)
    {
        auto send = [pWidget](QEvent::Type eType, QPoint pt) {
            // Qt's convention for mouse events: a move names no button as its cause but lists the
            // left one as held, while a release names the left one and lists none as held.
            QMouseEvent sEvent(eType, pt, pWidget->mapToGlobal(pt),
                               eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                               eType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                               Qt::NoModifier);
            QApplication::sendEvent(pWidget, &sEvent);
        };
        send(QEvent::MouseButtonPress, from);
        // Twenty even steps that end exactly on the target. From (100,100) to (500,300) each step
        // adds (20,10), so the first move is at (120,110) and the last at (500,300).
        for (int i = 1; i <= 20; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / 20);
        send(QEvent::MouseButtonRelease, to);
    }
    // Makes a deep copy, so a record taken here keeps its bytes when the view's buffer is cleared
    // or refilled later.
    static QByteArray record(const AlignmentDlg &sDlg)
    {
        return QByteArray(reinterpret_cast<const char *>(sDlg.m_pMaskBufBit), cameramask::kRecordSize);
    }
};

} // namespace

TEST_F(SkyloAlignmentTest, OpensFromTheTrayShowsLiveFramesAndResumesTracking)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    sModule.setVersion(51, 14); // the mask is read at the connection from this version on
    Skylo &sWindow = start();
    ASSERT_EQ(sWindow.mainControl()->getThreadState(), etaTRACKING);
    AlignmentDlg &sDlg = openView(sWindow);
    EXPECT_EQ(sDlg.geometry(), QRect(0, 0, 1920, 1080));
    // The mask read at the connection is in the view.
    EXPECT_TRUE(sDlg.isMaskReceived());

    ASSERT_TRUE(testsupport::waitFor([&] { return !shown(sDlg, "label1").isNull(); }));
    const QImage image = shown(sDlg, "label1");
    const QByteArray grey = sModule.liveFrame();
    // The grey frame has one byte per pixel and 640 per row: (17,200) is byte 128017 and (639,359)
    // is byte 230399. Points at both ends of a row would show a wrong stride or a shifted image.
    for (const QPoint p : {QPoint(0, 0), QPoint(639, 0), QPoint(17, 200), QPoint(639, 359)}) {
        // Without the unsigned cast, a grey value above 127 could turn negative where char is
        // signed.
        const int g = static_cast<unsigned char>(grey[p.y() * 640 + p.x()]);
        EXPECT_EQ(image.pixel(p), qRgb(g, g, g)) << p.x() << "," << p.y();
    }
    // Further frames keep coming while the view is open.
    const int nRequests = sModule.count(CMD_SENDFRM_MONO);
    // Asks for at least three more requests: from a count of 5 it waits for 8. A single request
    // already under way when the count was taken would not be enough.
    ASSERT_TRUE(testsupport::waitFor([&] { return sModule.count(CMD_SENDFRM_MONO) > nRequests + 2; }));

    sModule.clearReceived();
    // Closing, uploading the mask and returning to tracking all happen within this click, which is
    // why the checks below do not wait.
    w<QPushButton>(sDlg, "pushButton1")->click();
    EXPECT_FALSE(sDlg.isVisible());
    EXPECT_EQ(sWindow.mainControl()->getThreadState(), etaTRACKING);
    EXPECT_TRUE(sModule.tracking());
    EXPECT_FALSE(sWindow.mainControl()->waitDlg()->isVisible());
    // Editing was off: the module's own mask goes back, not in force.
    EXPECT_EQ(sModule.receivedMaskChunks(), 58);
    QByteArray expected = sModule.mask();
    // Only the mask bytes are compared, since the flag byte may differ between the module's record
    // and the one sent back.
    EXPECT_EQ(sModule.receivedMask().left(cameramask::kMaskBytes), expected.left(cameramask::kMaskBytes));
    EXPECT_EQ(sModule.receivedMask().at(cameramask::kFlagOffset), 0);
}

TEST_F(SkyloAlignmentTest, GainSliderReachesTheModule)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    Skylo &sWindow = start();
    AlignmentDlg &sDlg = openView(sWindow);
    sModule.clearReceived();
    auto *pSlider = w<QSlider>(sDlg, "hSlideAlignmentViewGain1");
    // The value changes between press and release, as when a user drags the handle.
    pSlider->setSliderDown(true);
    pSlider->setValue(8);
    pSlider->setSliderDown(false);
    // The queued gain goes out with the live frames' traffic.
    ASSERT_TRUE(testsupport::waitFor([&] { return sModule.count(CMD_IIC_WR) > 0; }));
    w<QPushButton>(sDlg, "pushButton1")->click();
    EXPECT_EQ(sDlg.gainIndex(), 8);
}

TEST_F(SkyloAlignmentTest, PaintedMaskReachesModuleZeroAndReadsBackEqual)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    sModule.setVersion(51, 14);
    Skylo &sWindow = start();
    AlignmentDlg &sDlg = openView(sWindow);
    w<QPushButton>(sDlg, "pushB")->click();
    // Painting needs edit mode, so this is asserted before the stroke is sent.
    ASSERT_TRUE(sDlg.isMaskEdit());
    drag(sDlg.maskEditor(), QPoint(100, 100), QPoint(500, 300));
    sModule.clearReceived();
    w<QPushButton>(sDlg, "pushButton1")->click();

    // Taken after the close, so it holds the flag byte as it was sent: 1 here, against 0 when
    // editing was off.
    const QByteArray sent = record(sDlg);
    EXPECT_EQ(sent.at(cameramask::kFlagOffset), 1);
    EXPECT_EQ(sModule.count(CMD_SET_MASK), 58);
    EXPECT_EQ(sModule.receivedMaskChunks(), 58);
    EXPECT_EQ(sModule.receivedMask(), sent);
    EXPECT_EQ(sModule.mask(), sent);
    EXPECT_EQ(sWindow.mainControl()->getThreadState(), etaTRACKING);

    // Read back through the device link into the view.
    std::memset(sDlg.m_pMaskBufBit, 0, cameramask::kRecordSize);
    sWindow.mainControl()->StopDevice();
    sWindow.mainControl()->camDevCtrl()->clearMaskLen();
    sWindow.mainControl()->camDevCtrl()->request_get_mask(0);
    // The buffer was zeroed before the request, so an equal record can only have come from the
    // module. There is no wait, so the reply must be in the buffer when request_get_mask()
    // returns.
    EXPECT_EQ(record(sDlg), sent);
}

namespace {

class SkyloUnreadMaskTest : public SkyloAlignmentTest, public ::testing::WithParamInterface<bool>
{
};

} // namespace

// Skipped for an older firmware, or broken off when the module stops answering.
TEST_P(SkyloUnreadMaskTest, MaskThatWasNeverReadIsNotOverwritten)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    // With false the module keeps its default version, 51.10, which is below 51.14, so no mask is
    // read. With true the read begins but the module falls silent during it.
    if (GetParam()) {
        sModule.setVersion(51, 14);
        sModule.setMaskFault(camsim::CamSimModule::MaskFault::Silent, 20);
    }
    Skylo &sWindow = start();
    AlignmentDlg &sDlg = openView(sWindow);
    EXPECT_FALSE(sDlg.isMaskReceived());
    sModule.clearReceived();
    w<QPushButton>(sDlg, "pushButton1")->click();
    // The view holds no mask from the module, so sending its buffer would replace the stored one
    // with unrelated data.
    EXPECT_EQ(sModule.count(CMD_SET_MASK), 0);
    EXPECT_EQ(sWindow.mainControl()->getThreadState(), etaTRACKING);
}

INSTANTIATE_TEST_SUITE_P(BrokenRead, SkyloUnreadMaskTest, ::testing::Bool());

// After a resume the modules are opened again; a mask that cannot be read then is not
// replaced by the one read before.
TEST_F(SkyloAlignmentTest, MaskReadBeforeAResumeIsNotWrittenBackWhenItsReadFails)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    sModule.setVersion(51, 14);
    QByteArray sStored(cameramask::kRecordSize, 0);
    // A nonzero byte makes this mask distinguishable from an empty one.
    sStored[0] = static_cast<char>(0xF0);
    sStored[cameramask::kFlagOffset] = 1;
    sModule.setMask(sStored);
    Skylo &sWindow = start();
    ASSERT_TRUE(sWindow.alignmentDlg()->isMaskReceived());

    // The failing pass comes first, straight after a good read, when the view could still hold the
    // earlier mask. The second pass shows that a later good read allows the upload again.
    for (bool bReadFails : {true, false}) {
        SCOPED_TRACE(bReadFails);
        sModule.setMaskFault(
            bReadFails ? camsim::CamSimModule::MaskFault::Silent : camsim::CamSimModule::MaskFault::None, 20);
        platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMSUSPEND);
        platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMRESUMEAUTOMATIC);
        ASSERT_TRUE(sWindow.mainControl()->isConnected());
        AlignmentDlg &sDlg = openView(sWindow);
        EXPECT_EQ(sDlg.isMaskReceived(), !bReadFails);
        sModule.clearReceived();
        w<QPushButton>(sDlg, "pushButton1")->click();
        // Read again, it goes back as it came, not in force while editing was off.
        EXPECT_EQ(sModule.count(CMD_SET_MASK), bReadFails ? 0 : 58);
        if (!bReadFails) {
            // The pass before wrote nothing, so the module still holds the record set at the
            // start.
            EXPECT_EQ(sModule.receivedMask().left(cameramask::kMaskBytes),
                      sStored.left(cameramask::kMaskBytes));
        }
    }
}

TEST_F(SkyloAlignmentTest, WindowManagerCloseResumesTracking)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    AlignmentDlg &sDlg = openView(sWindow);
    // Takes the route of a window manager's close instead of the view's own button; both must end
    // in tracking.
    sDlg.close();
    EXPECT_FALSE(sDlg.isVisible());
    EXPECT_EQ(sWindow.mainControl()->getThreadState(), etaTRACKING);
}

namespace {

class SkyloExchangeTest : public SkyloAlignmentTest, public ::testing::WithParamInterface<bool>
{
};

} // namespace

TEST_P(SkyloExchangeTest, ExchangeSwapsRecordsAndModulesAndLeavesNoOverlay)
{
    const bool bCalibrated = GetParam();
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    addModule("SIM-A", bCalibrated);
    addModule("SIM-B", bCalibrated);
    Skylo &sWindow = start();
    skylomaincontrol *pCtl = sWindow.mainControl();
    pCtl->NotifyWait(false); // the set-up wizard's part when uncalibrated
    AlignmentDlg &sDlg = openView(sWindow);
    // The view spans both displays side by side, 1920 + 1920 wide.
    EXPECT_EQ(sDlg.geometry(), QRect(0, 0, 3840, 1080));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !shown(sDlg, "label1").isNull() && !shown(sDlg, "label2").isNull(); }));

    w<QCheckBox>(sDlg, "checkChangeDevice1")->click();
    w<QPushButton>(sDlg, "pushButton2")->click();
    // The stored records and the open device links must swap together, otherwise a module would be
    // used with the other one's record.
    EXPECT_EQ(sWindow.getConfigData()->getDeviceSerial(0), "SIM-B");
    EXPECT_EQ(sWindow.getConfigData()->getDeviceSerial(1), "SIM-A");
    EXPECT_EQ(QByteArray(pCtl->camDevCtrl()->getDeviceSerial(0)), "SIM-B");
    EXPECT_EQ(QByteArray(pCtl->camDevCtrl()->getDeviceSerial(1)), "SIM-A");
    EXPECT_FALSE(pCtl->waitDlg()->isVisible());
    // Only calibrated modules return to tracking; uncalibrated ones are left with receiving
    // stopped.
    if (bCalibrated) {
        EXPECT_EQ(pCtl->getThreadState(), etaTRACKING);
    } else {
        EXPECT_TRUE(pCtl->camDevCtrl()->isRecvStopped());
    }
    // Two modules report no mask.
    EXPECT_EQ(modules[0]->count(CMD_SET_MASK), 0);
}

INSTANTIATE_TEST_SUITE_P(Calibrated, SkyloExchangeTest, ::testing::Bool());

TEST_F(SkyloAlignmentTest, RecordsStayWhenTheModulesAreNotExchanged)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    openView(sWindow);
    // An exchange asked for with one module: the controller has nothing to exchange.
    sWindow.StopAlignmentDisplay(1, false);
    // Swapping the records alone would move this module's entry away from index 0, where the
    // module still is.
    EXPECT_EQ(sWindow.getConfigData()->getDeviceSerial(0), "SIM-0001");
    EXPECT_EQ(sWindow.getConfigData()->getDeviceVersion(0), "51.10");
    EXPECT_EQ(sWindow.mainControl()->getThreadState(), etaTRACKING);
    EXPECT_FALSE(sWindow.alignmentDlg()->isVisible());
}

TEST_F(SkyloAlignmentTest, ViewIsDeletedWithTheMainWindow)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<AlignmentDlg> pDlg = sWindow.alignmentDlg();
    QPointer<maskDlg> pEditor = pDlg->maskEditor();
    openView(sWindow);
    // Called while the view is open. Both pointers are checked with no event loop turn in between,
    // so the deletion has to be immediate, not deferred.
    sWindow.setupAlignmentDlg(false);
    EXPECT_TRUE(pDlg.isNull());
    EXPECT_TRUE(pEditor.isNull());
    EXPECT_EQ(sWindow.alignmentDlg(), nullptr);
    sWindow.StartAlignmentDisplay(); // nothing to open
    // Frames and masks handed over once the view is gone must be ignored.
    sWindow.updateAlignImage(QImage(), 0);
    sWindow.slotReceiveMask(QByteArray(10, 0));
}
