/*
 * Builds the engineer dialog against a fake display list and checks its form, its position, what
 * it emits and what closing does to it. The fixture owns the fake displays and two lists of
 * recorded emissions. A test first sets the displays if it needs others than the default, then
 * builds the dialog, then calls record() to have both signals copied into the lists. It drives the
 * form by clicking child widgets found by object name, and compares the lists with the emissions
 * expected so far, in order.
 */
#include "app/EngineerMode.h"
#include "FakeDisplaySource.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

struct Update
{
    // The number the dialog was built with, the second value of its constructor's brace pair; a
    // dialog built with {nullptr, 1} has to report 1 here.
    int nDevNum;
    ALIGNMENT_VIEW_MODE eMode;
    // Tells the two sources apart: false comes from a click on Reset, true from
    // resetDisplayMode().
    bool bModeChange;
    bool operator==(const Update &o) const
    {
        return std::tie(nDevNum, eMode, bModeChange) == std::tie(o.nDevNum, o.eMode, o.bModeChange);
    }
};
struct Param
{
    int nDevNum;
    // Address and value stay text, so a test can tell whether the dialog passes on what was typed
    // without parsing it.
    QString sAddr;
    QString sValue;
    bool operator==(const Param &o) const
    {
        return std::tie(nDevNum, sAddr, sValue) == std::tie(o.nDevNum, o.sAddr, o.sValue);
    }
};
// GoogleTest finds this operator through the argument's namespace and uses it to print the fields
// when a comparison of two lists fails; without it the message would show raw bytes.
std::ostream &operator<<(std::ostream &os, const Update &u)
{
    return os << "{" << u.nDevNum << "," << u.eMode << "," << u.bModeChange << "}";
}
std::ostream &operator<<(std::ostream &os, const Param &p)
{
    return os << "{" << p.nDevNum << "," << p.sAddr.toStdString() << "," << p.sValue.toStdString() << "}";
}

class EngineerModeTest : public ::testing::Test
{
protected:
    // A display has to be listed before a test builds its dialog, because the dialog takes its
    // position from the list during construction.
    EngineerModeTest() { displays.setDisplays({QRect(0, 0, 1920, 1080)}); }

    // Appends each emission to the fixture's lists. The lambdas hold the fixture's pointer and
    // stay connected as long as the dialog lives; that works because the dialogs are locals of the
    // test body and are destroyed before the fixture. Emissions before this call are not recorded.
    void record(EngineerMode &sDlg)
    {
        QObject::connect(&sDlg, &EngineerMode::engModeCamUpDate,
                         [this](int n, ALIGNMENT_VIEW_MODE e, bool b) {
                             updates.push_back({n, e, b});
                         });
        QObject::connect(&sDlg, &EngineerMode::engModeCamParamSend, [this](int n, QString a, QString v) {
            params.push_back({n, a, v});
        });
    }
    // Searches the whole tree below the dialog, so the radio buttons inside the group box are
    // found too. A missing name or a wrong type fails the test but does not end it: the null
    // pointer is still returned, and a caller that goes on to use it needs its own ASSERT.
    template <typename T> static T *child(const EngineerMode &sDlg, const char *pName)
    {
        T *pChild = sDlg.findChild<T *>(QLatin1String(pName));
        EXPECT_NE(pChild, nullptr) << pName;
        return pChild;
    }

    testsupport::FakeDisplaySource displays;
    std::vector<Update> updates;
    std::vector<Param> params;
};

TEST_F(EngineerModeTest, FormHoldsItsWidgetsWhereTheyBelong)
{
    EngineerMode sDlg(nullptr, {nullptr, 0});
    EXPECT_EQ(sDlg.objectName(), "EngineerMode");
    EXPECT_EQ(sDlg.windowTitle(), "Engineer Mode");
    EXPECT_EQ(sDlg.size(), QSize(338, 414));
    EXPECT_TRUE(sDlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(sDlg.parent(), nullptr);

    const struct
    {
        const char *pName;
        QRect sGeometry;
        const char *pText; // nullptr: no text to check
    } sWidgets[] = {
        {"pushButton", {240, 370, 80, 30}, "OK"},
        {"pushButtonSend", {160, 339, 50, 61}, "Send"},
        {"pushButtonReset", {240, 330, 80, 30}, "Reset"},
        {"lineEditAddr", {100, 350, 51, 20}, nullptr},
        {"lineEditValue", {100, 380, 51, 20}, nullptr},
        {"groupBox_2", {10, 269, 201, 51}, nullptr},
        {"radioDisp_AV", {10, 10, 51, 16}, "AV"},
        {"radioDisp_ACal", {10, 30, 51, 16}, "ACal"},
        {"radioDisp_PT", {70, 10, 71, 16}, "PT_MCal"},
        {"radioDisp_FT", {70, 30, 71, 16}, "FT"},
        {"radioDisp_PTBin", {140, 10, 61, 16}, "PT_Bin"},
        {"radioDisp_FTBin", {140, 30, 61, 16}, "FT_Bin"},
        {"label_3", {10, 330, 91, 16}, "CMOS Reg Set"},
        {"label_4", {10, 350, 91, 16}, "Address (HEX)"},
        {"label_8", {10, 380, 91, 16}, "Value (HEX)"},
        {"label_6", {10, 70, 311, 20}, "[ Finger Mode ] - GAIN"},
        {"label_7", {10, 20, 311, 16}, "[ Alignment View ] - GAIN"},
        {"label_9", {10, 120, 311, 16}, "[ Auto Calibration ] - GAIN"},
        {"label_10", {10, 170, 311, 20}, "[ Finger Mode Th = A * Image + B  ] : A [Image %]"},
        {"label_11", {10, 220, 311, 16}, "[ Finger Mode Th = A * Image + B  ] : B [0-255] 254 Clip"},
        {"chkTrackingSave", {220, 280, 101, 20}, "Save Tracking"},
        {"hSlideAlignmentViewGain", {9, 40, 231, 25}, nullptr},
        {"hSlideFingerModeGain", {9, 90, 231, 25}, nullptr},
        {"hSlideAutoCalibrationGain", {9, 140, 231, 25}, nullptr},
        {"hSlideFingerThA", {9, 190, 231, 25}, nullptr},
        {"hSlideFingerThB", {9, 240, 231, 25}, nullptr},
        {"numObjAlignmentViewGain", {260, 40, 65, 25}, nullptr},
        {"numObjFingerModeGain", {260, 90, 65, 25}, nullptr},
        {"numObjAutoCalGain", {260, 140, 65, 25}, nullptr},
        {"numObjFingerThA", {260, 190, 65, 25}, nullptr},
        {"numObjFingerThB", {260, 240, 65, 25}, nullptr},
    };
    // The search is recursive and counts the radio buttons in the group box as well, so the table
    // must list each widget of the form. One added to the form without a row here fails at this
    // line.
    EXPECT_EQ(sDlg.findChildren<QWidget *>().size(), int(std::size(sWidgets)));
    for (const auto &w : sWidgets) {
        SCOPED_TRACE(w.pName);
        QWidget *pWidget = child<QWidget>(sDlg, w.pName);
        ASSERT_NE(pWidget, nullptr);
        // Geometry is relative to the parent widget: the radio buttons' rectangles count from the
        // corner of groupBox_2, the others from the dialog's.
        EXPECT_EQ(pWidget->geometry(), w.sGeometry);
        if (w.pText == nullptr)
            continue;
        // Push buttons, radio buttons and the check box share QAbstractButton, so one cast reads
        // the text of all three kinds. Labels need their own cast, and the group box has a title
        // instead, checked after the loop.
        if (auto *pButton = qobject_cast<QAbstractButton *>(pWidget)) {
            EXPECT_EQ(pButton->text(), w.pText);
        } else if (auto *pLabel = qobject_cast<QLabel *>(pWidget)) {
            EXPECT_EQ(pLabel->text(), w.pText);
        }
    }
    EXPECT_EQ(child<QGroupBox>(sDlg, "groupBox_2")->title(), "Display");
    for (const char *pRadio : {"radioDisp_AV", "radioDisp_FTBin"})
        EXPECT_EQ(child<QWidget>(sDlg, pRadio)->parent(), child<QGroupBox>(sDlg, "groupBox_2"));
    EXPECT_TRUE(child<QCheckBox>(sDlg, "chkTrackingSave")->isEnabled());

    const struct
    {
        const char *pName;
        int nMax;
        int nValue;
    } sSliders[] = {{"hSlideAlignmentViewGain", 255, 40},
                    {"hSlideAutoCalibrationGain", 255, 31},
                    {"hSlideFingerThA", 100, 40},
                    {"hSlideFingerThB", 255, 40},
                    {"hSlideFingerModeGain", 255, 40}};
    for (const auto &s : sSliders) {
        QSlider *pSlider = child<QSlider>(sDlg, s.pName);
        EXPECT_EQ(pSlider->orientation(), Qt::Horizontal);
        EXPECT_EQ(pSlider->minimum(), 0);
        EXPECT_EQ(pSlider->maximum(), s.nMax);
        EXPECT_EQ(pSlider->pageStep(), 1);
        EXPECT_EQ(pSlider->value(), s.nValue) << s.pName;
    }
    // The sliders drive nothing, not even their number displays.
    child<QSlider>(sDlg, "hSlideFingerThA")->setValue(77);
    // The slider has just been moved to 77, so a connection between the two would show 77 here.
    EXPECT_EQ(child<QLCDNumber>(sDlg, "numObjFingerThA")->intValue(), 0);
    EXPECT_EQ(child<QLCDNumber>(sDlg, "numObjFingerThA")->frameShape(), QFrame::Box);
    EXPECT_EQ(child<QLCDNumber>(sDlg, "numObjFingerThA")->segmentStyle(), QLCDNumber::Filled);
}

TEST_F(EngineerModeTest, SitsAtTheBottomRightOfItsModulesDisplay)
{
    // The expected corner is the display's last column and row, less the dialog's size, less 8.
    // QRect::right() is left + width - 1, so a 1920 wide display at 0 gives 1919 - 338 - 8 = 1573,
    // and its height gives 1079 - 414 - 8 = 657. A default QRect has right and bottom at -1, which
    // is where the cases without a display get their -347 and -423.
    const struct
    {
        QVector<QRect> sDisplays; // enumeration order
        int nDevNum;
        QPoint sPos;
    } sCases[] = {
        {{QRect(0, 0, 1920, 1080)}, 0, {1919 - 338 - 8, 1079 - 414 - 8}},
        // Display 1 is the right-hand one, whatever the enumeration order.
        {{QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)}, 1, {3199 - 338 - 8, 1023 - 414 - 8}},
        {{QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)}, 0, {1919 - 338 - 8, 1079 - 414 - 8}},
        // No display for the module: above and left of the desktop's origin.
        {{QRect(0, 0, 1920, 1080)}, 1, {-1 - 338 - 8, -1 - 414 - 8}},
        {{QRect(0, 0, 1920, 1080)}, 7, {-1 - 338 - 8, -1 - 414 - 8}},
    };
    for (const auto &c : sCases) {
        SCOPED_TRACE(c.nDevNum);
        // Must come before the dialog is built; the position is read straight after construction,
        // without showing it.
        displays.setDisplays(c.sDisplays);
        EngineerMode sDlg(nullptr, {nullptr, c.nDevNum});
        EXPECT_EQ(sDlg.pos(), c.sPos);
        EXPECT_EQ(sDlg.size(), QSize(338, 414));
    }
    // Its right edge is 9 px from the display's last column.
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    EngineerMode sDlg(nullptr, {nullptr, 1});
    // The dialog's left edge is 3839 - 338 - 8 = 3493 and its last column 3493 + 337 = 3830, which
    // leaves 9. The 8 in the formula becomes 9 because right() names the last column inside the
    // dialog.
    EXPECT_EQ(3839 - sDlg.geometry().right(), 9);
}

TEST_F(EngineerModeTest, ReportsSendResetAndModeByItsSignals)
{
    EngineerMode sDlg(nullptr, {nullptr, 1});
    record(sDlg);
    // Construction checks AV and emits nothing.
    EXPECT_TRUE(child<QRadioButton>(sDlg, "radioDisp_AV")->isChecked());
    EXPECT_EQ(sDlg.displayMode(), avmALIGNMENT_VIEW);
    EXPECT_TRUE(updates.empty());

    child<QPushButton>(sDlg, "pushButtonReset")->click();
    sDlg.resetDisplayMode();
    EXPECT_EQ(updates, (std::vector<Update>{{1, avmALIGNMENT_VIEW, false}, {1, avmALIGNMENT_VIEW, true}}));

    // The radios only change their check; the mode stays and Reset sends it again.
    child<QRadioButton>(sDlg, "radioDisp_FTBin")->click();
    EXPECT_TRUE(child<QRadioButton>(sDlg, "radioDisp_FTBin")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(sDlg, "radioDisp_AV")->isChecked());
    // Still the two entries from before the radio click, so choosing a display mode sent nothing.
    EXPECT_EQ(updates.size(), 2u);
    child<QPushButton>(sDlg, "pushButtonReset")->click();
    EXPECT_EQ(updates.back(), (Update{1, avmALIGNMENT_VIEW, false}));
    sDlg.resetDisplayMode();
    // Unlike Reset, resetDisplayMode() also moves the check back to AV.
    EXPECT_TRUE(child<QRadioButton>(sDlg, "radioDisp_AV")->isChecked());

    // Send goes out as typed, empty or not hexadecimal at all.
    QPushButton *pSend = child<QPushButton>(sDlg, "pushButtonSend");
    pSend->click();
    child<QLineEdit>(sDlg, "lineEditAddr")->setText("3012");
    child<QLineEdit>(sDlg, "lineEditValue")->setText("zz");
    pSend->click();
    // The first pair comes from the click with both fields still empty, the second shows that "zz"
    // is not rejected.
    EXPECT_EQ(params, (std::vector<Param>{{1, "", ""}, {1, "3012", "zz"}}));

    // Save Tracking does nothing.
    child<QCheckBox>(sDlg, "chkTrackingSave")->click();
    EXPECT_EQ(params.size(), 2u);
    // Two Reset clicks and two resetDisplayMode() calls make four; neither Send nor the check box
    // added to them.
    EXPECT_EQ(updates.size(), 4u);
}

TEST_F(EngineerModeTest, OkHidesAndDropsTheNativeWindowTheObjectStays)
{
    // The dialog lives on the stack, so OK must not delete it; a close that deletes would destroy
    // it a second time at the end of the test.
    EngineerMode sDlg(nullptr, {nullptr, 0});
    sDlg.show();
    ASSERT_TRUE(sDlg.isVisible());
    child<QPushButton>(sDlg, "pushButton")->click();
    EXPECT_FALSE(sDlg.isVisible());
    // Lets work that was posted to the event loop run before the native window is checked.
    QCoreApplication::processEvents();
    // Qt sets this attribute while a widget has a native window. Being hidden alone would leave it
    // set, so this tells a dropped window from a hidden one.
    EXPECT_FALSE(sDlg.testAttribute(Qt::WA_WState_Created));
    // It can be shown again.
    sDlg.show();
    EXPECT_TRUE(sDlg.isVisible());
}

} // namespace
