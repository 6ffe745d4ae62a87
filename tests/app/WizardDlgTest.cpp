// The set-up wizard on its own: pages, the settings page's decisions, leaving it, languages,
// the display group, scaling and right-to-left layout.
#include "app/WizardDlg.h"
#include "FakeDisplaySource.h"
#include "ScriptedMessagePrompt.h"
#include "TempDataFolder.h"
#include "app/MonitorSelWidget.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kEnglish = 7; // language id: index 6 + 1
// Language ids count from 1 and the entries of the language box from 0, so Korean, id 15, is entry
// 14.
constexpr int kArabic = 1;
constexpr int kPersian = 8;
constexpr int kKorean = 15;

class WizardDlgTest : public ::testing::Test
{
protected:
    WizardDlgTest()
    {
        lang.loadLanguageData(kEnglish);
        // A single display keeps the display group hidden unless a test sets up more.
        displays.setDisplays({QRect(0, 0, 1920, 1080)});
    }
    // The language tables are the process's: leave English behind.
    ~WizardDlgTest() override { lang.loadLanguageData(kEnglish); }

    // Builds a hidden wizard and counts its signals. The connections go away with the wizard, so
    // each new one is wired afresh, while the counters run on until a test resets them.
    WizardDlg &make()
    {
        wizard = std::make_unique<WizardDlg>(nullptr, WizardDlg::Record{&store, &lang});
        WizardDlg *w = wizard.get();
        QObject::connect(w, &WizardDlg::workingDoneFirm, [this] { ++nFirm; });
        QObject::connect(w, &WizardDlg::workingDoneFile, [this, w] {
            ++nFile;
            // Taken inside the signal, since afterwards it could not be told whether the mode was
            // cleared before or after the announcement.
            bForcedAtFile = w->m_bForcedMode;
        });
        QObject::connect(w, &WizardDlg::reStartDisplay, [this] { ++nDisplay; });
        QObject::connect(w, &WizardDlg::reStartACalibration, [this] { ++nAuto; });
        QObject::connect(w, &WizardDlg::reStartMCalibration, [this] { ++nManual; });
        QObject::connect(w, &WizardDlg::callClose, [this, w] {
            ++nClose;
            bVisibleAtClose = w->isVisible();
        });
        return *w;
    }
    // Reuses a wizard that is already there and initialises it again. A test that needs one built
    // for other displays or another language must reset the member first.
    WizardDlg &open(bool forced = false)
    {
        WizardDlg &w = wizard ? *wizard : make();
        w.initialize(forced, QString());
        w.show();
        return w;
    }
    static void key(QWidget *w, int nKey)
    {
        // The event goes straight to the widget, so neither focus nor an active window is needed.
        QKeyEvent sEvent(QEvent::KeyPress, nKey, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &sEvent);
    }
    // C and M take text numbers that count from 1, while the tables count from 0: C(12) is entry
    // 11 of the configuration texts.
    QString C(int n) const { return lang.getConfigText(n - 1); }
    QString M(int n) const { return lang.getMessageText(n - 1); }

    testsupport::TempDataFolder folder;
    testsupport::FakeDisplaySource displays;
    ScriptedMessagePrompt prompt;
    ConfigFileRW store;
    LanguageData lang;
    // The store and the language data above are handed over by pointer and must outlive the
    // wizard, which is why it comes after them.
    std::unique_ptr<WizardDlg> wizard;
    int nFirm = 0, nFile = 0, nDisplay = 0, nAuto = 0, nManual = 0, nClose = 0;
    // Both flags start at the value the tests do not want, so a signal that fails to arrive shows
    // up as a failure.
    bool bForcedAtFile = true;
    bool bVisibleAtClose = true;
};

TEST_F(WizardDlgTest, PagesTitlesAndButtons)
{
    WizardDlg &w = open();
    // nTitle and nNext are text numbers for C(). Number 12 is the Next caption and 14 is Finish,
    // which the button shows on the calibration page.
    struct Step
    {
        QPushButton *pButton;
        int nPage;
        int nTitle;
        bool bBack;
        int nNext;
    };
    // The rows form one walk, each starting on the page the row before reached: forward to the
    // end, back to the start and forward again. The first row has no button and checks the state
    // after opening.
    const Step sSteps[] = {
        {nullptr, WizardDlg::ePageSettings, 1, false, 12},
        {w.pushNext, WizardDlg::ePageAlignment, 2, true, 12},
        {w.pushNext, WizardDlg::ePageCalibration, 3, true, 14},
        {w.pushPre, WizardDlg::ePageAlignment, 2, true, 12},
        {w.pushPre, WizardDlg::ePageSettings, 1, false, 12},
        {w.pushNext, WizardDlg::ePageAlignment, 2, true, 12},
        {w.pushNext, WizardDlg::ePageCalibration, 3, true, 14},
    };
    for (const Step &s : sSteps) {
        SCOPED_TRACE(s.nPage);
        if (s.pButton != nullptr)
            s.pButton->click();
        EXPECT_EQ(w.currentPage(), s.nPage);
        EXPECT_EQ(w.stackedWidget->currentIndex(), s.nPage);
        EXPECT_EQ(w.windowTitle(), C(s.nTitle));
        EXPECT_EQ(w.pushPre->isEnabled(), s.bBack);
        EXPECT_EQ(w.pushNext->text(), C(s.nNext));
        EXPECT_EQ(w.pushCancel->text(), C(13));
    }
    // Literal texts, so that a wrong text number used by both the table and the wizard would still
    // be noticed.
    EXPECT_EQ(w.windowTitle(), "Plenvar Calibration");
    EXPECT_EQ(w.pushNext->text(), "Finish");

    // The page buttons lead on to the alignment view and the two calibrations.
    w.pushAutoCalib->click();
    w.pushManualCalib->click();
    // The two calibration buttons are on the last page and the view button on the one before, so
    // one step back is needed in between.
    w.pushPre->click();
    w.pushView->click();
    EXPECT_EQ(nDisplay, 1);
    EXPECT_EQ(nAuto, 1);
    EXPECT_EQ(nManual, 1);
    EXPECT_EQ(w.pushView->text(), "Alignment View");
    EXPECT_EQ(w.pushAutoCalib->text(), "Auto");
    EXPECT_EQ(w.pushManualCalib->text(), "Manual");
}

TEST_F(WizardDlgTest, FinishEmitsOnceHidesAndTheNextOpeningStartsOver)
{
    for (bool bForced : {false, true}) {
        SCOPED_TRACE(bForced);
        nFile = 0;
        // Set back to true, so that the false expected below has to come from this pass.
        bForcedAtFile = true;
        WizardDlg &w = open(bForced);
        for (int i = 0; i < 3; ++i)
            w.pushNext->click();
        EXPECT_EQ(nFile, 1);
        EXPECT_FALSE(bForcedAtFile); // cleared before the main window hears of it
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.currentPage(), WizardDlg::ePageFinished);
        // The finished state has no page of its own in the stack. The page number moves on while
        // the calibration page stays the current widget.
        EXPECT_EQ(w.stackedWidget->currentIndex(), WizardDlg::ePageCalibration);
        // Finished: Next and Back do nothing more.
        w.clickNext();
        w.clickPre();
        EXPECT_EQ(nFile, 1);
        EXPECT_EQ(w.currentPage(), WizardDlg::ePageFinished);
        // Leaving by Cancel announces its end through the event loop, so the loop has to run
        // before the absence of callClose proves anything.
        QCoreApplication::processEvents();
        EXPECT_EQ(nClose, 0);

        // The hidden wizard is initialised again without being built anew, and must drop the
        // finished state, the Finish caption and the last title.
        w.initialize(false, QString());
        EXPECT_EQ(w.currentPage(), WizardDlg::ePageSettings);
        EXPECT_EQ(w.stackedWidget->currentIndex(), WizardDlg::ePageSettings);
        EXPECT_EQ(w.pushNext->text(), "Next");
        EXPECT_EQ(w.windowTitle(), "Plenvar Configuration");
    }
}

TEST_F(WizardDlgTest, NextOnTheSettingsPage)
{
    struct Case
    {
        const char *name;
        bool bForced;
        bool bChange; // the pen type is changed to the plus pen
        int nAnswer;  // the question box's button, 0 the first
        bool bAsked;
        bool bStored; // the pending values reached the store and workingDoneFirm came
        int nPage;
    };
    // The first-run rows carry the answer for Cancel. If the question were asked after all,
    // nothing would be stored and the row would fail.
    const Case sCases[] = {
        {"normal, unchanged", false, false, 0, false, false, WizardDlg::ePageAlignment},
        {"normal, changed, store", false, true, 0, true, true, WizardDlg::ePageAlignment},
        {"normal, changed, cancel", false, true, 1, true, false, WizardDlg::ePageSettings},
        {"first run, unchanged", true, false, 1, false, true, WizardDlg::ePageAlignment},
        {"first run, changed", true, true, 1, false, true, WizardDlg::ePageAlignment},
    };
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.name);
        // The wizard is shared by the rows, so the stored pen goes back to 0 before it is opened.
        // Otherwise the click on the plus pen would be no change after a row that stored it.
        store.setPenSelect(0);
        nFirm = 0;
        prompt.m_shown.clear();
        prompt.m_nAnswer = c.nAnswer;
        WizardDlg &w = open(c.bForced);
        if (c.bChange)
            w.radioPlus->click();
        w.pushNext->click();

        // Has to stop the test on failure, because the block below reads entry 0.
        ASSERT_EQ(prompt.m_shown.size(), c.bAsked ? 1 : 0);
        if (c.bAsked) {
            EXPECT_EQ(prompt.m_shown[0].title, "Plenvar Configuration");
            EXPECT_EQ(prompt.m_shown[0].text, "The setting was changed. Will you proceed ?");
            EXPECT_EQ(prompt.m_shown[0].buttons, QStringList({"Finish", "Cancel"}));
            EXPECT_EQ(prompt.m_shown[0].defaultButton, "Finish");
        }
        // An unchanged first run still sends workingDoneFirm, whereas an unchanged normal run
        // sends nothing.
        EXPECT_EQ(nFirm, c.bStored ? 1 : 0);
        // Only a change that was also stored gives 1. In the cancelled row the store stays at 0
        // while the pending pen is 1, and the wizard remains on the settings page with Back
        // disabled.
        EXPECT_EQ(store.getPenSelect(), c.bStored && c.bChange ? 1 : 0);
        EXPECT_EQ(w.currentPage(), c.nPage);
        EXPECT_EQ(w.pushPre->isEnabled(), c.nPage == WizardDlg::ePageAlignment);
        // Kept for another try, or equal to what was stored.
        EXPECT_EQ(w.pendingPen(), c.bChange ? 1 : 0);
    }
}

TEST_F(WizardDlgTest, EachOfTheFiveSettingsCountsAsAChange)
{
    // The starting values differ from what the changes below set: the lens goes from 2 to 1, the
    // two checks from false to true, pen and monitor from 0 to 1.
    store.setLensSelect(2);
    store.setCheckCeiling(false);
    store.setCheckRear(false);
    store.setPenSelect(0);
    store.setMonitor(0);
    // Each entry touches one setting. The monitor is changed by a direct call, since the single
    // display offers no chooser.
    const std::function<void(WizardDlg &)> sChanges[] = {
        [](WizardDlg &w) { w.radioTALens->click(); }, [](WizardDlg &w) { w.checkCelling->click(); },
        [](WizardDlg &w) { w.checkRear->click(); },   [](WizardDlg &w) { w.radioPlus->click(); },
        [](WizardDlg &w) { w.changeMonitor(1); },
    };
    // The answer stores the change, so the next opening starts from it and its question can only
    // come from its own change.
    prompt.m_nAnswer = 0;
    for (const auto &change : sChanges) {
        prompt.m_shown.clear();
        WizardDlg &w = open();
        change(w);
        w.pushNext->click();
        EXPECT_EQ(prompt.m_shown.size(), 1);
    }
    EXPECT_EQ(store.getLensSelect(), 1);
    EXPECT_TRUE(store.getCheckCeiling());
    EXPECT_TRUE(store.getCheckRear());
    EXPECT_EQ(store.getPenSelect(), 1);
    EXPECT_EQ(store.getMonitor(), 1);
    // The counter is not reset in the loop, so it adds up one announcement for each of the five
    // changes.
    EXPECT_EQ(nFirm, 5);
}

TEST_F(WizardDlgTest, ClicksSetThePendingValuesAndAutoRunGoesToTheStoreAtOnce)
{
    WizardDlg &w = open();
    // The values do not follow the order of the buttons. TB, which stands for 0, is clicked last,
    // and the check from code further down builds on that.
    const std::pair<QRadioButton *, int> sLens[] = {
        {w.radioTALens, 1}, {w.radioTULens, 2}, {w.radioTBLens, 0}};
    for (const auto &l : sLens) {
        l.first->click();
        EXPECT_EQ(w.pendingLens(), l.second);
    }
    w.radioPlus->click();
    EXPECT_EQ(w.pendingPen(), 1);
    w.radioNormal->click();
    EXPECT_EQ(w.pendingPen(), 0);
    // Checked from code, nothing changes.
    w.radioTULens->setChecked(true);
    EXPECT_EQ(w.pendingLens(), 0);

    // This box bypasses the pending values. Its click reaches the store without Next, and Cancel
    // does not take it back.
    const bool bAutoRun = store.getStartProgram();
    w.checkAutoStart->click();
    EXPECT_EQ(store.getStartProgram(), !bAutoRun);
    w.pushCancel->click();
    EXPECT_EQ(store.getStartProgram(), !bAutoRun);
}

TEST_F(WizardDlgTest, CancelEscapeAndCloseInBothModes)
{
    enum Way
    {
        eCancel,
        eEscape,
        eClose
    };
    for (bool bForced : {false, true}) {
        for (Way eWay : {eCancel, eEscape, eClose}) {
            SCOPED_TRACE(testing::Message() << bForced << " " << eWay);
            nClose = 0;
            bVisibleAtClose = true;
            WizardDlg &w = open(bForced);
            if (eWay == eCancel)
                w.pushCancel->click();
            else if (eWay == eEscape)
                key(&w, Qt::Key_Escape);
            else
                w.close();
            EXPECT_FALSE(w.isVisible());
            QCoreApplication::processEvents();
            // A first run ends the program with Cancel or Escape; a close only hides the
            // wizard, which stays in its first-run mode until the next opening.
            const bool bEnds = bForced && eWay != eClose;
            EXPECT_EQ(nClose, bEnds ? 1 : 0);
            if (bEnds) {
                EXPECT_FALSE(bVisibleAtClose);
            }
            EXPECT_EQ(w.m_bForcedMode, bForced);
            EXPECT_EQ(nFirm + nFile, 0);
        }
    }
}

TEST_F(WizardDlgTest, EscapeWhileHiddenAndOtherKeysDoNothing)
{
    WizardDlg &w = make();
    // Initialised but not shown: first-run mode alone must not let Escape on a hidden wizard end
    // the program.
    w.initialize(true, QString());
    key(&w, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(nClose, 0);

    w.show();
    // Return and Enter would normally press a dialog's default button. Here they must neither turn
    // the page nor close the wizard.
    for (int nKey : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A}) {
        key(&w, nKey);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.currentPage(), WizardDlg::ePageSettings);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(nClose + nFirm, 0);
}

// A focused push button takes no Return or Enter either: only a click presses it.
TEST_F(WizardDlgTest, ReturnPressesNoButtonOnAnyPage)
{
    for (bool bForced : {false, true}) {
        WizardDlg &w = open(bForced);
        for (int nPage = WizardDlg::ePageSettings; nPage <= WizardDlg::ePageCalibration; ++nPage) {
            for (QPushButton *pButton : w.findChildren<QPushButton *>()) {
                if (!pButton->isVisibleTo(&w) || !pButton->isEnabled())
                    continue;
                SCOPED_TRACE(testing::Message()
                             << bForced << " page " << nPage << " " << pButton->objectName().toStdString());
                EXPECT_FALSE(pButton->autoDefault());
                pButton->setFocus();
                for (int nKey : {Qt::Key_Return, Qt::Key_Enter}) {
                    key(pButton, nKey);
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(w.isVisible());
                    EXPECT_EQ(w.currentPage(), nPage);
                    EXPECT_EQ(nFirm + nFile + nDisplay + nAuto + nManual + nClose, 0);
                    EXPECT_TRUE(prompt.m_shown.isEmpty());
                }
            }
            if (nPage < WizardDlg::ePageCalibration) {
                w.pushNext->click();
                nFirm = 0; // the first run stores on leaving the settings page
            }
        }
    }
}

TEST_F(WizardDlgTest, WizardDeletedBeforeItsEndArrivesEndsNothing)
{
    WizardDlg &w = open(true);
    w.pushCancel->click();
    // Deleted between the click and the processing of events, while the end is still under way.
    // The announcement must go down with the wizard and not reach a receiver afterwards.
    wizard.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(nClose, 0);
}

TEST_F(WizardDlgTest, LanguageChoiceIsStoredAndAnnouncedOnlyWhenTheUserChanges)
{
    store.setLanguageID(kEnglish);
    WizardDlg &w = open();
    // A second initialisation fills the language box again. That moves its current entry from
    // code, which must not be taken for a choice of the user.
    w.initialize(false, QString());
    EXPECT_TRUE(prompt.m_shown.isEmpty()); // refilling asks nothing
    ASSERT_EQ(w.comboLanguage->count(), 23);
    // The stored id 7 selects entry 6.
    EXPECT_EQ(w.comboLanguage->currentIndex(), 6);
    EXPECT_EQ(w.labelUseL->text(), lang.getLanguageName(6));
    // Each text once, however often the wizard was opened.
    EXPECT_EQ(w.textEditInfo1->toPlainText(), M(9));
    EXPECT_EQ(w.textEditInfo2->toPlainText(), M(10));
    EXPECT_EQ(w.textEditInfo3->toPlainText(), M(13));
    EXPECT_EQ(w.textEditInfo4->toPlainText(), M(12));
    EXPECT_EQ(w.labelInfo3->text(), M(11));

    // Entry 9 is stored as id 10 at once, without a click on Next. The message says that it takes
    // effect after a restart.
    w.comboLanguage->setCurrentIndex(9);
    EXPECT_EQ(store.getLanguageID(), 10);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, "This function will be activated after restarting.");
    EXPECT_EQ(prompt.m_shown[0].title, "Plenvar Configuration");
    // A plain notice: one button to dismiss it and no default button named.
    EXPECT_EQ(prompt.m_shown[0].buttons.size(), 1);
    EXPECT_TRUE(prompt.m_shown[0].defaultButton.isEmpty());
    // The texts stay those of the loaded language.
    EXPECT_EQ(w.labelUseL->text(), lang.getLanguageName(6));
    EXPECT_EQ(w.groupLanguage->title(), "Select Language");

    // Choosing the entry that is already current changes nothing, so no second message may come.
    w.comboLanguage->setCurrentIndex(9);
    EXPECT_EQ(prompt.m_shown.size(), 1);
    w.comboLanguage->setCurrentIndex(0);
    EXPECT_EQ(store.getLanguageID(), 1);
    EXPECT_EQ(prompt.m_shown.size(), 2);
}

TEST_F(WizardDlgTest, StoredModelOfAnotherEditionChecksTheHiddenButton)
{
    // Model 3 belongs to a button that is checked but hidden, so the three visible buttons all
    // appear unchecked.
    store.setLensSelect(3);
    WizardDlg &w = open();
    EXPECT_TRUE(w.radioArro->isChecked());
    EXPECT_TRUE(w.radioArro->isHidden());
    EXPECT_TRUE(w.radioCinda->isHidden());
    for (QRadioButton *b : {w.radioTBLens, w.radioTALens, w.radioTULens}) {
        EXPECT_FALSE(b->isChecked());
        EXPECT_FALSE(b->isHidden());
    }
    // The pending value equals the stored one, so Next asks nothing and 3 survives a visit to the
    // wizard.
    w.pushNext->click();
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_EQ(store.getLensSelect(), 3);

    // A value no button has leaves the previous check and passes through unchanged.
    store.setLensSelect(1);
    w.initialize(false, QString());
    store.setLensSelect(9);
    w.initialize(false, QString());
    EXPECT_TRUE(w.radioTALens->isChecked());
    // The pending value comes from the store and not from the checked button. Read from the
    // button, it would be 1 and Next would see a change.
    EXPECT_EQ(w.pendingLens(), 9);
    w.pushNext->click();
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_EQ(store.getLensSelect(), 9);
}

TEST_F(WizardDlgTest, DisplayGroupOnlyForOneModuleOnSeveralDisplays)
{
    struct Case
    {
        int nDisplays;
        int nModules;
        bool bShown;
    };
    // The group needs exactly one module and more than one display. Two displays with one module
    // show it, while two displays with none or with two modules do not.
    const Case sCases[] = {{1, 1, false}, {2, 1, true},  {3, 1, true},
                           {2, 0, false}, {2, 2, false}, {1, 0, false}};
    for (const Case &c : sCases) {
        SCOPED_TRACE(testing::Message() << c.nDisplays << " displays, " << c.nModules << " modules");
        QVector<QRect> sRects;
        for (int i = 0; i < c.nDisplays; ++i)
            sRects << QRect(1920 * i, 0, 1920, 1080);
        displays.setDisplays(sRects);
        store.setNumOfCamDevice(c.nModules);
        store.setMonitor(1);
        // Each row gets a wizard built after its displays and module count are set.
        wizard.reset();
        WizardDlg &w = open();
        EXPECT_EQ(!w.groupMonitor->isHidden(), c.bShown);
        EXPECT_EQ(w.groupMonitor->title(), "Select Display");
        // Initialised only when shown; the stored display is kept either way.
        EXPECT_EQ(w.widgetMonitorSel->selectedIndex(), c.bShown ? 1 : -1);
        EXPECT_EQ(w.widgetMonitorSel->scaledRects().size(), c.bShown ? c.nDisplays : 0);
        EXPECT_EQ(w.pendingMonitor(), 1);
    }
    // A chosen display becomes the pending one.
    QVector<QRect> sRects = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    displays.setDisplays(sRects);
    store.setNumOfCamDevice(1);
    store.setMonitor(0);
    WizardDlg &w = open();
    // The stored display is 0, so the 1 checked next can only come from this signal. It is emitted
    // by hand in place of a click in the miniature.
    emit w.widgetMonitorSel->selChanged(1);
    EXPECT_EQ(w.pendingMonitor(), 1);
}

TEST_F(WizardDlgTest, ScalesByThePrimaryScreensDpi)
{
    struct Case
    {
        double dpi;
        QSize size;
        QRect lens;
    };
    // Every length is multiplied by dpi / 96 and cut to a whole number. At 120 dpi the ratio is
    // 1.25: the height 450 becomes 562.5 and then 562, and the left edge 10 becomes 12.5 and then
    // 12.
    const Case sCases[] = {
        {96.0, QSize(560, 450), QRect(10, 150, 170, 120)},
        {120.0, QSize(700, 562), QRect(12, 187, 212, 150)},
        {144.0, QSize(840, 675), QRect(15, 225, 255, 180)},
    };
    // Filled by the 96 dpi row, which must therefore stay the first one. The other rows are
    // compared with it.
    QFont sFont;
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.dpi);
        // The first screen is the primary one; a second screen's DPI does not count.
        displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}, {c.dpi, 192.0});
        wizard.reset();
        // The wizard is not initialised or shown here, so the scaling has to be done by the time
        // it is built.
        WizardDlg &w = make();
        EXPECT_DOUBLE_EQ(w.dpiRatio(), c.dpi / 96.0);
        EXPECT_EQ(w.size(), c.size);
        // Equal minimum and maximum sizes keep the user from resizing a dialog whose parts have
        // fixed places.
        EXPECT_EQ(w.minimumSize(), c.size);
        EXPECT_EQ(w.maximumSize(), c.size);
        EXPECT_EQ(w.groupLens->geometry(), c.lens);
        EXPECT_EQ(w.stackedWidget->geometry(),
                  QRect(0, int(100 * w.dpiRatio()), int(560 * w.dpiRatio()), int(290 * w.dpiRatio())));
        EXPECT_EQ(w.label->geometry(), QRect(0, 0, int(560 * w.dpiRatio()), int(81 * w.dpiRatio())));
        EXPECT_EQ(w.pushNext->geometry(), QRect(int(460 * w.dpiRatio()), int(410 * w.dpiRatio()),
                                                int(80 * w.dpiRatio()), int(30 * w.dpiRatio())));
        // The chooser lays its miniature out for its scaled size.
        EXPECT_EQ(w.widgetMonitorSel->size(), QSize(int(200 * w.dpiRatio()), int(95 * w.dpiRatio())));
        // Fonts are not scaled.
        if (c.dpi == 96.0)
            sFont = w.groupLens->font();
        EXPECT_EQ(w.groupLens->font(), sFont);
        EXPECT_FALSE(w.label->pixmap(Qt::ReturnByValue).isNull());
        // The picture itself is stretched to the scaled label, so it fits at each ratio.
        EXPECT_TRUE(w.label->hasScaledContents());
    }
}

TEST_F(WizardDlgTest, RightToLeftForArabicAndPersianAndFontsByLanguage)
{
    struct Case
    {
        int nLanguageId;
        bool bRtl;
        const char *font;
    };
    const Case sCases[] = {{kArabic, true, "Tahoma"},
                           {kPersian, true, "Tahoma"},
                           {kEnglish, false, "Tahoma"},
                           {kKorean, false, "Malgun Gothic"}};
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.nLanguageId);
        lang.loadLanguageData(c.nLanguageId);
        wizard.reset();
        WizardDlg &w = make();
        // Must be read before initialize(), which moves the box in a right-to-left language.
        const int nCheckX = w.checkAutoStart->x();
        w.initialize(false, QString());
        w.initialize(false, QString()); // twice: positions mirror once
        const Qt::LayoutDirection eGroup = c.bRtl ? Qt::RightToLeft : Qt::LeftToRight;
        for (QGroupBox *g :
             {w.groupLens, w.groupBasic, w.groupLanguage, w.groupUpdate, w.groupAdjust, w.groupCalib})
            EXPECT_EQ(g->layoutDirection(), eGroup) << g->objectName().toStdString();
        // The dialog itself, the pen group and the display group keep left-to-right order in every
        // language.
        for (QWidget *v : std::initializer_list<QWidget *>{&w, w.groupPen, w.groupMonitor})
            EXPECT_EQ(v->layoutDirection(), Qt::LeftToRight) << v->objectName().toStdString();
        const QRect g = w.checkAutoStart->geometry();
        // Mirroring keeps the distance to the opposite edge: a box 100 wide at 10 in a group 300
        // wide would move to 190. Mirrored a second time it would be back at 10, which is what the
        // double initialisation above would reveal.
        EXPECT_EQ(g.x(), c.bRtl ? w.groupBasic->width() - nCheckX - g.width() : nCheckX);
        EXPECT_EQ(w.font().family(), c.font);
        EXPECT_EQ(w.groupLens->font().family(), c.font);
        EXPECT_EQ(w.comboLanguage->currentIndex(), c.nLanguageId - 1);
        EXPECT_EQ(w.windowTitle(), lang.getConfigText(0));
    }
}

// Runs the real box: Escape and the window's close leave it up; only a button ends it.
class EscapingPrompt : public MessagePrompt
{
public:
    int exec(QMessageBox *box) override
    {
        // Queued before the box opens, so it runs inside the box's own event loop. Tying it to the
        // box drops it if the box is gone by then.
        QTimer::singleShot(0, box, [this, box] {
            QKeyEvent sEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &sEscape);
            box->close();
            m_bStillOpen = box->isVisible();
            // This click is what ends exec() below; without it the test would hang. The visibility
            // has to be noted before it.
            box->buttons().value(1)->click();
        });
        return box->exec();
    }
    // Starts as false, so the test also fails if the box was never shown.
    bool m_bStillOpen = false;
};

TEST_F(WizardDlgTest, QuestionBoxEndsOnlyWithOneOfItsButtons)
{
    EscapingPrompt sPrompt;
    // Takes the place of the fixture's scripted prompt, which would answer without opening a real
    // box, until the handle is reset.
    auto sPromptInstall = messagePrompt.install(&sPrompt);
    WizardDlg &w = open();
    w.radioPlus->click();
    w.pushNext->click();
    sPromptInstall.reset();
    EXPECT_TRUE(sPrompt.m_bStillOpen);
    // The second button: nothing stored, still on the settings page.
    EXPECT_EQ(w.currentPage(), WizardDlg::ePageSettings);
    EXPECT_EQ(store.getPenSelect(), 0);
    EXPECT_EQ(nFirm, 0);
}

} // namespace

// Pictures of the settings page with the display chooser, for a person to look at: run with
// PLENVAR_SCREENSHOT_DIR set. Under Xvfb the desktop has one display, so the chooser shows
// only here.
TEST_F(WizardDlgTest, PicturesOfTheSettingsPageWithTheDisplayChooser)
{
    const QString sShots = qEnvironmentVariable("PLENVAR_SCREENSHOT_DIR");
    // An ordinary test run is reported as skipped here and writes no files.
    if (sShots.isEmpty())
        GTEST_SKIP() << "PLENVAR_SCREENSHOT_DIR not set";
    // Two displays and one module are what makes the display group appear. Their different sizes
    // show in the miniature.
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    store.setNumOfCamDevice(1);
    store.setMonitor(1);
    // One left-to-right and one right-to-left language, so both layouts can be looked at.
    for (int nLanguageId : {kEnglish, kPersian}) {
        lang.loadLanguageData(nLanguageId);
        wizard.reset();
        WizardDlg &w = open();
        ASSERT_FALSE(w.groupMonitor->isHidden());
        // The language id ends the file name, giving 7 for English and 8 for Persian. Saving
        // creates no folder, so the given one must exist already.
        EXPECT_TRUE(
            w.grab().save(QStringLiteral("%1/wizard-settings-displays-%2.png").arg(sShots).arg(nLanguageId)));
    }
}
