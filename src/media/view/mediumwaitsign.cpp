#include "media/view/mediumwaitsign.h"

#include "platform/mediumqueue.h"
#include "platform/mediumsilence.h"

#include <QFileInfo>
#include <QLabel>
#include <QWidget>

namespace {

// How long an opening runs before its wait is said, and how often it is
// looked at.
constexpr int kSayAfterMs = 1000;
constexpr int kLookEveryMs = 250;

} // namespace

MediumWaitSign::MediumWaitSign(QWidget* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_note(new QLabel(view))
{
    m_note->setObjectName(QStringLiteral("MediumWaitNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setMargin(10);
    m_note->setAutoFillBackground(true);
    m_note->setFrameShape(QFrame::StyledPanel);
    m_note->hide();
    m_tick.setInterval(kLookEveryMs);
    connect(&m_tick, &QTimer::timeout, this, &MediumWaitSign::Look);
}

QString MediumWaitSign::Text(const QString& file)
{
    return QStringLiteral("Waiting for the disk or network share of \u201c%1\u201d\u2026")
        .arg(QFileInfo(file).fileName());
}

void MediumWaitSign::Watch(const QString& file, std::function<bool()> waiting)
{
    m_waiting = std::move(waiting);
    // The same file gone from its look to its opening waits on.
    if (m_tick.isActive() && file == m_file)
        return;
    m_file = file;
    m_note->hide();
    m_note->setText(Text(file));
    m_since.start();
    m_tick.start();
}

void MediumWaitSign::Stop()
{
    m_tick.stop();
    m_waiting = nullptr;
    m_file.clear();
    m_note->hide();
}

bool MediumWaitSign::Shown() const
{
    return !m_note->isHidden();
}

void MediumWaitSign::Look()
{
    // Asked at every look, so that its measure of the wait is fresh.
    bool waiting = m_waiting && m_waiting();
    // A slow decode is no wait for a medium: the medium itself must have
    // left a call without an answer for about a second. Where the kernel
    // does not tell, the opening's own measure stands alone.
    if (waiting) {
        const qint64 silent = Platform::MediumSilentMs(Platform::MediumOf(m_file));
        waiting = silent < 0 || silent >= kSayAfterMs;
    }
    if (!waiting || m_since.elapsed() < kSayAfterMs || !m_view) {
        m_note->hide();
        return;
    }
    const int width = qMin(m_view->width() - 20, 420);
    m_note->setFixedWidth(qMax(width, 100));
    m_note->adjustSize();
    m_note->move((m_view->width() - m_note->width()) / 2, (m_view->height() - m_note->height()) / 2);
    m_note->show();
    m_note->raise();
}
