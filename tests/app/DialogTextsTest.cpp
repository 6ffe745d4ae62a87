// Every text of the dialogs, the calibration screen and the message boxes in each of the 23
// languages, measured against the room its widget gives it, with the fonts the program picks.
#include "SkyloFixture.h"
#include "app/AboutDlg.h"
#include "app/AlignmentDlg.h"
#include "app/ProgramStart.h"
#include "app/QtTranslation.h"
#include "app/WidgetTextFit.h"
#include "app/WizardDlg.h"
#include "control/CalibDlg.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "foundation/LanguageTable.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// Builds the real widgets and compares the space each text needs with the space it has. Misfits go
// into one list instead of stopping the test at the first, so a single run reports them across the
// languages. collectCuts handles a widget tree; collectBoxes hooks it into the message boxes that
// the code under test raises itself.
class DialogTextsTest : public SkyloFixture
{
protected:
    // The installed translation belongs to the whole process and would otherwise carry over into
    // tests that run after this one.
    ~DialogTextsTest() override { qttranslation::install(LanguageTable::kEnglish); }

    // Each shown text under pTop that does not fit its room, one line each.
    void collectCuts(QWidget *pTop, const QString &sWhere)
    {
        for (QWidget *w : pTop->findChildren<QWidget *>()) {
            // isVisibleTo asks whether the widget would show if pTop did, so stacked pages that
            // are not in front are left out. Each page has to be brought forward before it can be
            // measured.
            if (!w->isVisibleTo(pTop))
                continue;
            const QString sText = textfit::shownText(w);
            if (sText.isEmpty())
                continue;
            const QRect sRoom = textfit::room(w);
            const auto *pLabel = qobject_cast<const QLabel *>(w);
            // A wrapping label is laid out at its room's width with 10000 pixels of free height,
            // so too many lines turn up as excess height and one overlong word as excess width.
            const QSize sNeed =
                pLabel != nullptr && pLabel->wordWrap()
                    ? QFontMetrics(w->font())
                          .boundingRect(QRect(0, 0, sRoom.width(), 10000), Qt::TextWordWrap, sText)
                          .size()
                    : textfit::textSize(w->font(), sText);
            ++m_nMeasured;
            // Filling the room exactly still fits: 120 needed in 120 passes, 121 is listed.
            if (sNeed.width() > sRoom.width() || sNeed.height() > sRoom.height())
                m_sCuts << QStringLiteral("%1 %2 \"%3\": needs %4x%5, has %6x%7 at %8 pt")
                               .arg(sWhere, w->objectName(), sText)
                               .arg(sNeed.width())
                               .arg(sNeed.height())
                               .arg(sRoom.width())
                               .arg(sRoom.height())
                               .arg(w->font().pointSizeF());
        }
    }
    void collectBoxes(const QString &sWhere)
    {
        // The callback runs later, when a box is raised, so it keeps its own copy of sWhere. A new
        // call replaces the previous callback and with it the place named in the report.
        prompt.m_eachBox = [this, sWhere](QMessageBox *pBox) {
            pBox->show(); // lays the box out as it would show
            collectCuts(pBox, sWhere + " box");
            pBox->hide();
            ++m_nBoxes;
        };
    }

    QStringList m_sCuts;
    // Without a count, an empty m_sCuts could also mean that nothing was measured.
    int m_nMeasured = 0;
    int m_nBoxes = 0;
};

TEST_F(DialogTextsTest, EveryTextFitsItsWidgetInEveryLanguage)
{
    displays.setDisplays({QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)});
    // Ids count from 1 and table rows from 0, so id 1 is named by row 0 and id 23 by row 22.
    for (int nId = 1; nId <= LanguageTable::kCount; ++nId) {
        ConfigFileRW sStore;
        sStore.setLanguageID(nId);
        // runProgram is handed no store, so the language has to reach it through the saved
        // settings.
        sStore.saveConfig();
        LanguageData sLang;
        sLang.loadLanguageData(nId);
        const QString sLanguage = QString::fromLatin1(LanguageTable::row(nId - 1).code);

        // The already-running box, with the translation the program's start installs.
        collectBoxes(sLanguage + " start");
        ProgramStartHooks sHooks;
        // A lock held elsewhere sends runProgram down the path that shows the already-running box
        // and then ends the process; the empty exit hook keeps the test itself alive.
        sHooks.fnLock = [] { return platform::InstanceLockResult::HeldByAnother; };
        sHooks.fnExitProcess = [](int) {};
        runProgram(*qApp, sHooks);

        sStore.setNumOfCamDevice(1);
        sStore.setDeviceVersion(0, QStringLiteral("51.14"));
        {
            WizardDlg sWizard(nullptr, WizardDlg::Record{&sStore, &sLang});
            sWizard.initialize(false, QStringLiteral("51.14"));
            sWizard.show();
            for (int nPage = 0; nPage < 3; ++nPage) {
                sWizard.stackedWidget->setCurrentIndex(nPage);
                collectCuts(&sWizard, sLanguage + " wizard");
            }
            // Its two boxes: the question on a changed setting, the language notice.
            collectBoxes(sLanguage + " wizard");
            sWizard.stackedWidget->setCurrentIndex(0);
            sWizard.radioPlus->click();
            sWizard.clickNext();
            // Picks an entry other than nId - 1, because setting a combo box to its current index
            // signals no change: id 1 gives entry 1, and id 23 wraps round to entry 0.
            sWizard.comboLanguage->setCurrentIndex(nId % LanguageTable::kCount);
        }

        for (int nModules : {1, 2}) {
            sStore.setNumOfCamDevice(nModules);
            AlignmentDlg sView(nullptr, DialogData{&sStore, &sLang});
            sView.imageDisplay(true, 0);
            sView.show();
            // The single-module view is measured while its mask is being edited, the two-module
            // view as it first shows.
            if (nModules == 1) {
                sView.findChild<QPushButton *>(QStringLiteral("pushB"))->click();
                ASSERT_TRUE(sView.isMaskEdit());
            }
            collectCuts(&sView, sLanguage + " alignment");
        }

        AboutDlg sAbout;
        sAbout.setInfo(sLang.getTrayText(8), QStringLiteral("51.14   51.14"), sLang.getLanguageIndex());
        sAbout.show();
        collectCuts(&sAbout, sLanguage + " about");

        // The controller's boxes and the manual calibration screen.
        sStore.setNumOfCamDevice(1);
        skylomaincontrol sControl(&sStore, &sLang);
        collectBoxes(sLanguage + " controller");
        for (const QString &sText :
             {sLang.getMessageText(13), QStringLiteral("Please connect two projectors of same type."),
              QStringLiteral("Please check monitor resolution and alignment.")})
            sControl.showMessageBox(sText);
        CalibDlg *pCalib = sControl.m_psCalibDlg;
        ASSERT_NE(pCalib, nullptr);
        pCalib->setup(0, cpmMANUAL_SCREEN);
        // The fitted result must both claim to fit and pass a separate measurement against the
        // rectangle, so a wrong claim cannot hide a cut.
        const textfit::Fitted sInstructions = pCalib->instructions();
        const QSize sNeed = textfit::textSize(sInstructions.font, sInstructions.text);
        ++m_nMeasured;
        if (!sInstructions.fits || sNeed.width() > pCalib->instructionRect().width() ||
            sNeed.height() > pCalib->instructionRect().height())
            m_sCuts << sLanguage + " calibration screen: " + sInstructions.text;
        prompt.m_eachBox = nullptr;
    }
    // Per language one box at the start, two from the wizard and three from the controller: 6 x 23
    // = 138. A box that fails to appear, or an extra one, breaks the count.
    EXPECT_EQ(m_nBoxes, 6 * LanguageTable::kCount);
    // The wizard, the view with its two layouts, About and the boxes all have their texts.
    EXPECT_GT(m_nMeasured, 50 * LanguageTable::kCount);
    EXPECT_TRUE(m_sCuts.isEmpty()) << m_sCuts.join('\n').toStdString();
}

// Qt's standard texts (a message box's OK) follow the language, where Qt's installation has
// them; the others keep Qt's English.
TEST_F(DialogTextsTest, QtTextsComeInTheProgramsLanguageWhereQtHasThem)
{
    // Makes a new box at each call, so the text reflects the translation installed at that moment.
    const auto standardOk = [] {
        QMessageBox sBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok);
        return sBox.button(QMessageBox::Ok)->text();
    };
    const struct
    {
        // A table index, not a language id: 0 is id 1, Arabic, and 6 is id 7, English.
        int nIndex;
        bool bTranslated;
    } sCases[] = {{0, true},  {1, true},  {2, true},   {3, true},   {10, true},  {13, true},  {18, true},
                  {20, true}, {6, false}, {11, false}, {15, false}, {16, false}, {19, false}, {22, false}};
    for (const auto &c : sCases) {
        SCOPED_TRACE(c.nIndex);
        EXPECT_EQ(qttranslation::install(c.nIndex), c.bTranslated);
        // translate returns the source text when it finds no translation. The untranslated cases
        // follow translated ones, so they also show that install takes the previous language's
        // texts away.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel") != "Cancel", c.bTranslated);
    }
    qttranslation::install(LanguageTable::kEnglish);
    EXPECT_EQ(standardOk(), "OK");

    // The program's start installs them before its first box: Arabic has its own OK.
    ConfigFileRW sStore;
    sStore.setLanguageID(1);
    sStore.saveConfig();
    ProgramStartHooks sHooks;
    sHooks.fnLock = [] { return platform::InstanceLockResult::HeldByAnother; };
    sHooks.fnExitProcess = [](int) {};
    runProgram(*qApp, sHooks);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_NE(prompt.m_shown[0].button, "OK");
    // standardOk runs after the program has returned, so equal texts show that the box was already
    // built with the translation that is still installed.
    EXPECT_EQ(prompt.m_shown[0].button, standardOk());
}

} // namespace
