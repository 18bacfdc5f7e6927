#pragma once
// A label that shows a web address and opens it when pressed; the address is
// underlined while the pointer is over it.
#include <QLabel>
#include <QUrl>

class WebLabel : public QLabel {
    Q_OBJECT
public:
    WebLabel(const QString& text, const QUrl& target, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetUnderline(bool on);
    QUrl m_target;
};
