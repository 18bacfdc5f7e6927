#include "browser/listing/browselisting.h"

#include "app/varoalerts.h"
#include "app/varoformat.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/listing/thumbslister.h"
#include "platform/mediumqueue.h"
#include "platform/mediumsilence.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace {
QString DateText(const QDateTime& t)
{
    const QLocale locale;
    return locale.toString(t.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(t.time(), QLocale::ShortFormat);
}
} // namespace

BrowseListing::BrowseListing(ThumbBrowser* list, RowColorList* props, QLabel* label, QObject* parent)
    : QObject(parent)
    , m_lister(new ThumbsLister(this))
    , m_list(list)
    , m_props(props)
    , m_label(label)
    , m_tick(new QTimer(this))
{
    m_tick->setInterval(250);
    connect(m_tick, &QTimer::timeout, this, &BrowseListing::ShowWaiting);
    connect(m_lister, &ThumbsLister::rowsJoined, this, &BrowseListing::OnJoined);
    connect(m_lister, &ThumbsLister::waitingFor, this,
            [this](quint64 generation, const QString& name, const QString& medium) {
                if (generation != m_generation)
                    return;
                m_listWait = name;
                m_listWaitMedium = medium;
                ShowWaiting();
            });
    connect(m_lister, &ThumbsLister::folderRead, this, &BrowseListing::OnFolderRead);
    connect(m_lister, &ThumbsLister::rowsListed, this, &BrowseListing::OnRows);
    connect(m_lister, &ThumbsLister::folderUnreadable, this, &BrowseListing::OnFolderUnreadable);
    connect(m_lister, &ThumbsLister::listingFinished, this, &BrowseListing::OnFinished);
    connect(m_lister, &ThumbsLister::detectionFailed, this, [this](quint64 generation) {
        if (generation == m_generation)
            VaroGlobals::AlertWarning(QLatin1String(VaroFormat::FailureMessage),
                                      QLatin1String(VaroFormat::FailureExplanation));
    });
    connect(m_lister, &ThumbsLister::folderMissing, this, [this](quint64 generation) {
        if (generation == m_generation) {
            m_generation = 0;  // nothing is listed and nothing changes
            m_running = false;
            m_listWait.clear();
            ShowWaiting();
        }
    });
    connect(list, &ThumbBrowser::ThumbPicsFinished, this, [this] {
        if (m_secondPass)
            Done();
    });
}

QString BrowseListing::ProgressText(int index, int count)
{
    return QStringLiteral("Loading Files ( %1 / %2 )").arg(index).arg(count);
}

QString BrowseListing::WaitingText(const QString& name)
{
    return QStringLiteral("Waiting for the disk or network share of \u201c%1\u201d\u2026").arg(name);
}

void BrowseListing::Restart(const QString& folder)
{
    Kill();
    if (m_list)
        m_list->PrevsNeeded = false;
    m_generation = m_lister->Start(folder);
    m_running = true;
    m_tick->start();
}

// Moving on: whatever the listing still waited for is no longer wanted.
void BrowseListing::Kill()
{
    m_lister->Cancel();
    m_generation = 0;
    m_running = false;
    m_secondPass = false;
    m_listWait.clear();
    m_listWaitMedium.clear();
    m_lookWait.clear();
    m_lookWaitPath.clear();
    ShowWaiting();
}

bool BrowseListing::IsRunning() const
{
    return m_running;
}

void BrowseListing::SetLookWait(const QString& name, const QString& path)
{
    m_lookWait = name;
    m_lookWaitPath = path;
    m_lookSince.start();
    if (!name.isEmpty())
        m_tick->start();
    ShowWaiting();
}

void BrowseListing::ShowWaiting()
{
    constexpr int kAboutASecond = 1000;
    // Only a medium that left a call without an answer for about a second
    // is waited for: a slow thumbnail of a local picture is not. Asked at
    // every tick while anything is out, so the measure starts early.
    auto mediumSilent = [](const QString& medium) {
        const qint64 silent = Platform::MediumSilentMs(medium);
        return silent < 0 || silent >= kAboutASecond;
    };
    const QString thumbOut = m_generation != 0 && m_list ? m_list->WaitedFor(0) : QString();
    const bool thumbsOut = !thumbOut.isEmpty();
    // The kernel's measure of every wait starts at its first look.
    if (m_running || thumbsOut || !m_lookWait.isEmpty())
        Platform::MediumSilentMs(QString());
    QString name;
    if (!m_lookWait.isEmpty() && m_lookSince.elapsed() >= kAboutASecond
        && mediumSilent(Platform::MediumOf(m_lookWaitPath)))
        name = m_lookWait;
    else if (!m_listWait.isEmpty() && mediumSilent(m_listWaitMedium))
        name = m_listWait;
    else if (thumbsOut) {
        const QString waited = m_list->WaitedFor(kAboutASecond);
        if (!waited.isEmpty() && mediumSilent(Platform::MediumOf(waited)))
            name = QFileInfo(waited).fileName();
    }
    if (!m_running && m_lookWait.isEmpty() && m_listWait.isEmpty() && !thumbsOut)
        m_tick->stop();
    if (!m_label)
        return;
    if (!name.isEmpty()) {
        const QString text = WaitingText(name);
        if (m_label->text() == text)
            return;
        if (m_shownWait.isEmpty() || m_label->text() != m_shownWait)
            m_normal = m_label->text();
        m_shownWait = text;
        m_label->setText(text);
        m_label->setToolTip(text);  // the name, should the pane be too narrow for it
        m_label->repaint();
        return;
    }
    // It answered: the normal text comes back, unless another took the
    // label meanwhile.
    if (!m_shownWait.isEmpty() && m_label->text() == m_shownWait) {
        m_label->setText(m_normal);
        m_label->repaint();
    }
    ForgetWait();
}

// The label takes a normal text again.
void BrowseListing::ForgetWait()
{
    if (m_label && !m_shownWait.isEmpty() && m_label->toolTip() == m_shownWait)
        m_label->setToolTip(QString());
    m_shownWait.clear();
}

void BrowseListing::OnFolderRead(quint64 generation, const FolderFacts& facts)
{
    if (generation != m_generation || !m_list)
        return;
    ForgetWait();
    m_name = facts.name.isEmpty() ? facts.path : facts.name;
    m_list->DeleteAllRows();
    m_list->scrollToTop();
    m_list->SetListSize();
    if (m_props) {
        m_props->DeleteAllRows();
        m_props->AddRow(QStringLiteral("Directory: "), m_name);
        m_props->AddRow(QStringLiteral("Items: "), QString::number(facts.items));
        m_props->AddRow(QStringLiteral("Created: "), DateText(facts.created));
        m_props->AddRow(QStringLiteral("Modified: "), DateText(facts.modified));
    }
}

// The folder is the listed one now, so the rows of the one before go; no
// item count is shown, as none could be read, and the user is told.
void BrowseListing::OnFolderUnreadable(quint64 generation, const FolderFacts& facts)
{
    if (generation != m_generation || !m_list)
        return;
    OnFolderRead(generation, facts);
    if (m_props) {
        m_props->DeleteAllRows();
        m_props->AddRow(QStringLiteral("Directory: "), m_name);
        m_props->AddRow(QStringLiteral("Created: "), DateText(facts.created));
        m_props->AddRow(QStringLiteral("Modified: "), DateText(facts.modified));
    }
    Done();
    VaroGlobals::AlertWarning(QStringLiteral("Varolune could not read the contents of this folder."),
                              QStringLiteral("Please check that you have permission to open the "
                                             "folder, then choose Refresh List."));
}

void BrowseListing::OnRows(quint64 generation, const QVector<ThumbRow>& rows, const QStringList& mimes,
                           int index, int count)
{
    if (generation != m_generation || !m_list)
        return;
    if (m_label) {
        // One repaint per batch: the batches are what keeps the text from
        // being redrawn ten thousand times.
        ForgetWait();
        m_label->setText(ProgressText(index, count));
        m_label->repaint();
    }
    m_list->AddRows(rows, mimes);
}

void BrowseListing::OnJoined(quint64 generation, const QVector<ThumbRow>& rows, const QStringList& mimes)
{
    if (generation != m_generation || !m_list)
        return;
    m_list->InsertRows(rows, mimes);
    m_tick->start();  // their thumbnails may wait too
}

void BrowseListing::OnFinished(quint64 generation, bool pending)
{
    if (generation != m_generation || !m_list)
        return;
    Q_EMIT rowsComplete();
    if (pending && m_list->PrevsNeeded) {
        m_secondPass = true;
        m_list->AddThumbPics();
    } else {
        Done();
    }
}

void BrowseListing::Done()
{
    m_secondPass = false;
    m_running = false;
    if (m_label) {
        ForgetWait();
        m_label->setText(m_name);
        m_label->repaint();
    }
    ShowWaiting();  // an item still waited for is said
    Q_EMIT listingDone();
}
