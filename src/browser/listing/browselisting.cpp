#include "browser/listing/browselisting.h"

#include "app/varoalerts.h"
#include "app/varoformat.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/listing/thumbslister.h"

#include <QLabel>
#include <QLocale>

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
{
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
        if (generation == m_generation)
            m_generation = 0;  // nothing is listed and nothing changes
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

void BrowseListing::Restart(const QString& folder)
{
    Kill();
    if (m_list)
        m_list->PrevsNeeded = false;
    m_generation = m_lister->Start(folder);
}

void BrowseListing::Kill()
{
    m_lister->Cancel();
    m_generation = 0;
    m_secondPass = false;
}

bool BrowseListing::IsRunning() const
{
    return m_generation != 0;
}

void BrowseListing::OnFolderRead(quint64 generation, const FolderFacts& facts)
{
    if (generation != m_generation || !m_list)
        return;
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
        m_label->setText(ProgressText(index, count));
        m_label->repaint();
    }
    m_list->AddRows(rows, mimes);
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
    m_generation = 0;
    if (m_label) {
        m_label->setText(m_name);
        m_label->repaint();
    }
    Q_EMIT listingDone();
}
