/*
 * Checks how LanguageData turns a language id into a row index, loads that row's texts and answers
 * indices outside its tables. Ids 1 to 23 give the row one below the id; the ids tested outside
 * that range follow the default QLocale, which therefore has to be set before loadLanguageData.
 * One object is loaded repeatedly within a test, so each load has to replace the texts and the
 * index of the one before.
 */
#include "foundation/LanguageData.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Restores the default locale after each test.
class LanguageDataTest : public ::testing::Test
{
protected:
    // The default locale belongs to the whole process. Left at German, it would change what id 0
    // loads in later tests of the same run.
    ~LanguageDataTest() override { QLocale::setDefault(QLocale::system()); }
    LanguageData m_data;
};

} // namespace

TEST_F(LanguageDataTest, LanguageIdsPickTheirRows)
{
    struct Case
    {
        // The id counts from 1 and the index from 0, so id 8 is expected at index 7.
        int id;
        int index;
        bool rightToLeft;
        const char *l1Tray; // T1 is never empty, so any loaded file shows
    };
    // Fixes the locale so that the ids without a row, 24, -3 and 0, give English at index 6 on
    // every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Case cases[] = {{1, 0, true, nullptr},           {7, 6, false, "Configuration"},
                          {8, 7, true, nullptr},           {11, 10, false, nullptr},
                          {23, 22, false, nullptr},        {24, 6, false, "Configuration"},
                          {-3, 6, false, "Configuration"}, {0, 6, false, "Configuration"}};
    for (const Case &c : cases) {
        m_data.loadLanguageData(c.id);
        EXPECT_EQ(m_data.getLanguageIndex(), c.index) << c.id;
        EXPECT_EQ(m_data.isRightToLeft(), c.rightToLeft) << c.id;
        EXPECT_FALSE(m_data.getTrayText(0).isEmpty()) << c.id;
        // A null text means that only the non-empty check above applies to this row.
        if (c.l1Tray) {
            EXPECT_EQ(m_data.getTrayText(0), c.l1Tray);
        }
    }
}

TEST_F(LanguageDataTest, SystemLocaleIsFollowedForIdZero)
{
    struct Case
    {
        QLocale locale;
        int index;
    };
    // The language alone does not decide the row. Chinese gives 3 for Taiwan and Hong Kong but 2
    // for China and Macau, and Norwegian gives 16 only for Bokmal. Greek and Nynorsk have no row
    // and fall back to English at 6.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), 10},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), 3},
        {QLocale(QLocale::Chinese, QLocale::HongKong), 3},
        {QLocale(QLocale::Chinese, QLocale::China), 2},
        {QLocale(QLocale::Chinese, QLocale::Macau), 2},
        {QLocale(QLocale::Greek, QLocale::Greece), 6},
        {QLocale(QLocale::NorwegianNynorsk, QLocale::Norway), 6},
        {QLocale(QLocale::NorwegianBokmal, QLocale::Norway), 16},
        {QLocale(QLocale::Persian, QLocale::Iran), 7},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), 18},
    };
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        m_data.loadLanguageData(0);
        EXPECT_EQ(m_data.getLanguageIndex(), c.index) << c.locale.name().toStdString();
        // One id above the last row and one negative id must follow the locale exactly as 0 does.
        for (int id : {24, -3}) {
            m_data.loadLanguageData(id);
            EXPECT_EQ(m_data.getLanguageIndex(), c.index) << c.locale.name().toStdString() << " id " << id;
        }
    }
}

TEST_F(LanguageDataTest, AccessorsAndOutOfRangeIndices)
{
    m_data.loadLanguageData(7);
    EXPECT_EQ(m_data.getMessageText(1), "Plenvar is already run.");
    EXPECT_EQ(m_data.getConfigText(29), "main");
    EXPECT_EQ(m_data.getTrayText(10), "Close");
    EXPECT_EQ(m_data.getConfigText(34), "Masking - Paint the area to be excluded");
    EXPECT_EQ(m_data.getCalibText(4), "Press 'Left' button to go back to previous mark.");
    EXPECT_EQ(m_data.getLanguageName(20), QString::fromUtf8("Pусский"));
    EXPECT_EQ(m_data.getLanguageName(20).at(0), QChar('P')); // Latin P
    EXPECT_EQ(m_data.getLanguageName(6), "English");
    // These are the first indices past the end: 21 messages, 11 tray, 38 configuration and 5
    // calibration texts, and 23 names. Like -1 below, they must give an empty text and not read
    // outside the table.
    EXPECT_TRUE(m_data.getMessageText(21).isEmpty());
    EXPECT_TRUE(m_data.getTrayText(11).isEmpty());
    EXPECT_TRUE(m_data.getConfigText(38).isEmpty());
    EXPECT_TRUE(m_data.getCalibText(5).isEmpty());
    EXPECT_TRUE(m_data.getLanguageName(23).isEmpty());
    EXPECT_TRUE(m_data.getMessageText(-1).isEmpty());
    EXPECT_TRUE(m_data.getTrayText(-1).isEmpty());
    EXPECT_TRUE(m_data.getConfigText(-1).isEmpty());
    EXPECT_TRUE(m_data.getCalibText(-1).isEmpty());
    EXPECT_TRUE(m_data.getLanguageName(-1).isEmpty());
}
