// The stroke smoother, the mask editor's painting and replay, and the mask's packing.
#include "app/CameraMaskImage.h"
#include "app/StrokeSmoother.h"
#include "app/maskDlg.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Delivers one event synchronously, so its effect can be checked on return. The buttons follow
// Qt's convention: a move names no button as its cause but reports the left one as held, while a
// release names the left one and reports none held.
void sendMouse(QWidget *pWidget, QEvent::Type eType, const QPoint &pt)
{
    const Qt::MouseButton eButton = eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons eButtons = eType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent sEvent(eType, pt, pWidget->mapToGlobal(pt), eButton, eButtons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &sEvent);
}

// A press, moves through the points, a release at the last one.
void stroke(QWidget *pWidget, const QVector<QPoint> &points)
{
    // The list must not be empty. The press uses up the first point, so the moves start at index
    // 1; a list of one point makes a plain click, with no move at all.
    sendMouse(pWidget, QEvent::MouseButtonPress, points.first());
    for (int i = 1; i < points.size(); ++i)
        sendMouse(pWidget, QEvent::MouseMove, points[i]);
    sendMouse(pWidget, QEvent::MouseButtonRelease, points.last());
}

// Gives nSteps + 1 points, both ends included; nSteps must be above zero. Each point is worked out
// from the start and not from its predecessor, so rounding to whole pixels does not add up. From x
// 100 to 300 in 40 steps gives 41 points, 5 px apart.
QVector<QPoint> line(QPoint from, QPoint to, int nSteps)
{
    QVector<QPoint> points;
    for (int i = 0; i <= nSteps; ++i)
        points << from + (to - from) * i / nSteps;
    return points;
}

// Reads one pixel of a packed mask: 80 bytes a row for 640 pixels, the leftmost pixel in the
// highest bit. Pixel (9, 3) is in byte 3 * 80 + 1 = 241, shifted right by 6, which is the bit
// 0x40. Coordinates outside 640 x 360 are not checked.
bool bit(const std::vector<unsigned char> &mask, int x, int y)
{
    return (mask[y * 80 + x / 8] >> (7 - x % 8)) & 1;
}

class MaskEditorTest : public ::testing::Test
{
protected:
    MaskEditorTest()
    {
        // The picture takes this size, which is also the camera's, so a pixel of the editor and a
        // bit of the packed mask have the same coordinates.
        editor.setMaskGeometry(QRect(100, 50, 640, 360));
        editor.show();
    }
    std::vector<unsigned char> packed() const
    {
        std::vector<unsigned char> mask(cameramask::kMaskBytes);
        cameramask::pack(editor.m_imgMask, mask.data());
        return mask;
    }

    maskDlg editor;
};

} // namespace

TEST(StrokeSmootherTest, StepsFollowTheSmoothedDistance)
{
    StrokeSmoother s;
    s.begin(40, 30);
    // A point that repeats the start has no distance to divide, yet gives one output point. The
    // test takes the number of points from outputCount(), not from the size of the returned
    // vector.
    const QVector<QPointF> &same = s.addPoint(40, 30);
    ASSERT_EQ(s.outputCount(), 1);
    EXPECT_EQ(same[0], QPointF(40, 30));
    EXPECT_EQ(s.smoothed(), QPointF(40, 30));

    // The newest two of the ten weights are about 0.38742 each.
    s.begin(0, 0);
    const QVector<QPointF> &out = s.addPoint(100, 0);
    // One new point at 100 after a start at 0 counts with the newest weight alone: 100 * 0.38742.
    EXPECT_NEAR(s.smoothed().x(), 38.742, 0.001);
    EXPECT_EQ(s.smoothed().y(), 0.0);
    // The distance 38.742 rounds to n = 39 pieces, and only the second half of the curve is put
    // out, from i = 39 / 2 = 19 on.
    ASSERT_EQ(s.outputCount(), 20); // n = 39, i = 19 to 38
    // From about P1 = (0, 0) towards P2 = S on the curve through P1 at its middle.
    for (int i = 0; i < 20; ++i) {
        const double t = (19 + i) / 39.0;
        // A parabola that is 0 at t = 0 and t = 0.5 and reaches S at t = 1. At i = 19 it gives
        // about -0.48, slightly behind P1, and at i = 38 about 35.8, so the last point stops short
        // of S.
        EXPECT_NEAR(out[i].x(), s.smoothed().x() * (2 * t * t - t), 0.001) << i;
        EXPECT_EQ(out[i].y(), 0.0);
    }
}

TEST(StrokeSmootherTest, LongStepsAreCutToFiftyPieces)
{
    // Raw steps giving smoothed steps of about 49 px and of 50.5 px or more.
    for (int nRaw : {127, 131, 500}) {
        SCOPED_TRACE(nRaw);
        StrokeSmoother s;
        s.begin(0, 0);
        // 127 * 0.38742 is 49.2, so 49 pieces, i = 24 to 48. 131 gives 50.75, which would round to
        // 51 and is cut to 50, i = 25 to 49, and so is 500. Both piece counts leave 25 points.
        s.addPoint(nRaw, 0);
        EXPECT_EQ(s.outputCount(), 25);
    }
    StrokeSmoother s;
    s.begin(0, 0);
    s.addPoint(0, 120); // about 46.49 px: 46 pieces, the second half of them
    // 46.49 + 0.5 is still below 47 and truncates to 46, so i runs from 23 to 45, which is 23
    // points. Rounding up to 47 would make 24.
    EXPECT_EQ(static_cast<int>(s.smoothed().y() + 0.5f), 46);
    EXPECT_EQ(s.outputCount(), 23);
}

TEST_F(MaskEditorTest, StartsEmptyAtAlphaOne)
{
    EXPECT_EQ(editor.geometry(), QRect(100, 50, 640, 360));
    EXPECT_EQ(editor.m_imgMask.size(), QSize(640, 360));
    EXPECT_EQ(editor.m_imgMask.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(editor.m_imgMask.pixel(320, 180)), 1);
    EXPECT_TRUE(editor.windowFlags() & Qt::Tool);
    EXPECT_TRUE(editor.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(editor.testAttribute(Qt::WA_TranslucentBackground));
    const std::vector<unsigned char> mask = packed();
    // The picture's alpha of 1 must not count as painted, so each byte of the packed mask is 0.
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), cameramask::kMaskBytes);
}

TEST_F(MaskEditorTest, StrokesPaintRedAndPackAlongTheirPath)
{
    stroke(&editor, line(QPoint(100, 100), QPoint(300, 100), 40));
    // A click paints a round dot and is recorded one pixel lower.
    stroke(&editor, {QPoint(500, 200)});
    ASSERT_EQ(editor.strokeCount(), 2);
    const QVector<MaskStroke> &records = editor.strokes();
    EXPECT_EQ(records.first().nKind, MaskStroke::ePress);
    EXPECT_EQ(records.last().nKind, MaskStroke::eRelease);
    // The click was at y = 200; the release record carries the extra pixel.
    EXPECT_EQ(records.last().y, 201.0);
    // Tags count strokes from 0, so the second stroke has tag 1.
    EXPECT_EQ(records.last().tag, 1);
    EXPECT_EQ(records.last().nPenWidth, 20);

    const std::vector<unsigned char> mask = packed();
    for (int x = 105; x <= 300; x += 5)
        EXPECT_TRUE(bit(mask, x, 100)) << x;
    // With a pen 20 wide the stroke reaches about 10 px to each side: 8 px above its middle is
    // painted, 15 px below it and 15 px before its start are not.
    EXPECT_TRUE(bit(mask, 200, 92));
    EXPECT_FALSE(bit(mask, 200, 115));
    EXPECT_FALSE(bit(mask, 85, 100));
    EXPECT_TRUE(bit(mask, 500, 200));
    EXPECT_TRUE(bit(mask, 500, 208));
    EXPECT_FALSE(bit(mask, 500, 214));
    EXPECT_FALSE(bit(mask, 400, 300));
    // The anti-aliased edges are not opaque and stay free.
    int nEdge = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int a = qAlpha(editor.m_imgMask.pixel(x, y));
            // Alpha 1 is the untouched background and 255 a fully covered pixel; what lies between
            // is a partly covered edge.
            if (a > 1 && a < 255) {
                ++nEdge;
                EXPECT_FALSE(bit(mask, x, y)) << x << "," << y;
            }
        }
    }
    // Without edge pixels the check in the loop would never run and would pass unnoticed.
    EXPECT_GT(nEdge, 20);
}

TEST_F(MaskEditorTest, EraserLeavesAlphaOneAndReplayPaintsTheSame)
{
    stroke(&editor, line(QPoint(50, 50), QPoint(400, 250), 30));
    stroke(&editor, line(QPoint(60, 300), QPoint(600, 60), 25));
    editor.slotEraserFree();
    // Crosses the first stroke, which at x = 200 has y = 50 + 150 * 200 / 350, about 136; that is
    // the pixel checked below. The click after it hits the same stroke near (380, 240), while
    // (300, 193) is far enough from both to stay painted.
    stroke(&editor, line(QPoint(200, 40), QPoint(200, 330), 20));
    stroke(&editor, {QPoint(380, 240)});
    // Erasing restores the background's alpha of 1, not 0, so an erased spot equals an untouched
    // one.
    EXPECT_EQ(editor.m_imgMask.pixel(200, 136), qRgba(0, 0, 0, 1));
    EXPECT_EQ(qAlpha(editor.m_imgMask.pixel(380, 240)), 1);
    const std::vector<unsigned char> mask = packed();
    EXPECT_FALSE(bit(mask, 200, 136));
    EXPECT_TRUE(bit(mask, 300, 193));

    // A deep copy, so the picture drawn live keeps its pixels while the editor paints its own
    // again. The comparison is exact, so the replay must repeat pen and eraser strokes in their
    // order, edges included.
    const QImage live = editor.m_imgMask.copy();
    editor.setMaskGeometry(QRect(100, 50, 640, 360));
    EXPECT_EQ(editor.m_imgMask, live);
    editor.slotDraw();
    EXPECT_FALSE(editor.isEraser());
}

TEST_F(MaskEditorTest, EraseAllClearsPictureAndStartsTagsAgain)
{
    stroke(&editor, line(QPoint(10, 10), QPoint(200, 200), 10));
    stroke(&editor, line(QPoint(10, 200), QPoint(200, 10), 10));
    // No stroke record stands behind this pixel, so dropping the records alone would not remove
    // it.
    editor.m_imgMask.setPixel(600, 300, qRgba(255, 0, 0, 255)); // as a received mask would be
    editor.slotEraserAll();
    EXPECT_TRUE(editor.strokes().isEmpty());
    EXPECT_EQ(editor.strokeCount(), 0);
    const std::vector<unsigned char> mask = packed();
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), cameramask::kMaskBytes);
    stroke(&editor, {QPoint(30, 30)});
    EXPECT_EQ(editor.strokes().first().tag, 0);
}

TEST_F(MaskEditorTest, MovesAndReleasesWithoutPressAreIgnored)
{
    sendMouse(&editor, QEvent::MouseMove, QPoint(20, 20));
    sendMouse(&editor, QEvent::MouseButtonRelease, QPoint(30, 30));
    EXPECT_TRUE(editor.strokes().isEmpty());
    EXPECT_EQ(editor.strokeCount(), 0);
    EXPECT_EQ(qAlpha(editor.m_imgMask.pixel(30, 30)), 1);
}

TEST(CameraMaskTest, PackAndPaintRoundTrip)
{
    std::vector<unsigned char> mask(cameramask::kMaskBytes);
    // The fixed seed gives the same bytes on each run.
    QRandomGenerator rng(14);
    for (unsigned char &b : mask)
        b = static_cast<unsigned char>(rng.bounded(256));
    // The first and last bytes are fixed so that the neighbours (1, 0) and (638, 359) are known to
    // be free. Pixel (639, 359) is bit 0 of byte 359 * 80 + 79 = 28799, the last one.
    mask[0] = 0x80;     // pixel (0, 0) only
    mask.back() = 0x01; // pixel (639, 359) only
    QImage image(640, 360, QImage::Format_ARGB32);
    image.fill(qRgba(240, 240, 240, 1));
    cameramask::paint(mask.data(), image);
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 1);
    EXPECT_EQ(image.pixel(639, 359), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(638, 359)), 1);

    // The filler lets a byte that pack() leaves unwritten show up as a difference from the mask.
    std::vector<unsigned char> back(cameramask::kMaskBytes, 0xEE);
    EXPECT_EQ(cameramask::pack(image, back.data()), cameramask::kMaskBytes);
    EXPECT_EQ(back, mask);
}

// A pixel counts when both its alpha and its red are 255; green and blue play no part, so white
// counts too. One step less in either, 254, already leaves it free.
TEST(CameraMaskTest, OnlyOpaqueFullRedIsExcluded)
{
    struct Case
    {
        QRgb pixel;
        bool bExcluded;
    };
    const Case cases[] = {{qRgba(255, 0, 0, 255), true},  {qRgba(255, 77, 200, 255), true},
                          {qRgba(255, 0, 0, 254), false}, {qRgba(254, 0, 0, 255), false},
                          {qRgba(0, 0, 0, 1), false},     {qRgba(255, 255, 255, 255), true}};
    for (const Case &c : cases) {
        QImage image(640, 360, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 0, 1));
        image.setPixel(9, 3, c.pixel);
        std::vector<unsigned char> mask(cameramask::kMaskBytes);
        cameramask::pack(image, mask.data());
        EXPECT_EQ(mask[3 * 80 + 1], c.bExcluded ? 0x40 : 0x00) << std::hex << c.pixel;
    }
}

TEST(CameraMaskTest, OtherSizesAreScaledToTheCamera)
{
    QImage image(1280, 720, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 1));
    // This 2 x 2 block in the far corner shrinks to the single camera pixel (639, 359) at half
    // size.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            image.setPixel(1278 + x, 718 + y, qRgba(255, 0, 0, 255));
    std::vector<unsigned char> mask(cameramask::kMaskBytes, 0xEE);
    EXPECT_EQ(cameramask::pack(image, mask.data()), cameramask::kMaskBytes);
    EXPECT_EQ(mask.back(), 0x01);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), cameramask::kMaskBytes - 1);

    // A smaller picture covers the camera too, and a null one gives an empty mask.
    QImage small(320, 180, QImage::Format_ARGB32);
    small.fill(qRgba(255, 0, 0, 255));
    cameramask::pack(small, mask.data());
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0xFF), cameramask::kMaskBytes);
    // The buffer is full of 0xFF from the step before, so the zeros found next were written by
    // this call.
    cameramask::pack(QImage(), mask.data());
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), cameramask::kMaskBytes);
}
