#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class AboutDlg;
}

// The modal About box: the product picture and title, the program version, the firmware
// versions of the connected modules, the maker's legal line and web link. Scaled once, at
// construction, by the logical DPI of the primary screen.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 210;
    static constexpr Qt::WindowFlags kWindowFlags{Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                  Qt::WindowTitleHint | Qt::WindowSystemMenuHint};

    // The product title's face, as the form gives it.
    static constexpr const char *kTitleStyle = "font: 87 16pt \"Arial Black\";";

    explicit AboutDlg(QWidget *parent = nullptr);
    ~AboutDlg() override;

    void setInfo(QString title, QString firmware, int languageIndex);
    double dpiRatio() const { return m_dpiRatio; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void clickOk();

private:
    void dropNativeWindowLater();
    void fitTitle();

    std::unique_ptr<Ui::AboutDlg> m_pUi;
    double m_dpiRatio = 1.0;
};
