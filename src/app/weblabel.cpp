#include "app/weblabel.h"

#include "platform/weblinks.h"

#include <QMouseEvent>

WebLabel::WebLabel(const QString& text, const QUrl& target, QWidget* parent)
    : QLabel(text, parent)
    , m_target(target)
{
    setCursor(Qt::PointingHandCursor);
}

void WebLabel::SetUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void WebLabel::enterEvent(QEnterEvent*) { SetUnderline(true); }

void WebLabel::leaveEvent(QEvent*) { SetUnderline(false); }

void WebLabel::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so the press neither reaches the window nor starts a drag.
    event->accept();
    Platform::OpenUrl(m_target);
}
