// The alignment view on its own: layout over the displays, frames, gain, module exchange,
// the mask gate, mask editing and the close paths.
#include "app/AlignmentDlg.h"
#include "FakeDisplaySource.h"
#include "FakeTime.h"
#include "TempDataFolder.h"
#include "app/maskDlg.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a real AlignmentDlg against fake displays, a fake clock and a fake sleeper, and checks
// widget geometry, emitted signals and the packed mask bytes. A test builds the view with make(),
// usually shows it for module 0 with open(), then finds child widgets by object name and clicks,
// drags or types on them. receive() hands the view a mask record as if a module had sent it. The
// results are read from the alignmentDisplayDone and sigCamParamSendWait signals and from
// m_pMaskBufBit. The fixture loads the language id below, so the expected texts are the English
// ones.
constexpr int kEnglish = 7;

// Delivers one left-button mouse event synchronously, so its effect can be checked on the next
// line without running an event loop.
void sendMouse(QWidget *pWidget, QEvent::Type eType, const QPoint &pt)
{
    // Qt tells the button that caused an event from the buttons held during it: a move has no
    // causing button but the left one still held, and a release names the left button with none
    // held any more. A move without a held button would not look like a drag.
    const Qt::MouseButton eButton = eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons eButtons = eType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent sEvent(eType, pt, pWidget->mapToGlobal(pt), eButton, eButtons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &sEvent);
}

// Paints one stroke as a press, 20 moves and a release, all in the widget's own coordinates. From
// (400, 100) to (600, 100) the moves come every 10 pixels, starting at 410, and the last one lands
// exactly on the end point.
void dragStroke(QWidget *pWidget, QPoint from, QPoint to)
{
    sendMouse(pWidget, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 20; ++i)
        sendMouse(pWidget, QEvent::MouseMove, from + (to - from) * i / 20);
    sendMouse(pWidget, QEvent::MouseButtonRelease, to);
}

// Reads one pixel of a packed mask: 80 bytes per row of 640 pixels, the leftmost pixel in the
// highest bit. Pixel (500, 100) is in byte 100 * 80 + 62 = 8062, shifted right by 7 - 4 = 3. The
// coordinates are not checked, so x must stay below 640 and y below 360.
bool bit(const unsigned char *mask, int x, int y)
{
    return (mask[y * 80 + x / 8] >> (7 - x % 8)) & 1;
}

// A uniform frame of the camera's 640 x 360 size, so that a single pixel is enough to tell which
// module's frame a label shows.
QImage greyImage(int value)
{
    QImage image(640, 360, QImage::Format_RGB888);
    image.fill(QColor(value, value, value));
    return image;
}

// The members are destroyed in reverse order, so dlg, declared last, goes before the config and
// lang objects it was given raw pointers to. Keep it last when adding members.
class AlignmentDlgTest : public ::testing::Test
{
protected:
    // One 1920 x 1080 display is the default; tests that need others call setDisplays() again
    // before make().
    AlignmentDlgTest()
    {
        lang.loadLanguageData(kEnglish);
        displays.setDisplays({QRect(0, 0, 1920, 1080)});
    }

    // The view for n modules, module 0 with this firmware version.
    AlignmentDlg &make(int nModules, const QString &sVersion = QStringLiteral("51.14"))
    {
        // The module count and firmware version are stored before the view is constructed, so a
        // test changes them by calling make() again. That replaces the earlier view, and widget
        // pointers taken from it with w() are then dangling.
        config->setNumOfCamDevice(nModules);
        config->setDeviceVersion(0, sVersion);
        DialogData sData;
        sData.psDataMgr = config.get();
        sData.psLangData = &lang;
        dlg = std::make_unique<AlignmentDlg>(nullptr, sData);
        return *dlg;
    }
    // Opens the view for module 0. It can be called repeatedly on the same view, which is how the
    // tests check what is kept from one show to the next.
    AlignmentDlg &open()
    {
        dlg->imageDisplay(true, 0);
        dlg->show();
        return *dlg;
    }
    // Finds a child by object name and type. A missing child is reported with its name but still
    // returned as null, so a caller that dereferences the result crashes right after the message.
    template <class T> T *w(const char *name) const
    {
        T *p = dlg->findChild<T *>(QLatin1String(name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    // The picture a label currently holds, as a null image when it has none.
    QImage shown(const char *label) const { return w<QLabel>(label)->pixmap(Qt::ReturnByValue).toImage(); }
    // A received mask with the left half of every row set.
    static QByteArray leftHalfMask(unsigned char flag)
    {
        // 40 of the 80 bytes in each row are 0xFF, which sets the pixels x = 0 to 319. The right
        // half stays zero, so strokes painted there can be told from received pixels.
        QByteArray mask(cameramask::kRecordSize, 0);
        for (int y = 0; y < 360; ++y)
            for (int b = 0; b < 40; ++b)
                mask[y * 80 + b] = static_cast<char>(0xFF);
        mask[cameramask::kFlagOffset] = static_cast<char>(flag);
        return mask;
    }
    // The size is passed along with the bytes, so records that are too long or too short can be
    // tried as well.
    void receive(const QByteArray &mask)
    {
        dlg->SetReceiveMask(reinterpret_cast<const unsigned char *>(mask.constData()), mask.size());
    }

    testsupport::TempDataFolder folder;
    testsupport::FakeClock clock;
    testsupport::FakeSleeper sleeper{&clock};
    testsupport::FakeDisplaySource displays;
    std::unique_ptr<ConfigFileRW> config = std::make_unique<ConfigFileRW>();
    LanguageData lang;
    std::unique_ptr<AlignmentDlg> dlg;
};

// One widget's expected position. The rectangle is compared with QWidget::geometry(), which is
// relative to the widget's parent and not to the screen.
struct Place
{
    const char *name;
    QRect rect; // null: hidden
};

// One arrangement of displays and modules with the placement expected for it. dpis runs parallel
// to displays, where 96 stands for 100 percent, and nMonitor is the display index stored in the
// configuration.
struct LayoutCase
{
    const char *name;
    QVector<QRect> displays;
    QVector<double> dpis;
    int nModules;
    int nMonitor;
    QRect view;
    QVector<Place> places;
};

// A default QRect has zero width and height, which is what isNull() tests for.
const QRect kHidden;

// The camera label stays 640 x 360 at every scale and is centred on its display: on 1920 x 1080 at
// (1920 - 640) / 2 = 640 and (1080 - 360) / 2 = 360. The controls grow with the dpi and fractions
// are dropped, so a 120 x 30 button becomes 180 x 45 at 150 percent and 150 x 37 at 125 percent.
// On the 1024 wide display only 192 pixels remain right of the image, too few for the 345 wide
// gain box, which is expected below it. Second-display positions are view coordinates, hence
// label2 at 1920 + 640 = 2560.
const LayoutCase kLayoutCases[] = {
    {"one_module_wide",
     {QRect(0, 0, 1920, 1080)},
     {96},
     1,
     0,
     QRect(0, 0, 1920, 1080),
     {{"label1", QRect(640, 360, 640, 360)},
      {"pushButton1", QRect(900, 960, 120, 30)},
      {"checkChangeDevice1", kHidden},
      {"groupBox1", QRect(1285, 360, 230, 70)},
      {"labelBr1", QRect(1299, 367, 191, 20)},
      {"hSlideAlignmentViewGain1", QRect(1300, 390, 150, 25)},
      {"numObjAlignmentViewGain1", QRect(1465, 390, 45, 25)},
      {"label2", kHidden},
      {"pushButton2", kHidden},
      {"groupBox2", kHidden},
      {"pushB", QRect(1295, 368, 14, 20)},
      {"frameMask", kHidden}}},
    {"one_module_narrow_second_display_150_percent",
     {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1024, 768)},
     {96, 144},
     1,
     1,
     QRect(1920, 0, 1024, 768),
     {{"label1", QRect(192, 204, 640, 360)},
      {"pushButton1", QRect(422, 588, 180, 45)},
      {"groupBox1", QRect(339, 571, 345, 105)},
      {"labelBr1", QRect(360, 581, 286, 30)},
      {"hSlideAlignmentViewGain1", QRect(361, 616, 225, 37)},
      {"numObjAlignmentViewGain1", QRect(609, 616, 67, 37)},
      {"label2", kHidden},
      {"pushB", QRect(355, 583, 21, 30)}}},
    {"two_modules_second_display_125_percent",
     {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)},
     {96, 120},
     2,
     0,
     QRect(0, 0, 3840, 1080),
     {{"label1", QRect(640, 360, 640, 360)},
      {"pushButton1", QRect(900, 960, 120, 30)},
      {"checkChangeDevice1", QRect(1039, 960, 180, 30)},
      {"groupBox1", QRect(1285, 360, 230, 70)},
      {"label2", QRect(2560, 360, 640, 360)},
      {"pushButton2", QRect(2805, 930, 150, 37)},
      {"checkChangeDevice2", QRect(2979, 930, 225, 37)},
      {"groupBox2", QRect(3206, 360, 287, 87)},
      {"labelBr2", QRect(3223, 368, 238, 25)},
      {"pushB", kHidden}}},
    {"two_modules_one_display",
     {QRect(0, 0, 1920, 1080)},
     {96},
     2,
     0,
     QRect(0, 0, 1920, 1080),
     {{"label1", QRect(640, 360, 640, 360)},
      {"checkChangeDevice1", QRect(1039, 960, 180, 30)},
      {"label2", kHidden},
      {"pushButton2", kHidden},
      {"checkChangeDevice2", kHidden},
      {"groupBox2", kHidden},
      {"labelBr2", kHidden},
      {"hSlideAlignmentViewGain2", kHidden},
      {"numObjAlignmentViewGain2", kHidden},
      {"pushB", kHidden}}},
    {"no_module_two_displays_1280_wide",
     {QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)},
     {96, 96},
     0,
     0,
     QRect(0, 0, 2560, 800),
     {{"label1", QRect(320, 220, 640, 360)},
      {"pushButton1", QRect(580, 680, 120, 30)},
      {"checkChangeDevice1", kHidden},
      {"groupBox1", QRect(965, 220, 230, 70)},
      {"label2", QRect(1600, 220, 640, 360)},
      {"pushButton2", QRect(1860, 680, 120, 30)},
      {"checkChangeDevice2", kHidden},
      {"pushB", kHidden}}},
};

// Adds the table row as a parameter to the common fixture, so make(), open() and w() work as in
// the other tests.
class AlignmentLayoutTest : public AlignmentDlgTest, public ::testing::WithParamInterface<LayoutCase>
{
};

} // namespace

// The displays and the monitor index are set before make(), so the view finds them from its
// construction on. The table lists only some widgets per case; one that is not listed is not
// checked there.
TEST_P(AlignmentLayoutTest, PlacesEveryDisplaysWidgets)
{
    const LayoutCase &c = GetParam();
    displays.setDisplays(c.displays, c.dpis);
    config->setMonitor(c.nMonitor);
    make(c.nModules);
    open();
    EXPECT_EQ(dlg->geometry(), c.view);
    for (const Place &p : c.places) {
        QWidget *pWidget = w<QWidget>(p.name);
        // isHidden() looks at the widget's own state, unlike isVisible(), which would also be
        // false because a parent is hidden.
        if (p.rect.isNull()) {
            EXPECT_TRUE(pWidget->isHidden()) << p.name;
        } else {
            EXPECT_FALSE(pWidget->isHidden()) << p.name;
            EXPECT_EQ(pWidget->geometry(), p.rect) << p.name;
        }
    }
    // The touch controls and the mask tools are expected hidden in all layouts, since no case has
    // turned mask editing on.
    for (const char *name : {"cb_touch", "line_topMin", "line_topMax", "line_leftMin", "line_rightMin",
                             "labelMask", "pushButtonDraw", "pushButtonEraser", "pushButtonEraserAll"})
        EXPECT_TRUE(w<QWidget>(name)->isHidden()) << name;
    const Qt::WindowFlags eFlags = dlg->windowFlags();
    EXPECT_TRUE(eFlags & Qt::FramelessWindowHint);
    EXPECT_TRUE(eFlags & Qt::WindowStaysOnTopHint);
    if (c.nModules == 2) {
        EXPECT_EQ(w<QCheckBox>("checkChangeDevice1")->text(), "Exchange Camera");
    }
    EXPECT_EQ(w<QLabel>("labelBr1")->text(), "BRIGHTNESS");
    EXPECT_EQ(w<QPushButton>("pushButton1")->text(), "OK");
    EXPECT_EQ(dlg->font().family(), "Tahoma");
    // The frame is drawn 50 px inside each display.
    const QImage frame = dlg->grab().toImage();
    // Pixels count from 0, so width - 51 is the column 50 pixels in from the last one: 1869 on a
    // view 1920 wide. The points at 10 and 80 lie on either side of the line and show that it is a
    // thin frame and not a filled area.
    EXPECT_EQ(frame.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(frame.pixelColor(c.view.width() - 51, c.view.height() - 51), QColor(Qt::black));
    EXPECT_NE(frame.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_NE(frame.pixelColor(80, 80), QColor(Qt::black));
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Displays, AlignmentLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) { return info.param.name; });

TEST_F(AlignmentDlgTest, FramesGoToTheirModulesLabelAndSwapWithTheExchange)
{
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    make(2);
    // Nothing is shown before the view is open.
    dlg->setCameraImage(greyImage(9), 0);
    EXPECT_TRUE(shown("label1").isNull());
    open();
    dlg->setCameraImage(greyImage(40), 0);
    dlg->setCameraImage(greyImage(200), 1);
    EXPECT_EQ(shown("label1").pixelColor(320, 180), QColor(40, 40, 40));
    EXPECT_EQ(shown("label2").pixelColor(0, 0), QColor(200, 200, 200));
    EXPECT_EQ(shown("label1").size(), QSize(640, 360));

    QSignalSpy done(dlg.get(), &AlignmentDlg::alignmentDisplayDone);
    // Only the second display's box is clicked; the first must follow, because both stand for the
    // same exchange.
    w<QCheckBox>("checkChangeDevice2")->click();
    EXPECT_TRUE(w<QCheckBox>("checkChangeDevice1")->isChecked());
    EXPECT_TRUE(w<QCheckBox>("checkChangeDevice1")->isEnabled());
    // The exchange empties both labels, so no picture stays under the wrong module until the next
    // frames arrive.
    EXPECT_TRUE(shown("label1").isNull());
    EXPECT_TRUE(shown("label2").isNull());
    dlg->setCameraImage(greyImage(40), 0);
    dlg->setCameraImage(greyImage(200), 1);
    EXPECT_EQ(shown("label2").pixelColor(10, 10), QColor(40, 40, 40));
    EXPECT_EQ(shown("label1").pixelColor(10, 10), QColor(200, 200, 200));
    // An index beyond the two modules must leave the labels as they were.
    dlg->setCameraImage(greyImage(1), 2); // no such module
    EXPECT_EQ(shown("label1").pixelColor(10, 10), QColor(200, 200, 200));

    w<QPushButton>("pushButton2")->click();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][0].toInt(), 1);
    EXPECT_EQ(done[0][1].toBool(), false); // two modules: no mask
    EXPECT_FALSE(dlg->isVisible());
    // The next show starts with the toggles off again.
    open();
    EXPECT_FALSE(w<QCheckBox>("checkChangeDevice1")->isChecked());
    EXPECT_FALSE(w<QCheckBox>("checkChangeDevice2")->isChecked());
}

TEST_F(AlignmentDlgTest, GainGoesToBothModulesOnReleaseOnly)
{
    make(1);
    QSignalSpy gain(dlg.get(), &AlignmentDlg::sigCamParamSendWait);
    // Returns the arguments of the signals since the previous call and clears the spy, so each
    // check sees only what its own step sent.
    auto sent = [&gain] {
        QVector<QVector<int>> s;
        for (const QList<QVariant> &args : gain)
            s << QVector<int>{args[0].toInt(), args[1].toInt(), args[2].toInt()};
        gain.clear();
        return s;
    };
    // The gain value sent for each slider position from 0 to 9. Position 5 gives 256 and position
    // 7 gives 512, the values expected further down.
    const int gains[10] = {16, 32, 64, 128, 192, 256, 384, 512, 768, 1023};
    for (int i = 0; i < 10; ++i) {
        dlg->setGainIndex(i);
        // One module is configured, yet each change is sent twice, with 0 and then 1 as the last
        // argument.
        EXPECT_EQ(sent(), (QVector<QVector<int>>{{gains[i], 0, 0}, {gains[i], 0, 1}})) << i;
    }
    dlg->setGainIndex(5);
    EXPECT_EQ(sent(), (QVector<QVector<int>>{{256, 0, 0}, {256, 0, 1}}));
    open();
    // Opening sends the current gain again although the position has not changed.
    EXPECT_EQ(sent(), (QVector<QVector<int>>{{256, 0, 0}, {256, 0, 1}}));
    EXPECT_EQ(sleeper.pauses().last(), 500);

    QSlider *s1 = w<QSlider>("hSlideAlignmentViewGain1");
    QSlider *s2 = w<QSlider>("hSlideAlignmentViewGain2");
    EXPECT_EQ(s1->minimum(), 0);
    EXPECT_EQ(s1->maximum(), 9);
    EXPECT_EQ(s1->pageStep(), 1);
    // Marking the slider as held and then letting go makes Qt emit sliderPressed and
    // sliderReleased like a real drag, without computing handle positions. The value set in
    // between is sent only at the release, which also moves slider 1 to it.
    s2->setSliderDown(true);
    s2->setValue(9);
    s2->setSliderDown(false); // released
    EXPECT_EQ(sent(), (QVector<QVector<int>>{{1023, 0, 0}, {1023, 0, 1}}));
    EXPECT_EQ(s1->value(), 9);
    EXPECT_EQ(w<QLCDNumber>("numObjAlignmentViewGain1")->intValue(), 9);

    // Keys and page steps show the position but send nothing and leave the other slider.
    s1->setFocus();
    // Left and PageDown each move one position, since the page step is 1: from 9 to 8 to 7.
    // Neither emits sliderReleased, so the display follows but no gain goes out.
    QTest::keyClick(s1, Qt::Key_Left);
    QTest::keyClick(s1, Qt::Key_PageDown);
    EXPECT_EQ(s1->value(), 7);
    EXPECT_EQ(w<QLCDNumber>("numObjAlignmentViewGain1")->intValue(), 7);
    EXPECT_EQ(s2->value(), 9);
    EXPECT_TRUE(sent().isEmpty());
    // The position of slider 1 is kept for the next show.
    dlg->imageDisplay(false, 0);
    EXPECT_FALSE(dlg->isVisible());
    // The two sliders now disagree, 7 against 9, so this shows that slider 1 is the one that
    // counts. The next show sends 512 for position 7 and brings slider 2 back into line.
    EXPECT_EQ(dlg->gainIndex(), 7);
    open();
    EXPECT_EQ(sent(), (QVector<QVector<int>>{{512, 0, 0}, {512, 0, 1}}));
    EXPECT_EQ(s2->value(), 7);
}

// Checks the gate from both sides. The number after the dot must be at least 14, whatever stands
// before it, and a version that is empty, has no dot or does not parse keeps editing off. Two
// modules or none keep it off even with 51.14.
TEST_F(AlignmentDlgTest, MaskEditingNeedsOneModuleWithFirmwareMinorFourteen)
{
    struct Case
    {
        int nModules;
        const char *version;
        bool bEdits;
    };
    const Case cases[] = {{1, "51.14", true},  {1, "100.20", true}, {1, "51.13", false}, {1, "", false},
                          {1, "51.1x", false}, {1, "4", false},     {2, "51.14", false}, {0, "51.14", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.nModules) + " " + c.version);
        make(c.nModules, QString::fromLatin1(c.version));
        open();
        // click() works on a hidden button too, so with two modules this reaches past the missing
        // button and checks that the view itself refuses to edit.
        w<QPushButton>("pushB")->click();
        EXPECT_EQ(dlg->isMaskEdit(), c.bEdits);
        EXPECT_EQ(dlg->maskEditor()->isVisible(), c.bEdits);
        EXPECT_EQ(w<QWidget>("pushButtonDraw")->isVisible(), c.bEdits);
        if (c.bEdits) {
            EXPECT_EQ(dlg->maskEditor()->geometry(), QRect(640, 360, 640, 360));
            EXPECT_TRUE(w<QPushButton>("pushButtonDraw")->isChecked());
            EXPECT_EQ(w<QLabel>("labelMask")->text(), "Masking - Paint the area to be excluded");
            // On two lines where one is too narrow for it.
            EXPECT_EQ(w<QPushButton>("pushButtonEraserAll")->text().replace('\n', ' '), "Eraser All");
        }
    }
    // A leading zero does not matter: "07" is read as the decimal number 7.
    EXPECT_EQ(AlignmentDlg::firmwareMinor("51.07"), 7);
}

// The editor must cover the camera image pixel for pixel, because the strokes are painted in its
// coordinates and packed as camera pixels.
TEST_F(AlignmentDlgTest, EditorLiesExactlyOverTheCameraImage)
{
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)});
    config->setMonitor(1);
    make(1);
    open();
    w<QPushButton>("pushB")->click();
    maskDlg *pEditor = dlg->maskEditor();
    // Part of the view's own window, so the camera image shows through without a compositor.
    EXPECT_FALSE(pEditor->isWindow());
    EXPECT_EQ(pEditor->parentWidget(), dlg.get());
    EXPECT_EQ(pEditor->geometry(), w<QLabel>("label1")->geometry());
    // On the second display the image starts at (1280 - 640) / 2 = 320 and (720 - 360) / 2 = 180,
    // and the display itself starts at x = 1920 on the desktop.
    EXPECT_EQ(pEditor->mapToGlobal(QPoint(0, 0)), QPoint(1920 + 320, 180));
    EXPECT_EQ(pEditor->m_imgMask.size(), QSize(640, 360));
}

namespace {

// The ways to leave the view that the test below runs through. A new value needs its own case in
// the switch there and an entry in the list that instantiates the test.
enum class CloseBy
{
    eOkButton,
    eEscape,
    eEscapeInEditor,
    eWindowManager
};

// Runs the same closing test once per CloseBy value.
class AlignmentCloseTest : public AlignmentDlgTest, public ::testing::WithParamInterface<CloseBy>
{
};

} // namespace

// Every way out packs the painting and reports the mask, so tracking resumes with it.
TEST_P(AlignmentCloseTest, ClosesAsOkWithThePainting)
{
    make(1);
    // The record arrives with its flag at 0, so the 1 expected after closing can only come from
    // editing being on.
    receive(leftHalfMask(0));
    open();
    w<QPushButton>("pushB")->click();
    ASSERT_TRUE(dlg->isMaskEdit());
    // The stroke lies at x = 400 and beyond, clear of the received half that ends at 319, so
    // painted and received bits are checked independently.
    dragStroke(dlg->maskEditor(), QPoint(400, 100), QPoint(600, 100));
    QSignalSpy done(dlg.get(), &AlignmentDlg::alignmentDisplayDone);
    switch (GetParam()) {
    case CloseBy::eOkButton:
        w<QPushButton>("pushButton1")->click();
        break;
    case CloseBy::eEscape:
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        break;
    case CloseBy::eEscapeInEditor:
        // The key goes to the editor widget, and still has to close the whole view and not just
        // the editor.
        QTest::keyClick(dlg->maskEditor(), Qt::Key_Escape);
        break;
    case CloseBy::eWindowManager:
        dlg->close();
        break;
    }
    // Exactly one report per close: a path that passes through both the OK handling and the close
    // event must not signal twice.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][0].toInt(), 0);
    EXPECT_TRUE(done[0][1].toBool());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->maskEditor()->isVisible());
    EXPECT_FALSE(dlg->isMaskEdit());
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 1);
    EXPECT_TRUE(bit(dlg->m_pMaskBufBit, 10, 10));   // received
    EXPECT_TRUE(bit(dlg->m_pMaskBufBit, 500, 100)); // painted
    // A point 30 pixels below the stroke stays clear, so the bits follow the stroke and the right
    // half is not simply filled.
    EXPECT_FALSE(bit(dlg->m_pMaskBufBit, 500, 130));
    // A second Escape or close of the hidden view does nothing.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    dlg->close();
    EXPECT_EQ(done.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, AlignmentCloseTest,
                         ::testing::Values(CloseBy::eOkButton, CloseBy::eEscape, CloseBy::eEscapeInEditor,
                                           CloseBy::eWindowManager));

// Only Escape is a closing key. Return and Space sent to the view itself must neither hide it nor
// report a mask.
TEST_F(AlignmentDlgTest, OtherKeysAreLeftAlone)
{
    make(1);
    open();
    QSignalSpy done(dlg.get(), &AlignmentDlg::alignmentDisplayDone);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    QTest::keyClick(dlg.get(), Qt::Key_Space);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(done.isEmpty());
}

// Turning editing off is not the same as erasing: the mask is still reported, with its pixels
// intact and the flag at 0. Three closes of one view show this for editing never on, left on, and
// turned on and off again.
TEST_F(AlignmentDlgTest, EditingOffKeepsTheMaskBytesAndClearsTheFlag)
{
    make(1);
    const QByteArray received = leftHalfMask(1);
    receive(received);
    EXPECT_TRUE(dlg->isMaskReceived());
    QSignalSpy done(dlg.get(), &AlignmentDlg::alignmentDisplayDone);

    // Never editing.
    open();
    w<QPushButton>("pushButton1")->click();
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0][1].toBool());
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 0);
    // Only the pixel bytes are compared, since the flag has just changed from the received 1 to 0.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(dlg->m_pMaskBufBit), cameramask::kMaskBytes),
              received.left(cameramask::kMaskBytes));

    // Editing turned on without painting, then OK: exactly the received bits, in force.
    open();
    w<QPushButton>("pushB")->click();
    w<QPushButton>("pushButton1")->click();
    // The flag comes back to 1 after the previous close cleared it, so it follows the editing
    // state at each close and not the value received.
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(dlg->m_pMaskBufBit), cameramask::kMaskBytes),
              received.left(cameramask::kMaskBytes));

    // Editing on and off again, then OK: not in force.
    open();
    w<QPushButton>("pushB")->click();
    w<QPushButton>("pushB")->click();
    EXPECT_FALSE(dlg->maskEditor()->isVisible());
    w<QPushButton>("pushButton1")->click();
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 0);
    EXPECT_EQ(done.size(), 3);
}

// The second signal argument says whether there is a mask to send. Turning editing on does not
// make one; a received record or a stroke does.
TEST_F(AlignmentDlgTest, NothingReceivedAndNothingPaintedIsNotSent)
{
    make(1);
    QSignalSpy done(dlg.get(), &AlignmentDlg::alignmentDisplayDone);
    open();
    w<QPushButton>("pushButton1")->click();
    open();
    w<QPushButton>("pushB")->click(); // editing on, nothing painted
    w<QPushButton>("pushButton1")->click();
    ASSERT_EQ(done.size(), 2);
    EXPECT_FALSE(done[0][1].toBool());
    EXPECT_FALSE(done[1][1].toBool());

    // A painting is the user's mask even without one from the module.
    open();
    w<QPushButton>("pushB")->click();
    // The first stroke creates a mask from an empty record, so from here on each close reports
    // one.
    dragStroke(dlg->maskEditor(), QPoint(100, 300), QPoint(200, 300));
    w<QPushButton>("pushButton1")->click();
    ASSERT_EQ(done.size(), 3);
    EXPECT_TRUE(done[2][1].toBool());
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 1);
    EXPECT_TRUE(bit(dlg->m_pMaskBufBit, 150, 300));
    // Later closes report it, not in force while editing is off.
    open();
    w<QPushButton>("pushButton1")->click();
    EXPECT_TRUE(done[3][1].toBool());
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 0);
    EXPECT_TRUE(bit(dlg->m_pMaskBufBit, 150, 300));
}

// The record belongs to the module it was read from or painted for, in one opening of the
// modules: a reopening whose read fails, or the view opened for another module, sends none.
TEST_F(AlignmentDlgTest, MaskOfAnEarlierOpeningOrOfAnotherModuleIsNotSent)
{
    make(1);
    QSignalSpy done(dlg.get(), &AlignmentDlg::alignmentDisplayDone);
    // Closes with OK and tells whether a mask was reported. takeLast() removes the signal, so an
    // earlier report cannot be counted for a later close. The result is also false when no signal
    // came at all.
    const auto closeSends = [&] {
        w<QPushButton>("pushButton1")->click();
        return !done.isEmpty() && done.takeLast()[1].toBool();
    };

    // Read, then the modules opened again with no mask read.
    receive(leftHalfMask(1));
    // Stands for a new opening of the modules: the record read before it no longer counts as
    // received, although the view object lives on.
    dlg->forgetModuleMask();
    EXPECT_FALSE(dlg->isMaskReceived());
    open();
    EXPECT_FALSE(closeSends());

    // Painted and sent, then the modules opened again.
    open();
    w<QPushButton>("pushB")->click();
    dragStroke(dlg->maskEditor(), QPoint(100, 300), QPoint(200, 300));
    EXPECT_TRUE(closeSends());
    // The editor is hidden for itself, not only with the view.
    EXPECT_TRUE(dlg->maskEditor()->isHidden());
    // Painted strokes are subject to the same rule: they were reported at the close above, but not
    // after the modules are opened again.
    dlg->forgetModuleMask();
    open();
    EXPECT_FALSE(closeSends());

    // Module 0's mask, then the view opened for module 1.
    receive(leftHalfMask(1));
    // Opening for module 1 drops module 0's record for good. The later open() for module 0 does
    // not bring it back; only a new receive() does.
    dlg->imageDisplay(true, 1);
    dlg->show();
    EXPECT_FALSE(dlg->isMaskReceived());
    EXPECT_FALSE(closeSends());
    open();
    EXPECT_FALSE(closeSends());
    // Read again: its own module's view sends it back.
    receive(leftHalfMask(1));
    open();
    EXPECT_TRUE(closeSends());
}

// The eraser must also work on pixels that came from the module, and repainting the record when
// editing restarts must not bring them back.
TEST_F(AlignmentDlgTest, ErasedReceivedPixelsStayErased)
{
    make(1);
    receive(leftHalfMask(1));
    open();
    QPushButton *pushB = w<QPushButton>("pushB");
    pushB->click();
    // Excluded pixels of the record are drawn in opaque red, and (10, 10) lies in the received
    // left half.
    EXPECT_EQ(dlg->maskEditor()->m_imgMask.pixel(10, 10), qRgba(255, 0, 0, 255));
    w<QPushButton>("pushButtonEraser")->click();
    EXPECT_TRUE(dlg->maskEditor()->isEraser());
    EXPECT_TRUE(w<QPushButton>("pushButtonEraser")->isChecked());
    EXPECT_FALSE(w<QPushButton>("pushButtonDraw")->isChecked());
    // The eraser runs along row 200 inside the received half. Pixel (100, 200) must become clear
    // while (100, 100), well away from the stroke, stays excluded.
    dragStroke(dlg->maskEditor(), QPoint(20, 200), QPoint(250, 200));
    EXPECT_FALSE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(100, 200)));

    // Editing off and on again paints the record and replays the strokes.
    pushB->click();
    pushB->click();
    EXPECT_FALSE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(100, 200)));
    EXPECT_TRUE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(100, 100)));
    w<QPushButton>("pushButton1")->click();
    EXPECT_FALSE(bit(dlg->m_pMaskBufBit, 100, 200));
    EXPECT_TRUE(bit(dlg->m_pMaskBufBit, 100, 100));

    // Erase All takes the received mask away too, also across shows.
    open();
    pushB->click();
    // Pixel (100, 100) was still set after the last close, so finding it clear after editing goes
    // off and on shows that Erase All covers the received record and not only the strokes.
    w<QPushButton>("pushButtonEraserAll")->click();
    pushB->click();
    pushB->click();
    EXPECT_FALSE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(100, 100)));
    w<QPushButton>("pushButton1")->click();
    EXPECT_FALSE(bit(dlg->m_pMaskBufBit, 100, 100));
}

// A fresh record replaces the received pixels but not the user's strokes, which are drawn over the
// new record when editing is turned on again.
TEST_F(AlignmentDlgTest, MaskReadAgainWhileEditingIsNotOverwrittenByTheOldPicture)
{
    make(1);
    receive(leftHalfMask(1));
    open();
    QPushButton *pushB = w<QPushButton>("pushB");
    pushB->click();
    // Painted in the right half, where neither the old nor the new record has pixels, so what is
    // found there later must come from the stroke.
    dragStroke(dlg->maskEditor(), QPoint(500, 50), QPoint(600, 50));
    // A reconnection hides the view and reads the module's mask again.
    dlg->hide();
    QByteArray fresh(cameramask::kRecordSize, 0);
    // 0x80 is the highest bit of the first byte, which is the single pixel (0, 0).
    fresh[0] = static_cast<char>(0x80);
    fresh[cameramask::kFlagOffset] = 1;
    receive(fresh);
    // Receiving ends the editing that hide() had left on, so the picture of the old mask cannot be
    // packed over the new bytes.
    EXPECT_FALSE(dlg->isMaskEdit());
    open();
    pushB->click();
    EXPECT_TRUE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(0, 0)));
    EXPECT_FALSE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(100, 100)));
    EXPECT_TRUE(cameramask::isExcluded(dlg->maskEditor()->m_imgMask.pixel(550, 50))); // the stroke
    w<QPushButton>("pushButton1")->click();
    EXPECT_TRUE(bit(dlg->m_pMaskBufBit, 0, 0));
    // Pixel (100, 100) belonged only to the old record, so a set bit here would mean the old
    // picture had been packed again.
    EXPECT_FALSE(bit(dlg->m_pMaskBufBit, 100, 100));
}

// Covers the three sizes that matter: longer than the record, shorter, and nothing at all.
TEST_F(AlignmentDlgTest, ReceivedMaskIsCopiedWithinTheRecord)
{
    make(1);
    QByteArray longer(cameramask::kRecordSize + 500, 0x11);
    // The 500 surplus bytes must not be copied past the end of the buffer. The flag byte is taken
    // over as it came, here 0x11.
    receive(longer);
    EXPECT_TRUE(dlg->isMaskReceived());
    EXPECT_EQ(dlg->m_pMaskBufBit[cameramask::kFlagOffset], 0x11);

    QByteArray part(100, 0x22);
    receive(part);
    EXPECT_EQ(dlg->m_pMaskBufBit[99], 0x22);
    // A short piece replaces only the bytes it brings, 0 to 99, and byte 100 keeps the value from
    // the record before it.
    EXPECT_EQ(dlg->m_pMaskBufBit[100], 0x11);
    // A null pointer with size 0 leaves the buffer untouched.
    dlg->SetReceiveMask(nullptr, 0);
    EXPECT_EQ(dlg->m_pMaskBufBit[0], 0x22);
}

// The language is loaded before each make(), so that the new view is built with that language's
// font, texts and direction.
TEST_F(AlignmentDlgTest, KoreanUsesItsFontAndRightToLeftLanguagesTheMaskCaption)
{
    lang.loadLanguageData(15); // Korean
    make(1);
    EXPECT_EQ(dlg->font().family(), "Malgun Gothic");
    lang.loadLanguageData(1); // Arabic
    make(1);
    open();
    EXPECT_EQ(w<QLabel>("labelMask")->layoutDirection(), Qt::RightToLeft);
    lang.loadLanguageData(kEnglish);
}
