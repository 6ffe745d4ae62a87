#include <QApplication>

#include <gtest/gtest.h>

// Every test binary has a QApplication, so widgets, screens and resources work; CTest sets
// QT_QPA_PLATFORM=offscreen and QT_FONT_DPI=96.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
