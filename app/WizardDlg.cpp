// The set-up wizard: construction, the texts of one opening, and its navigation.
#include "app/WizardDlg.h"

#include "app/DialogFont.h"
#include "app/MonitorSelWidget.h"
#include "app/WidgetTextFit.h"
#include "control/MessagePrompt.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "platform/DisplaySource.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Position of Korean in the zero-based language list; changeLanguage stores list position plus
// one, so Korean is stored as 15.
constexpr int kKoreanIndex = 14;
// The resolution at which the coordinates in setupUi apply unchanged. A screen at 120 dpi gives a
// ratio of 1.25.
constexpr double kDesignDpi = 96.0;
constexpr int kInfoLineHeight = 20;
constexpr const char *kInfoBackground = "background-color: rgb(240, 240, 240);";

// Text keys as table indexes: configuration text Cn is index n-1, and so on.
constexpr int C(int n)
{
    // C(14) gives 13. C goes with getConfigText, M with getMessageText and T with getTrayText; all
    // three return a plain int, so the compiler does not notice a key used with the wrong table.
    return n - 1;
}
constexpr int M(int n)
{
    return n - 1;
}
constexpr int T(int n)
{
    return n - 1;
}

// Creates a child at design coordinates, which are relative to the parent given here. The parent
// owns the widget, so nothing in this class deletes one. W needs a constructor that takes just the
// parent.
template <class W> W *make(QWidget *parent, const char *name, const QRect &geometry)
{
    W *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

// A read-only text box without a frame, on a grey ground, so that it reads as a caption and not as
// an input field. It stays empty until appendInfoText fills it.
QTextEdit *makeInfoBox(QWidget *parent, const char *name, const QRect &geometry)
{
    QTextEdit *box = make<QTextEdit>(parent, name, geometry);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setStyleSheet(QLatin1String(kInfoBackground));
    return box;
}

// Positions inside a group are fixed; a right-to-left group mirrors them, so that each
// caption stands on the reading side of what it names.
void setGroupDirection(QGroupBox *pGroup, Qt::LayoutDirection eDirection)
{
    // The direction doubles as the record of whether the children are mirrored already. Without
    // this test, every further opening in a right-to-left language would flip them back again.
    if (pGroup == nullptr || pGroup->layoutDirection() == eDirection)
        return;
    // The width is the scaled one, because the constructor has scaled the group and its children
    // before initialize first mirrors them. Scaling one without the other would push the children
    // off their mirrored places.
    const int width = pGroup->width();
    for (QObject *pChild : pGroup->children()) {
        QWidget *w = qobject_cast<QWidget *>(pChild);
        if (w == nullptr || w->isWindow())
            continue;
        // The gap on the left becomes the gap on the right. In the language group at design size,
        // 230 wide, labelUse at x 10 with width 115 moves to 230 - 10 - 115 = 105, and labelUseL
        // at 125 with width 95 moves to 10.
        const QRect g = w->geometry();
        w->move(width - g.x() - g.width(), g.y());
    }
    // Children without a direction of their own inherit this one, so check boxes and radio buttons
    // also draw their indicator on the other side.
    pGroup->setLayoutDirection(eDirection);
}

} // namespace

WizardDlg::WizardDlg(QWidget *parent, const Record &record)
    : QDialog(parent), m_psDataMgr(record.pDataMgr), m_psLangData(record.pLangData)
{
    // Every connect and scaling call below uses the form's pointers, which are null until this has
    // run.
    setupUi();
    // A title bar and system menu without a close button, and a fixed size.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);
    m_nPage = ePageSettings;
    m_bForcedMode = false;

    // The buttons are wired through clicked, which setChecked does not emit. So initialize can set
    // the check boxes and radio buttons from the store without running these slots, and without
    // clickAutoStart writing to the store.
    connect(pushCancel, &QPushButton::clicked, this, &WizardDlg::clickCancel);
    connect(pushPre, &QPushButton::clicked, this, &WizardDlg::clickPre);
    connect(pushNext, &QPushButton::clicked, this, &WizardDlg::clickNext);
    connect(pushUpdate, &QPushButton::clicked, this, &WizardDlg::clickUpdate);
    connect(pushView, &QPushButton::clicked, this, &WizardDlg::clickView);
    connect(pushAutoCalib, &QPushButton::clicked, this, &WizardDlg::clickAutoCalib);
    connect(pushManualCalib, &QPushButton::clicked, this, &WizardDlg::clickManualCalib);
    connect(radioTBLens, &QRadioButton::clicked, this, &WizardDlg::clickTBLens);
    connect(radioTALens, &QRadioButton::clicked, this, &WizardDlg::clickTALens);
    connect(radioTULens, &QRadioButton::clicked, this, &WizardDlg::clickTULens);
    connect(radioArro, &QRadioButton::clicked, this, &WizardDlg::clickArro);
    connect(radioCinda, &QRadioButton::clicked, this, &WizardDlg::clickCinda);
    connect(radioDefaultServer, &QRadioButton::clicked, this, &WizardDlg::clickDefaultServer);
    connect(radioOtherServer, &QRadioButton::clicked, this, &WizardDlg::clickOtherServer);
    connect(checkAutoStart, &QCheckBox::clicked, this, &WizardDlg::clickAutoStart);
    connect(checkCelling, &QCheckBox::clicked, this, &WizardDlg::clickCelling);
    connect(checkRear, &QCheckBox::clicked, this, &WizardDlg::clickRear);
    connect(radioNormal, &QRadioButton::clicked, this, &WizardDlg::clickNormal);
    connect(radioPlus, &QRadioButton::clicked, this, &WizardDlg::clickPlus);

    // Korean needs a font with Hangul; every other language uses the dialog font.
    const bool bKorean = m_psLangData != nullptr && m_psLangData->getLanguageIndex() == kKoreanIndex;
    // The font has to be set before the copy taken below and before initialize, since putText and
    // the info boxes ask the dialog for it.
    setFont(dialogfont::named(bKorean ? "Malgun Gothic" : "Tahoma"));

    // The primary screen is the first the platform lists.
    const QVector<platform::ScreenInfo> sScreens = platform::displaySource().screens();
    // With no screen listed the design resolution stands in, which gives a ratio of exactly 1 and
    // leaves the layout unscaled.
    const double dpi = sScreens.isEmpty() ? kDesignDpi : sScreens.first().logicalDpi;
    m_dpiRatio = dpi / kDesignDpi;
    qDebug() << "WizardDlg::WizardDlg(): m_dpiRatio =" << m_dpiRatio;
    // At a ratio of 1.25 the 560 x 450 design becomes 700 x 562; the half pixel of 562.5 is cut
    // off.
    setFixedSize(int(kDesignWidth * m_dpiRatio), int(kDesignHeight * m_dpiRatio));

    const QFont sFont = font();
    for (QWidget *w : std::initializer_list<QWidget *>{
             groupBasic,    groupLens,       groupLanguage, groupAdjust,    groupCalib,    groupMonitor,
             groupPen,      checkCelling,    checkRear,     checkAutoStart, radioTBLens,   radioTALens,
             radioTULens,   labelUse,        labelUseL,     labelSel,       comboLanguage, pushView,
             pushAutoCalib, pushManualCalib, labelInfo3,    radioNormal,    radioPlus})
        w->setFont(sFont);

    // The banner is scaled first and its picture then stretched to whatever size the label has, so
    // one picture serves every resolution.
    scaleGeometry(label);
    label->setPixmap(QPixmap(QStringLiteral(":/Skylo/vis")));
    label->setScaledContents(true);

    // Each widget must stand here once, since scaleGeometry multiplies the current geometry and a
    // second pass would scale it again. The three pages are absent because the stacked widget
    // sizes them itself.
    for (QWidget *w : std::initializer_list<QWidget *>{
             stackedWidget, groupBasic,    groupLens,        groupLanguage,   groupAdjust,    groupCalib,
             groupMonitor,  groupPen,      checkCelling,     checkRear,       checkAutoStart, radioTBLens,
             radioTALens,   radioTULens,   radioNormal,      radioPlus,       labelUse,       labelUseL,
             labelSel,      comboLanguage, widgetMonitorSel, textEditInfo1,   textEditInfo2,  pushView,
             textEditInfo3, textEditInfo4, pushAutoCalib,    pushManualCalib, labelInfo3,     pushCancel,
             pushNext,      pushPre})
        scaleGeometry(w);

    // This edition's choices: the three lens models and rear projection; no model names,
    // version labels or update server.
    for (QWidget *w :
         std::initializer_list<QWidget *>{radioTBLens, radioTALens, radioTULens, groupLens, checkRear})
        w->show();
    // An explicit hide survives the showing of the dialog. Hiding groupUpdate takes all its
    // children off the screen with it, and the two radio buttons free the rows they share with the
    // lens models.
    for (QWidget *w : std::initializer_list<QWidget *>{radioArro, radioCinda, labelSWVersion, labelHWVersion,
                                                       textEditInfo, groupUpdate})
        w->hide();

    qDebug() << "WizardDlg::WizardDlg(): lens buttons" << radioTBLens->geometry() << radioTALens->geometry()
             << radioTULens->geometry();

    // Wired while the list is still empty. Each initialize takes this connection off while it
    // refills the list and puts it back at its end.
    connect(comboLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardDlg::changeLanguage);
    connect(comboServerList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardDlg::changeServerList);
    // Selecting a display changes just the pending number; the store receives it in storePending.
    connect(widgetMonitorSel, &MonitorSelWidget::selChanged, this, &WizardDlg::changeMonitor);
}

WizardDlg::~WizardDlg() = default;

void WizardDlg::setupUi()
{
    setObjectName(QStringLiteral("WizardDlg"));
    // Everything in this method is in design units for a dialog of 560 x 450. The constructor
    // applies the screen's ratio afterwards, so new widgets belong here unscaled and in the
    // constructor's scaling list.
    resize(kDesignWidth, kDesignHeight);
    setFont(dialogfont::named("Tahoma"));

    label = make<QLabel>(this, "label", QRect(0, 0, 560, 81));
    label->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    label->setFrameShape(QFrame::Panel);

    stackedWidget = make<QStackedWidget>(this, "stackedWidget", QRect(0, 100, 560, 290));
    stackedWidget->setFrameShape(QFrame::Box);
    stackedWidget->setLineWidth(1);
    // The pages are created without a parent; addWidget hands them to the stacked widget, which
    // then owns them.
    page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    page_2 = new QWidget();
    page_2->setObjectName(QStringLiteral("page_2"));
    page_3 = new QWidget();
    page_3->setObjectName(QStringLiteral("page_3"));
    // The order of adding must match the Page enum, because its values are passed straight to
    // setCurrentIndex: settings 0, alignment 1, calibration 2.
    stackedWidget->addWidget(page);
    stackedWidget->addWidget(page_2);
    stackedWidget->addWidget(page_3);

    pushCancel = make<QPushButton>(this, "pushCancel", QRect(20, 410, 100, 30));
    pushPre = make<QPushButton>(this, "pushPre", QRect(360, 410, 80, 30));
    pushNext = make<QPushButton>(this, "pushNext", QRect(460, 410, 80, 30));

    // Settings page.
    groupBasic = make<QGroupBox>(page, "groupBasic", QRect(10, 10, 300, 120));
    checkAutoStart = make<QCheckBox>(groupBasic, "checkAutoStart", QRect(15, 30, 275, 22));
    checkCelling = make<QCheckBox>(groupBasic, "checkCelling", QRect(15, 60, 275, 22));
    checkRear = make<QCheckBox>(groupBasic, "checkRear", QRect(15, 90, 275, 22));

    groupLanguage = make<QGroupBox>(page, "groupLanguage", QRect(320, 10, 230, 120));
    labelUse = make<QLabel>(groupLanguage, "labelUse", QRect(10, 32, 115, 24));
    labelUseL = make<QLabel>(groupLanguage, "labelUseL", QRect(125, 32, 95, 24));
    labelUseL->setAlignment(Qt::AlignCenter);
    // Disabled because it only displays the language in use; the choice is made in comboLanguage
    // below it.
    labelUseL->setEnabled(false);
    labelSel = make<QLabel>(groupLanguage, "labelSel", QRect(10, 74, 90, 24));
    comboLanguage = make<QComboBox>(groupLanguage, "comboLanguage", QRect(100, 74, 120, 24));

    // Radio buttons with the same parent exclude one another. Keeping the lens and pen buttons in
    // separate group boxes is what lets one of each be checked at the same time.
    groupLens = make<QGroupBox>(page, "groupLens", QRect(10, 150, 170, 120));
    radioTBLens = make<QRadioButton>(groupLens, "radioTBLens", QRect(8, 30, 160, 22));
    radioTALens = make<QRadioButton>(groupLens, "radioTALens", QRect(8, 60, 160, 22));
    radioTULens = make<QRadioButton>(groupLens, "radioTULens", QRect(8, 90, 160, 22));
    // These two occupy the same rows as the first two lens buttons, at y 30 and 60, so one set has
    // to be hidden; the constructor sees to that.
    radioArro = make<QRadioButton>(groupLens, "radioArro", QRect(10, 30, 155, 22));
    radioCinda = make<QRadioButton>(groupLens, "radioCinda", QRect(10, 60, 155, 22));

    groupPen = make<QGroupBox>(page, "groupPen", QRect(189, 150, 120, 121));
    radioNormal = make<QRadioButton>(groupPen, "radioNormal", QRect(10, 30, 105, 22));
    radioPlus = make<QRadioButton>(groupPen, "radioPlus", QRect(10, 80, 105, 22));

    groupMonitor = make<QGroupBox>(page, "groupMonitor", QRect(320, 150, 230, 120));
    widgetMonitorSel = make<MonitorSelWidget>(groupMonitor, "widgetMonitorSel", QRect(10, 20, 200, 95));

    labelSWVersion = make<QLabel>(page, "labelSWVersion", QRect(350, 220, 200, 30));
    labelSWVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelHWVersion = make<QLabel>(page, "labelHWVersion", QRect(350, 250, 200, 30));
    labelHWVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Placed at x 570, to the right of the 560 wide design area.
    groupUpdate = make<QGroupBox>(page, "groupUpdate", QRect(570, 10, 230, 260));
    radioDefaultServer = make<QRadioButton>(groupUpdate, "radioDefaultServer", QRect(10, 25, 210, 22));
    radioOtherServer = make<QRadioButton>(groupUpdate, "radioOtherServer", QRect(10, 50, 210, 22));
    comboServerList = make<QComboBox>(groupUpdate, "comboServerList", QRect(10, 75, 210, 24));
    comboServerList->setEditable(true);
    comboServerList->setEnabled(false);
    pushUpdate = make<QPushButton>(groupUpdate, "pushUpdate", QRect(120, 105, 100, 28));
    pushUpdate->setEnabled(false);
    textEditInfo = makeInfoBox(groupUpdate, "textEditInfo", QRect(10, 140, 210, 110));

    // Alignment page.
    groupAdjust = make<QGroupBox>(page_2, "groupAdjust", QRect(20, 20, 520, 250));
    textEditInfo1 = makeInfoBox(groupAdjust, "textEditInfo1", QRect(30, 40, 470, 60));
    textEditInfo2 = makeInfoBox(groupAdjust, "textEditInfo2", QRect(30, 110, 470, 60));
    pushView = make<QPushButton>(groupAdjust, "pushView", QRect(160, 200, 190, 30));
    labelInfo1 = make<QLabel>(groupAdjust, "labelInfo1", QRect(10, 40, 16, 16));
    labelInfo2 = make<QLabel>(groupAdjust, "labelInfo2", QRect(10, 110, 16, 16));

    // Calibration page.
    groupCalib = make<QGroupBox>(page_3, "groupCalib", QRect(20, 20, 520, 250));
    labelInfo3 = make<QLabel>(groupCalib, "labelInfo3", QRect(30, 30, 480, 20));
    textEditInfo3 = makeInfoBox(groupCalib, "textEditInfo3", QRect(30, 60, 470, 60));
    textEditInfo4 = makeInfoBox(groupCalib, "textEditInfo4", QRect(30, 130, 470, 60));
    pushAutoCalib = make<QPushButton>(groupCalib, "pushAutoCalib", QRect(130, 210, 100, 30));
    pushManualCalib = make<QPushButton>(groupCalib, "pushManualCalib", QRect(300, 210, 100, 30));
    labelInfo4 = make<QLabel>(groupCalib, "labelInfo4", QRect(10, 60, 16, 16));
    labelInfo5 = make<QLabel>(groupCalib, "labelInfo5", QRect(10, 130, 16, 16));

    // Only a click presses a button: a dialog's push buttons would otherwise take Return
    // whenever one of them has the focus.
    for (QPushButton *pButton : findChildren<QPushButton *>()) {
        // findChildren looks through all levels, so the buttons inside the pages are reached too.
        // A button created after this loop would keep the automatic default of dialogs.
        pButton->setAutoDefault(false);
        pButton->setDefault(false);
    }

    // The placeholder texts need every widget to exist, so this comes after the whole form is
    // built.
    retranslateUi();
    stackedWidget->setCurrentIndex(ePageSettings);
}

void WizardDlg::retranslateUi()
{
    // Placeholders only: initialize writes the language's texts over them.
    setWindowTitle(QStringLiteral("Configuration"));
    pushCancel->setText(QStringLiteral("Cancel"));
    pushPre->setText(QStringLiteral("Back"));
    pushNext->setText(QStringLiteral("Next"));
    groupBasic->setTitle(QStringLiteral("Option"));
    checkAutoStart->setText(QStringLiteral("Auto Run"));
    checkCelling->setText(QStringLiteral("Ceiling"));
    checkRear->setText(QStringLiteral("Rear"));
    groupLanguage->setTitle(QStringLiteral("Language"));
    groupLens->setTitle(QStringLiteral("Model"));
    radioArro->setText(QStringLiteral("Arro"));
    radioCinda->setText(QStringLiteral("Cinda"));
    groupPen->setTitle(QStringLiteral("Pen"));
    groupMonitor->setTitle(QStringLiteral("Display"));
    groupUpdate->setTitle(QStringLiteral("Update"));
    groupAdjust->setTitle(QStringLiteral("Alignment"));
    pushView->setText(QStringLiteral("View"));
    groupCalib->setTitle(QStringLiteral("Calibration"));
    pushAutoCalib->setText(QStringLiteral("Auto"));
    pushManualCalib->setText(QStringLiteral("Manual"));
}

void WizardDlg::scaleGeometry(QWidget *pWidget)
{
    if (pWidget == nullptr)
        return;
    // The position is relative to the parent, so a child and its group can be scaled independently
    // and still fit. At 1.25, pushNext at (460, 410) sized 80 x 30 becomes (575, 512) sized 100 x
    // 37.
    const QRect g = pWidget->geometry();
    // Truncated toward zero, as the dialog's size is.
    pWidget->setGeometry(int(g.x() * m_dpiRatio), int(g.y() * m_dpiRatio), int(g.width() * m_dpiRatio),
                         int(g.height() * m_dpiRatio));
}

void WizardDlg::putText(QWidget *pWidget, const QString &sText)
{
    // The font passed is the dialog's own and not the widget's current one, so each new text is
    // fitted starting from the same font whatever an earlier fitting did.
    textfit::fitWidget(pWidget, sText, font());
}

void WizardDlg::appendInfoText(QTextEdit *pBox, const QString &sText)
{
    // The cursor is a copy, so the box's visible cursor is not moved by this. Inserting at the
    // start puts the text before anything already there, which is why initialize clears the boxes
    // first.
    QTextCursor sCursor = pBox->textCursor();
    sCursor.movePosition(QTextCursor::Start);
    QTextBlockFormat sFormat = sCursor.blockFormat();
    // The format is set on the block before the text goes in. Line feeds in the text start new
    // blocks that take over this format, so all paragraphs get the same line height and
    // justification.
    sFormat.setLineHeight(kInfoLineHeight, QTextBlockFormat::FixedHeight);
    sFormat.setAlignment(Qt::AlignJustify);
    sCursor.setBlockFormat(sFormat);
    sCursor.insertText(sText);
}

void WizardDlg::initialize(bool forced, const QString &firmwareVersion)
{
    // Has to run before each opening, since it resets the page, the texts and the pending values.
    // Unlike the constructor, which accepts a null language table, it needs both pointers to be
    // valid.
    m_bForcedMode = forced;
    m_sFirmwareVersion = firmwareVersion;
    // Refilling the language list must not count as the user's choice.
    disconnect(comboLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &WizardDlg::changeLanguage);

    // The boxes still hold the texts of the previous opening, and appendInfoText would add the new
    // ones in front of them.
    for (QTextEdit *pBox : {textEditInfo, textEditInfo1, textEditInfo2, textEditInfo3, textEditInfo4}) {
        pBox->clear();
        pBox->setFont(font());
    }
    comboLanguage->clear();

    const LanguageData &L = *m_psLangData;
    const ConfigFileRW &S = *m_psDataMgr;
    setWindowTitle(L.getConfigText(C(1)));
    // The configuration texts of all three pages by their keys.
    const std::pair<QWidget *, int> sTexts[] = {
        {pushPre, C(11)},         {pushNext, C(12)},    {pushCancel, C(13)},    {groupLens, C(25)},
        {radioTBLens, C(17)},     {radioTULens, C(18)}, {radioTALens, C(21)},   {groupPen, C(32)},
        {radioNormal, C(33)},     {radioPlus, C(34)},   {groupBasic, C(4)},     {checkAutoStart, C(5)},
        {checkCelling, C(19)},    {checkRear, C(20)},   {groupLanguage, C(22)}, {labelUse, C(23)},
        {labelSel, C(24)},        {groupAdjust, C(26)}, {groupCalib, C(27)},    {pushAutoCalib, C(16)},
        {pushManualCalib, C(15)}, {groupMonitor, C(31)}};
    for (const auto &sText : sTexts)
        putText(sText.first, L.getConfigText(sText.second));
    // The settings page is the first, so there is nothing to go back to until clickNext leaves it.
    pushPre->setEnabled(false);

    // A value outside the buttons checks none, so the previous check stays.
    switch (S.getLensSelect()) {
    case 0:
        radioTBLens->setChecked(true);
        break;
    case 1:
        radioTALens->setChecked(true);
        break;
    case 2:
        radioTULens->setChecked(true);
        break;
    // This button is hidden by the constructor. Checking it clears the three visible ones, because
    // they share a parent, so a stored 3 shows no lens model as chosen.
    case 3:
        radioArro->setChecked(true);
        break;
    default:
        break;
    }
    if (S.getPenSelect() == 0)
        radioNormal->setChecked(true);
    else if (S.getPenSelect() == 1)
        radioPlus->setChecked(true);
    // Auto start has no pending copy: clickAutoStart writes it to the store at once. The other two
    // boxes are copied to members further down.
    checkAutoStart->setChecked(S.getStartProgram());
    checkCelling->setChecked(S.getCheckCeiling());
    checkRear->setChecked(S.getCheckRear());

    // A row number in the list is the language index, and changeLanguage relies on that when it
    // turns a row into a stored ID.
    for (int i = 0; i < 23; ++i)
        comboLanguage->addItem(L.getLanguageName(i));
    comboLanguage->setCurrentIndex(L.getLanguageIndex());
    putText(labelUseL, L.getLanguageName(L.getLanguageIndex()));

    groupUpdate->setTitle(L.getConfigText(C(8)));
    radioDefaultServer->setText(L.getConfigText(C(9)));
    radioOtherServer->setText(L.getConfigText(C(10)));
    pushUpdate->setText(L.getConfigText(C(7)));
    // Disabled again at each opening, as in setupUi.
    pushUpdate->setEnabled(false);

    labelSWVersion->setText(QStringLiteral("Driver Version : ") + QCoreApplication::applicationVersion());
    labelHWVersion->setText(QStringLiteral("Firmware Version : ") + m_sFirmwareVersion);

    appendInfoText(textEditInfo1, L.getMessageText(M(9)));
    appendInfoText(textEditInfo2, L.getMessageText(M(10)));
    putText(pushView, L.getTrayText(T(2)));

    putText(labelInfo3, L.getMessageText(M(11)));
    appendInfoText(textEditInfo3, L.getMessageText(M(13)));
    appendInfoText(textEditInfo4, L.getMessageText(M(12)));

    // The visible page and m_nPage must be set together: clickNext and clickPre decide by the
    // number, not by what the stacked widget shows.
    stackedWidget->setCurrentIndex(ePageSettings);
    m_nPage = ePageSettings;

    // From here the slots change these copies while the store keeps the old values. An opening
    // that was cancelled leaves its choices in the members, and this reload discards them.
    m_nLensSelect = S.getLensSelect();
    m_bCheckCeiling = S.getCheckCeiling();
    m_bCheckRear = S.getCheckRear();
    m_nPenSelect = S.getPenSelect();
    m_nMonitor = S.getMonitor();

    // Arabic and Persian; the pen and display groups keep their order on purpose (pictures
    // of the desktop and of pens do not mirror).
    const Qt::LayoutDirection eDirection = L.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Mirroring comes after the constructor's scaling and works in both directions, so a return to
    // a left-to-right language restores the design positions.
    for (QGroupBox *pGroup : {groupLens, groupBasic, groupLanguage, groupUpdate, groupAdjust, groupCalib})
        setGroupDirection(pGroup, eDirection);

    // An earlier opening may have shown the group, so it starts hidden each time. While it stays
    // hidden the pending display is the stored one just loaded.
    groupMonitor->hide();
    // The display matters only to a single module; two modules span two displays.
    if (platform::displaySource().monitorCount() > 1 && S.getNumOfCamDevice() == 1) {
        groupMonitor->show();
        widgetMonitorSel->initialize(m_psLangData, S.getMonitor());
    }

    // Together with the disconnect above this keeps exactly one connection. Without that
    // disconnect each opening would add another, and one choice would run changeLanguage several
    // times.
    connect(comboLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardDlg::changeLanguage);
}

bool WizardDlg::askToStore()
{
    // Returns true to store and false to stay. The store button carries the same text, C(14), that
    // clickNext puts on the Next button of the last page.
    QMessageBox sBox(QMessageBox::Information, windowTitle(), m_psLangData->getMessageText(M(5)),
                     QMessageBox::NoButton, nullptr);
    // Two answers and no escape: the box ends only with one of them.
    QPushButton *pStore = sBox.addButton(m_psLangData->getConfigText(C(14)), QMessageBox::ActionRole);
    sBox.addButton(m_psLangData->getConfigText(C(13)), QMessageBox::ActionRole);
    // Return in the box therefore means store.
    sBox.setDefaultButton(pStore);
    const int result = messagePrompt().exec(&sBox);
    // A box that ran reports the button; an answering prompt the button's index.
    if (sBox.clickedButton() != nullptr)
        return sBox.clickedButton() == pStore;
    // Index 0 is the button added first, so the store button has to remain the first addButton
    // call.
    return result == 0;
}

void WizardDlg::storePending()
{
    // The values go into the store before the signal, so a directly connected receiver finds them
    // there. All five are handed over, whether or not each one changed.
    m_psDataMgr->setLensSelect(m_nLensSelect);
    m_psDataMgr->setCheckCeiling(m_bCheckCeiling);
    m_psDataMgr->setCheckRear(m_bCheckRear);
    m_psDataMgr->setPenSelect(m_nPenSelect);
    m_psDataMgr->setMonitor(m_nMonitor);
    emit workingDoneFirm();
}

void WizardDlg::clickNext()
{
    // Each page is left in its own way: settings may store, alignment just moves on, and
    // calibration closes the wizard. The shared step below then advances the page number.
    if (m_nPage == ePageSettings) {
        // A forced run stores without asking, even when nothing was changed.
        bool bStore = m_bForcedMode;
        if (!m_bForcedMode) {
            const ConfigFileRW &S = *m_psDataMgr;
            // Compares values and not clicks. With lens 0 stored, choosing 1 and then 0 again
            // counts as unchanged and asks nothing, while leaving it at 1 brings up the question.
            const bool bChanged = S.getLensSelect() != m_nLensSelect || S.getMonitor() != m_nMonitor ||
                                  S.getCheckCeiling() != m_bCheckCeiling ||
                                  S.getCheckRear() != m_bCheckRear || S.getPenSelect() != m_nPenSelect;
            if (bChanged) {
                // Declining keeps the user on the settings page with the pending choices intact,
                // so the next click on Next asks again unless they are set back.
                if (!askToStore())
                    return;
                bStore = true;
            }
        }
        if (bStore)
            storePending();
        // Reached only when the settings page is really left, since a declined question has
        // returned above.
        pushPre->setEnabled(true);
    } else if (m_nPage == ePageCalibration) {
        m_bForcedMode = false;
        emit workingDoneFile();
        hide();
    } else if (m_nPage != ePageAlignment) {
        return; // finished: nothing until the next initialize
    }

    // From calibration the number goes from 2 to 3, ePageFinished, for which the stack has no
    // page. Hence the test below, and hence further clicks do nothing until initialize sets 0
    // again.
    ++m_nPage;
    if (m_nPage <= ePageCalibration)
        stackedWidget->setCurrentIndex(m_nPage);
    if (m_nPage == ePageAlignment) {
        setWindowTitle(m_psLangData->getConfigText(C(2)));
    } else if (m_nPage == ePageCalibration) {
        setWindowTitle(m_psLangData->getConfigText(C(3)));
        // On the last page the button closes the wizard and says so; clickPre puts the usual text
        // back.
        putText(pushNext, m_psLangData->getConfigText(C(14)));
    }
}

void WizardDlg::clickPre()
{
    // The settings page has no predecessor, and after finishing there is no way back. On the other
    // two pages the number can be lowered without going below 0.
    if (m_nPage != ePageAlignment && m_nPage != ePageCalibration)
        return;
    if (m_nPage == ePageCalibration)
        putText(pushNext, m_psLangData->getConfigText(C(12)));
    // Going back neither stores nor discards anything. The caption test above must come first,
    // because it needs the number of the page being left.
    --m_nPage;
    stackedWidget->setCurrentIndex(m_nPage);
    if (m_nPage == ePageSettings) {
        setWindowTitle(m_psLangData->getConfigText(C(1)));
        pushPre->setEnabled(false);
    } else {
        setWindowTitle(m_psLangData->getConfigText(C(2)));
    }
}

void WizardDlg::changeLanguage(int index)
{
    qDebug() << "changeLanguage:" << m_psDataMgr->getLanguageID() << index + 1;
    // Written to the store at once and not kept as a pending value, so it is not part of the
    // question in clickNext and Cancel does not take it back. Row 0 is stored as 1.
    m_psDataMgr->setLanguageID(index + 1);
    // The texts on the screen stay; the language is loaded at the next start.
    QMessageBox sBox(QMessageBox::Information, windowTitle(), m_psLangData->getMessageText(M(21)),
                     QMessageBox::Ok, nullptr);
    messagePrompt().exec(&sBox);
}

void WizardDlg::clickCancel()
{
    cancelWizard();
}

void WizardDlg::cancelWizard()
{
    // Shared by the Cancel button and Escape. The pending values are simply left behind, and the
    // next initialize overwrites them.
    hide();
    if (!m_bForcedMode)
        return;
    // The main window ends the program and deletes this dialog: let the event that got us
    // here return first. A wizard deleted meanwhile drops the call.
    QMetaObject::invokeMethod(
        this, [this] { emit callClose(); }, Qt::QueuedConnection);
}

void WizardDlg::keyPressEvent(QKeyEvent *event)
{
    // Only Escape, and only while shown; no other key reaches the dialog's own handling, so
    // Return presses no button and Escape never rejects.
    if (event->key() == Qt::Key_Escape && isVisible())
        cancelWizard();
}

void WizardDlg::closeEvent(QCloseEvent *event)
{
    // Only hidden, in the first-run mode too: the mode stays until the next opening.
    event->accept();
    // Unlike cancelWizard this emits no callClose, so closing the window in forced mode does not
    // end the program.
    hide();
    releaseNativeWindow();
}

void WizardDlg::releaseNativeWindow()
{
    // The next show creates the native window again. Not while its own close event is still
    // being delivered to it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The dialog may have been opened again between the posting and the running of this
            // call; destroying the native window then would take a visible wizard off the screen.
            if (!isVisible())
                destroy(true, true);
        },
        Qt::QueuedConnection);
}

void WizardDlg::clickUpdate()
{
}

void WizardDlg::clickView()
{
    // The wizard itself does nothing more than announce the request and stays on its page. The two
    // calibration buttons work the same way, each with its own signal.
    emit reStartDisplay();
}

void WizardDlg::clickAutoCalib()
{
    emit reStartACalibration();
}

void WizardDlg::clickManualCalib()
{
    emit reStartMCalibration();
}

void WizardDlg::clickTBLens()
{
    // The lens numbers set by these slots must match the cases in initialize: 0 for TB, 1 for TA,
    // 2 for TU and 3 for Arro. They are pending until clickNext stores them.
    m_nLensSelect = 0;
}

void WizardDlg::clickTALens()
{
    m_nLensSelect = 1;
}

void WizardDlg::clickTULens()
{
    m_nLensSelect = 2;
}

void WizardDlg::clickArro()
{
    m_nLensSelect = 3;
}

void WizardDlg::clickCinda()
{
}

void WizardDlg::clickDefaultServer()
{
}

void WizardDlg::clickOtherServer()
{
}

void WizardDlg::clickAutoStart()
{
    // Takes effect in the store immediately, so clickNext does not compare it and Cancel leaves it
    // as clicked.
    m_psDataMgr->setStartProgram(checkAutoStart->isChecked());
}

void WizardDlg::clickCelling()
{
    // Pending only, like the rear setting: the store still holds the old value, which is how
    // clickNext detects the change.
    m_bCheckCeiling = checkCelling->isChecked();
}

void WizardDlg::clickRear()
{
    m_bCheckRear = checkRear->isChecked();
}

void WizardDlg::changeServerList(int)
{
}

void WizardDlg::changeMonitor(int index)
{
    m_nMonitor = index;
}

void WizardDlg::clickNormal()
{
    // The pen numbers mirror initialize: 0 checks radioNormal, 1 checks radioPlus. Any other
    // stored value checks neither there and stays pending unchanged until one of the two is
    // clicked.
    m_nPenSelect = 0;
}

void WizardDlg::clickPlus()
{
    m_nPenSelect = 1;
}
