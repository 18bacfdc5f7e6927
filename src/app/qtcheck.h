#pragma once
// The notice shown at start-up when the media components that playback
// needs are missing. "Download QuickTime" opens the download page and quits;
// "Continue" (or Escape) closes the notice and start-up goes on.
#include <QDialog>

class QLabel;
class QPushButton;

class QTcheck : public QDialog {
    Q_OBJECT
public:
    explicit QTcheck(QWidget* parent = nullptr);

    // The notice text, the download page and the vendor's domain shown in it.
    static QString NoticeText();
    static QUrl DownloadPage();

    QLabel* QTLogo;
    QLabel* QTAlert;
    QPushButton* QTLink;
    QPushButton* QTCancel;
    QLabel* QTLegal;

private:
    void CreateControls();
    void QTLink_Action();
    void QTCancel_Action();
};
