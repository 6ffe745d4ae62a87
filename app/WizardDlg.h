#pragma once

#include <QDialog>
#include <QString>

class ConfigFileRW;
class LanguageData;
class MonitorSelWidget;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;

// The set-up wizard: three pages (settings; alignment; calibration) with Cancel, Back and
// Next. It edits pending copies of the installation settings and hands them to the settings
// store when the user leaves the settings page; the main window saves the files on its
// signals. It never writes a file and never talks to a module itself.
class WizardDlg : public QDialog
{
    Q_OBJECT

public:
    // What the main window hands over; neither pointer is owned.
    struct Record
    {
        ConfigFileRW *pDataMgr;
        LanguageData *pLangData;
    };

    enum Page
    {
        ePageSettings = 0,
        ePageAlignment = 1,
        ePageCalibration = 2,
        ePageFinished = 3,
    };

    static constexpr int kDesignWidth = 560;
    static constexpr int kDesignHeight = 450;

    WizardDlg(QWidget *parent, const Record &record);
    ~WizardDlg() override;

    // Loads every text and the stored settings and turns to the settings page.
    void initialize(bool forced, const QString &firmwareVersion);

    // Forced (first-run) mode; read by the main window when the wizard finishes.
    bool m_bForcedMode = false;

    int currentPage() const { return m_nPage; }
    double dpiRatio() const { return m_dpiRatio; }
    int pendingLens() const { return m_nLensSelect; }
    bool pendingCeiling() const { return m_bCheckCeiling; }
    bool pendingRear() const { return m_bCheckRear; }
    int pendingPen() const { return m_nPenSelect; }
    int pendingMonitor() const { return m_nMonitor; }

signals:
    void workingDoneFirm();
    void workingDoneFile();
    void reStartDisplay();
    void reStartMCalibration();
    void reStartACalibration();
    void callClose();

public slots:
    void clickCancel();
    void clickPre();
    void clickNext();
    void clickUpdate();
    void clickView();
    void clickAutoCalib();
    void clickManualCalib();
    void clickTBLens();
    void clickTALens();
    void clickTULens();
    void clickArro();
    void clickCinda();
    void clickDefaultServer();
    void clickOtherServer();
    void clickAutoStart();
    void clickCelling();
    void clickRear();
    void changeLanguage(int index);
    void changeServerList(int index);
    void changeMonitor(int index);
    void clickNormal();
    void clickPlus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupUi();
    void retranslateUi();
    void scaleGeometry(QWidget *pWidget);
    // The text in the dialog's font, fitted where it does not fit the widget.
    void putText(QWidget *pWidget, const QString &sText);
    void appendInfoText(QTextEdit *pBox, const QString &sText);
    bool askToStore();
    void storePending();
    void setPage(int nPage);
    // Hides the wizard; in forced mode the program then ends.
    void cancelWizard();
    void releaseNativeWindow();

public:
    // The form; all widgets are children of the dialog.
    QLabel *label = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *page = nullptr;
    QWidget *page_2 = nullptr;
    QWidget *page_3 = nullptr;
    QPushButton *pushCancel = nullptr;
    QPushButton *pushPre = nullptr;
    QPushButton *pushNext = nullptr;

    QGroupBox *groupBasic = nullptr;
    QCheckBox *checkAutoStart = nullptr;
    QCheckBox *checkCelling = nullptr;
    QCheckBox *checkRear = nullptr;
    QGroupBox *groupLanguage = nullptr;
    QLabel *labelUse = nullptr;
    QLabel *labelUseL = nullptr;
    QLabel *labelSel = nullptr;
    QComboBox *comboLanguage = nullptr;
    QGroupBox *groupLens = nullptr;
    QRadioButton *radioTBLens = nullptr;
    QRadioButton *radioTALens = nullptr;
    QRadioButton *radioTULens = nullptr;
    QRadioButton *radioArro = nullptr;
    QRadioButton *radioCinda = nullptr;
    QGroupBox *groupPen = nullptr;
    QRadioButton *radioNormal = nullptr;
    QRadioButton *radioPlus = nullptr;
    QGroupBox *groupMonitor = nullptr;
    MonitorSelWidget *widgetMonitorSel = nullptr;
    QLabel *labelSWVersion = nullptr;
    QLabel *labelHWVersion = nullptr;
    QGroupBox *groupUpdate = nullptr;
    QRadioButton *radioDefaultServer = nullptr;
    QRadioButton *radioOtherServer = nullptr;
    QComboBox *comboServerList = nullptr;
    QPushButton *pushUpdate = nullptr;
    QTextEdit *textEditInfo = nullptr;

    QGroupBox *groupAdjust = nullptr;
    QTextEdit *textEditInfo1 = nullptr;
    QTextEdit *textEditInfo2 = nullptr;
    QPushButton *pushView = nullptr;
    QLabel *labelInfo1 = nullptr;
    QLabel *labelInfo2 = nullptr;

    QGroupBox *groupCalib = nullptr;
    QLabel *labelInfo3 = nullptr;
    QTextEdit *textEditInfo3 = nullptr;
    QTextEdit *textEditInfo4 = nullptr;
    QPushButton *pushAutoCalib = nullptr;
    QPushButton *pushManualCalib = nullptr;
    QLabel *labelInfo4 = nullptr;
    QLabel *labelInfo5 = nullptr;

private:
    QString m_sFirmwareVersion;
    ConfigFileRW *m_psDataMgr;
    LanguageData *m_psLangData;
    int m_nLensSelect = 0;
    int m_nPage = ePageSettings;
    bool m_bCheckCeiling = false;
    bool m_bCheckRear = false;
    int m_nPenSelect = 0;
    int m_nMonitor = 0;
    double m_dpiRatio = 1.0;
};
