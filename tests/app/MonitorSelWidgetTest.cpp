// The display chooser against the fake display list: the miniature's rectangles and labels,
// clicks, the ring on the real display, and painting.
#include "app/MonitorSelWidget.h"
#include "FakeDisplaySource.h"
#include "LogCapture.h"
#include "foundation/LanguageData.h"

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The language id for loadLanguageData; the word "main" in the expected labels comes from this
// language.
constexpr int kEnglish = 7;

// Runs the chooser without a real desktop: make gives it a display list and a size, press delivers
// clicks straight to it, and changes records the selections it signals. Timers are not waited for;
// the tests call their slots directly.
class MonitorSelWidgetTest : public ::testing::Test
{
protected:
    MonitorSelWidgetTest() { lang.loadLanguageData(kEnglish); }

    MonitorSelWidget &make(const QVector<QRect> &sDisplays, int nSelected = 0, QSize sSize = QSize(404, 204))
    {
        // The display list and the size are set before initialize, so the chooser starts from its
        // final surroundings. The returned reference holds until the next make or a reset of
        // widget, which destroys the chooser.
        displays.setDisplays(sDisplays);
        widget = std::make_unique<MonitorSelWidget>();
        widget->resize(sSize);
        widget->initialize(&lang, nSelected);
        // Connected after initialize, so changes holds only what later clicks cause and not the
        // initial selection.
        QObject::connect(widget.get(), &MonitorSelWidget::selChanged, [this](int i) { changes << i; });
        return *widget;
    }
    void press(const QPoint &pos)
    {
        QMouseEvent sEvent(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the effects of the click can be checked as soon as press
        // returns, even if the widget was never shown.
        QCoreApplication::sendEvent(widget.get(), &sEvent);
    }

    testsupport::FakeDisplaySource displays;
    LanguageData lang;
    // Declared after displays and lang so that it is destroyed before them; the chooser was given
    // a pointer to lang.
    std::unique_ptr<MonitorSelWidget> widget;
    QVector<int> changes;
};

TEST_F(MonitorSelWidgetTest, MiniatureOfTheDesktop)
{
    struct Case
    {
        const char *name;
        QVector<QRect> displays; // in enumeration order
        QVector<QRect> scaled;   // in display-list order
        QStringList labels;
    };
    // An expected rectangle is the scaled display made 4 smaller each way. Side by side, 1920
    // scales to 200, leaving 196; the height 113 leaves 109, and (200 - 113) / 2, cut to 43, plus
    // 4 gives y 47. The list runs from left to right whatever the enumeration order, and "main"
    // goes to the display at (0, 0), wherever it stands in the list.
    const Case sCases[] = {
        // 3840 x 1080 into 400 x 200: scale 400/3840, 1080 x scale = 112.5 rounds up to 113.
        {"side by side",
         {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)},
         {QRect(4, 47, 196, 109), QRect(204, 47, 196, 109)},
         {"1920 x 1080\nmain", "1920 x 1080\n"}},
        // 1920 x 2160: scale 200/2160, width 177.8 rounds to 178, centred at 113.
        {"stacked",
         {QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1080)},
         {QRect(115, 4, 174, 96), QRect(115, 104, 174, 96)},
         {"1920 x 1080\nmain", "1920 x 1080\n"}},
        // 3200 x 1080: scale 1/8.
        {"different sizes, enumerated right one first",
         {QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)},
         {QRect(4, 36, 236, 131), QRect(244, 36, 156, 124)},
         {"1920 x 1080\nmain", "1280 x 1024\n"}},
        {"one display", {QRect(0, 0, 1920, 1080)}, {QRect(26, 4, 352, 196)}, {"1920 x 1080\nmain"}},
        // The primary display need not be the first one.
        {"primary on the right",
         {QRect(0, 0, 1920, 1080), QRect(-1920, 0, 1920, 1080)},
         {QRect(4, 47, 196, 109), QRect(204, 47, 196, 109)},
         {"1920 x 1080\n", "1920 x 1080\nmain"}},
    };
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.name);
        MonitorSelWidget &w = make(c.displays);
        EXPECT_EQ(w.scaledRects(), QList<QRect>(c.scaled.begin(), c.scaled.end()));
        EXPECT_EQ(w.labels(), c.labels);
        EXPECT_EQ(w.displayRects().size(), c.displays.size());
    }
    // The side-by-side example's first rectangle spans x 4 to 199 and y 47 to 155.
    MonitorSelWidget &w = make(sCases[0].displays);
    // QRect's right and bottom are the last pixels inside: 4 + 196 - 1 = 199 and 47 + 109 - 1 =
    // 155.
    EXPECT_EQ(w.scaledRects()[0].right(), 199);
    EXPECT_EQ(w.scaledRects()[0].bottom(), 155);
}

TEST_F(MonitorSelWidgetTest, EmptyDesktopGivesAnEmptyChooser)
{
    MonitorSelWidget &w = make({});
    EXPECT_TRUE(w.scaledRects().isEmpty());
    EXPECT_TRUE(w.labels().isEmpty());
    // The middle of the widget, where a single display would lie, must give neither a selection
    // nor a ring.
    press(QPoint(200, 100));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(w.highlightFrame(), nullptr);
    QImage sImage(w.size(), QImage::Format_ARGB32);
    w.render(&sImage); // paints nothing, and survives it
}

TEST_F(MonitorSelWidgetTest, ClickChoosesADisplayAndRingsTheRealOne)
{
    MonitorSelWidget &w = make({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    // Inside the second rectangle, which spans x 204 to 399 and y 47 to 155.
    press(QPoint(300, 100));
    EXPECT_EQ(changes, QVector<int>({1}));
    EXPECT_EQ(w.selectedIndex(), 1);

    QFrame *pFrame = w.highlightFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(pFrame->isVisible());
    // A window of its own, since it has to cover a display that may lie far outside the chooser.
    EXPECT_EQ(pFrame->parent(), nullptr);
    EXPECT_EQ(pFrame->geometry(), QRect(1920, 0, 1920, 1080));
    // The style sheet selects the frame by this name, so the two must change together or the
    // border is lost.
    EXPECT_EQ(pFrame->objectName(), "monitorselframe");
    EXPECT_EQ(pFrame->styleSheet(), "#monitorselframe {border: 20px solid blue;}");
    EXPECT_EQ(pFrame->frameStyle(), 17);
    EXPECT_EQ(int(pFrame->windowFlags()), 2885643);
    // Half of 255 is no whole number: 127 or 128 steps give about 0.498 or 0.502, both within one
    // step of 0.5.
    EXPECT_NEAR(pFrame->windowOpacity(), 0.5, 1.0 / 255); // kept in 8 bits
    // The mask leaves just the 20 pixel border, 1920 - 40 by 1080 - 40 being cut out, so the
    // display's contents stay visible and clickable inside the ring.
    EXPECT_EQ(pFrame->mask(), QRegion(0, 0, 1920, 1080).subtracted(QRegion(20, 20, 1880, 1040)));

    // On at once, off at 500 ms, on again at 1000 ms, and then it stays.
    EXPECT_TRUE(w.hideTimer().isActive());
    EXPECT_EQ(w.hideTimer().interval(), 500);
    EXPECT_TRUE(w.showTimer().isActive());
    EXPECT_EQ(w.showTimer().interval(), 1000);
    // Called directly in place of the timers, which cannot fire here because no event loop runs.
    w.OnTimerHide();
    EXPECT_FALSE(pFrame->isVisible());
    w.OnTimerShow();
    EXPECT_TRUE(pFrame->isVisible());

    // The chosen display again: no change, the same ring blinks again.
    w.OnTimerHide();
    press(QPoint(300, 100));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(w.highlightFrame(), pFrame);
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_TRUE(w.hideTimer().isActive());

    // Another display: a new ring there, the old one gone.
    QPointer<QFrame> pOld = pFrame;
    press(QPoint(100, 100));
    EXPECT_EQ(changes, QVector<int>({1, 0}));
    EXPECT_TRUE(pOld.isNull());
    ASSERT_NE(w.highlightFrame(), nullptr);
    EXPECT_EQ(w.highlightFrame()->geometry(), QRect(0, 0, 1920, 1080));
}

TEST_F(MonitorSelWidgetTest, ClicksOnAnOutlineOrBetweenRectanglesDoNothing)
{
    MonitorSelWidget &w = make({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    const QRect r = w.scaledRects()[1];
    // The first four points lie on the edge pixels of the second rectangle. x 202 falls in the gap
    // between 199 and 204, and y 20 is above both rectangles, which start at 47.
    for (const QPoint &p : {QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
                            QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom()),
                            QPoint(202, 100), QPoint(100, 20)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        press(p);
        EXPECT_TRUE(changes.isEmpty());
        EXPECT_EQ(w.highlightFrame(), nullptr);
    }
    // One pixel further in, at x 205, the click counts, so the outline is exactly one pixel wide
    // for clicks.
    press(QPoint(r.left() + 1, r.center().y()));
    EXPECT_EQ(changes, QVector<int>({1}));
}

TEST_F(MonitorSelWidgetTest, SelectionOutsideTheListCountsEveryClickAsAChange)
{
    // Index 5 matches neither display, so even a click on display 0, which is no change under the
    // default selection, is signalled.
    MonitorSelWidget &w = make({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}, 5);
    press(QPoint(100, 100));
    EXPECT_EQ(changes, QVector<int>({0}));
    EXPECT_EQ(w.selectedIndex(), 0);
}

TEST_F(MonitorSelWidgetTest, HidingRemovesTheRingAtOnce)
{
    MonitorSelWidget &w = make({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    // The chooser must really be showing, because hiding a widget that was never shown sends it no
    // hide event.
    w.show();
    press(QPoint(300, 100));
    QPointer<QFrame> pFrame = w.highlightFrame();
    ASSERT_FALSE(pFrame.isNull());
    w.hide();
    EXPECT_TRUE(pFrame.isNull());
    EXPECT_EQ(w.highlightFrame(), nullptr);
    EXPECT_FALSE(w.showTimer().isActive());
    // A late timer finds no ring.
    w.OnTimerShow();
    w.OnTimerHide();
    EXPECT_EQ(w.highlightFrame(), nullptr);

    // Destroyed with a ring up, it takes the ring along.
    w.show();
    // The selection is still display 1 from the first click, so this one raises a new ring on
    // display 0.
    press(QPoint(100, 100));
    pFrame = w.highlightFrame();
    // The ring has no parent, so Qt does not delete it along with the chooser; the chooser has to
    // do that itself.
    widget.reset();
    EXPECT_TRUE(pFrame.isNull());
}

TEST_F(MonitorSelWidgetTest, PaintsTheChosenDisplayBlue)
{
    MonitorSelWidget &w = make({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}, 1);
    QImage sImage(w.size(), QImage::Format_ARGB32);
    // Gives the image a known background, since a new QImage holds uninitialised pixels.
    sImage.fill(Qt::white);
    w.render(&sImage);
    // Just inside each outline, away from the labels.
    const QRect r0 = w.scaledRects()[0], r1 = w.scaledRects()[1];
    EXPECT_EQ(QColor(sImage.pixel(r0.left() + 4, r0.top() + 4)), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(sImage.pixel(r1.left() + 4, r1.top() + 4)), QColor(Qt::blue));
    EXPECT_EQ(QColor(sImage.pixel(r1.left(), r1.center().y())), QColor(Qt::darkGray));
    // The label is drawn in white on the chosen display.
    bool bWhite = false;
    // Looks for any bright pixel, because smoothed text need not contain pure white. The blue fill
    // has a lightness of about 127 and cannot pass 200, and the 4 pixel margin keeps the outline
    // out.
    for (int x = r1.left() + 4; x < r1.right() - 4 && !bWhite; ++x)
        for (int y = r1.top() + 4; y < r1.bottom() - 4 && !bWhite; ++y)
            bWhite = QColor(sImage.pixel(x, y)).lightness() > 200;
    EXPECT_TRUE(bWhite);
}

TEST_F(MonitorSelWidgetTest, LabelsTooWideForTheirRectanglesShrinkTheFont)
{
    for (bool bSmall : {false, true}) {
        SCOPED_TRACE(bSmall);
        // At 84 x 44 the miniature has 80 x 40, a scale of 1/48: each display becomes 40 wide and
        // its rectangle 36, too narrow for "1920 x 1080" at the normal font size.
        MonitorSelWidget &w = make({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}, 0,
                                   bSmall ? QSize(84, 44) : QSize(404, 204));
        testsupport::LogCapture sLog;
        QImage sImage(w.size(), QImage::Format_ARGB32);
        w.render(&sImage);
        // Expected at both sizes, which shows that the labels were measured; the new point size is
        // logged only where they had to shrink.
        EXPECT_TRUE(sLog.contains("minRatio ="));
        EXPECT_EQ(sLog.contains("newPointSizeF ="), bSmall);
    }
}

} // namespace
