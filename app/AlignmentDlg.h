#pragma once

#include "app/CameraMaskImage.h"
#include "app/DialogData.h"

#include <QDialog>
#include <QImage>
#include <QRect>

class ConfigFileRW;
class LanguageData;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QPushButton;
class QSlider;
class maskDlg;

// The live camera view for mounting and aiming the camera modules: a frameless window on
// top of the display of one module, or of the two displays of two modules side by side.
// Each display shows its module's live image, a black frame 50 px inside its edges, OK and
// the gain; two modules can be exchanged, and one module's exclusion mask can be painted.
// The view never talks to a device: the main window forwards frames and the mask to it and
// takes the gain, the exchange and the mask from its signals.
class AlignmentDlg : public QDialog
{
    Q_OBJECT

public:
    // Camera gains by slider position.
    static constexpr unsigned short ALIGNMENT_GAIN_TABLE[10] = {16,  32,  64,  128, 192,
                                                                256, 384, 512, 768, 1023};
    static constexpr int kFrameInset = 50;
    static constexpr int kFramePen = 50;

    AlignmentDlg(QWidget *parent, const DialogData &sData);
    ~AlignmentDlg() override;

    // true: lays the view out over the displays and sends the gain; the caller shows it.
    // false: keeps the gain position and hides the view. device does not change the layout.
    void imageDisplay(bool bDisplay, int device);
    void setGainIndex(int index);
    // A live frame of module index (0 or 1).
    void setCameraImage(const QImage &image, int index);
    // A mask record read from the module.
    void SetReceiveMask(const unsigned char *mask, int len);
    // The modules were opened again: a record read or painted before belongs to the module
    // of that opening, which the next OK must not write over another module's, nor over a
    // mask that could not be read this time.
    void forgetModuleMask();

    // The mask record sent to module 0 after a close that reports it.
    unsigned char m_pMaskBufBit[cameramask::kRecordSize];

    // Firmware minor number from a version text ("%d.%02d"); 0 when it has none.
    static int firmwareMinor(const QString &sVersion);

    // For the main window's tests and the screenshots.
    maskDlg *maskEditor() const { return m_psMaskDlg; }
    bool isMaskEdit() const { return m_bMaskEdit; }
    bool isMaskReceived() const { return m_bMaskReceived; }
    int gainIndex() const { return m_nGainIndex; }
    QRect displayRect(int i) const { return m_rcDisplay[i]; }

public slots:
    void changeDeviceEnd();
    void onDraw();
    void onEraser();
    void onEraserAll();

signals:
    void alignmentDisplayDone(int changeDevice, bool bMask);
    void startEnginnerMode(int nDevNum);
    void changeDevice();
    void sigCamParamSend(int, int);
    void sigCamParamSendWait(unsigned short gain, unsigned int expo, int nDevNum);
    void sigDraw();
    void sigEraserAll();
    void sigEraserFree();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void reject() override;

private slots:
    void clickOK();
    void clickConvert1();
    void clickConvert2();
    void clickPushB();
    void valueAlignmentGain1();
    void valueAlignmentGain2();
    void valueAlignmentGain(int value);

private:
    void buildForm();
    void layoutDisplay(int i, int nModules);
    void layoutMaskTools();
    void sendGain(int index);
    void convert(QCheckBox *from, QCheckBox *to);
    void storeEditorPicture();
    QLabel *cameraLabel(int i) const { return i == 0 ? label1 : label2; }

    maskDlg *m_psMaskDlg = nullptr;
    bool m_bMaskEdit = false;
    bool m_bMaskReceived = false;
    // The record holds a painting of the user's, so a close may send it.
    bool m_bMaskPainted = false;
    // The module the record belongs to (masks are read from module 0); -1: none.
    int m_nMaskModule = -1;
    // The module the view was opened for.
    int m_nDevice = 0;

    QLabel *label1 = nullptr;
    QPushButton *pushButton1 = nullptr;
    QFrame *line_topMin = nullptr;
    QFrame *line_topMax = nullptr;
    QFrame *line_leftMin = nullptr;
    QFrame *line_rightMin = nullptr;
    QCheckBox *cb_touch = nullptr;
    QLabel *label2 = nullptr;
    QPushButton *pushButton2 = nullptr;
    QCheckBox *checkChangeDevice1 = nullptr;
    QCheckBox *checkChangeDevice2 = nullptr;
    QLabel *labelBr1 = nullptr;
    QLabel *labelBr2 = nullptr;
    QLCDNumber *numObjAlignmentViewGain1 = nullptr;
    QLCDNumber *numObjAlignmentViewGain2 = nullptr;
    QSlider *hSlideAlignmentViewGain1 = nullptr;
    QSlider *hSlideAlignmentViewGain2 = nullptr;
    QGroupBox *groupBox1 = nullptr;
    QGroupBox *groupBox2 = nullptr;
    QPushButton *pushB = nullptr;
    QFrame *frameMask = nullptr;
    QLabel *labelMask = nullptr;
    QPushButton *pushButtonEraserAll = nullptr;
    QPushButton *pushButtonEraser = nullptr;
    QPushButton *pushButtonDraw = nullptr;

    ConfigFileRW *m_psDataMgr = nullptr;
    LanguageData *m_psLangData = nullptr;
    QRect m_rcDisplay[2];
    bool m_bDisplay = false;
    int m_nGainIndex = 5;
    double m_dScale0 = 1.0;
};
