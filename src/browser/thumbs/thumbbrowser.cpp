/*
 * Shows files or favourites as one list of picture and name rows, with the model's other columns
 * hidden and used as data. Each row has a ThumbRow state, and Pending rows get their pictures
 * later from one of three ThumbMaker workers. m_maker runs a whole pass started by AddThumbPics,
 * m_late handles rows inserted afterwards, and m_rewrites handles a rewritten favourite.
 * Favourites first show a kind icon and are resolved by FaveLookup, whose batches arrive in
 * OnFound. Each late result is checked against a generation and a row id or path, because rows can
 * be cleared, replaced or moved meanwhile.
 */
#include "browser/thumbs/thumbbrowser.h"

#include "app/varoglobals.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcachealerts.h"
#include "browser/thumbs/thumbdelegate.h"
#include "browser/thumbs/thumbmaker.h"
#include "browser/thumbs/thumbpictures.h"
#include "favourites/favelookup.h"
#include "platform/fileicons.h"
#include "platform/filerefs.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <cmath>

namespace {
// A global setting of 1 selects large 74-pixel rows; any other value selects small 42-pixel ones,
// as used by SetListSize and ResizeThumbPic.
bool LargeThumbs() { return VaroGlobals::varothumbs == 1; }
// Only these two kinds are looked up in the thumbnail cache; every other kind shows an icon.
bool WantsThumb(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("video");
}

// What a favourite shows until its file was looked at: an icon of its kind.
QImage KindIcon(const QString& kind)
{
    // Each kind maps to a typical MIME type so that the platform's icon lookup can be reused; an
    // unknown kind falls back to a generic binary type.
    static const QHash<QString, QString> mimes{
        {QStringLiteral("image"), QStringLiteral("image/jpeg")},
        {QStringLiteral("video"), QStringLiteral("video/mp4")},
        {QStringLiteral("audio"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("folder"), QStringLiteral("inode/directory")},
        {QStringLiteral("podfolder"), QStringLiteral("inode/directory")},
        {QStringLiteral("volume"), QStringLiteral("inode/directory")},
        {QStringLiteral("ipod"), QStringLiteral("inode/directory")},
    };
    return FileIcons::PictureForMime(mimes.value(kind, QStringLiteral("application/octet-stream")), 64);
}
} // namespace

ThumbBrowser::ThumbBrowser(QWidget* parent)
    : QTableView(parent)
    , m_model(new ThumbModel(this))
    , m_maker(new ThumbMaker(this))
    , m_rewrites(new ThumbMaker(this))
    , m_late(new ThumbMaker(this))
    , m_looks(new FaveLookup(this))
{
    ThumbCacheAlerts::InstallIfNone();
    setModel(m_model);
    setItemDelegate(new ThumbDelegate(this));
    // Only the picture and name columns stay visible. The columns from RefCol on hold per-row data
    // that the code reads back, such as the file reference and kind.
    for (int c = ThumbModel::RefCol; c < ThumbModel::ColumnCount; ++c)
        setColumnHidden(c, true);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(ThumbModel::PictureCol, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(ThumbModel::NameCol, QHeaderView::Stretch);
    // Sized here so rows have their height before the list opens; Event_Open sizes them again.
    SetListSize();
    connect(m_maker, &ThumbMaker::thumbnailMade, this, &ThumbBrowser::OnThumbnailMade);
    // A finished pass is reported only when it is the current one, so a pass that was cancelled or
    // replaced stays silent.
    connect(m_maker, &ThumbMaker::passFinished, this, [this](quint64 generation) {
        if (generation == m_pass)
            Q_EMIT ThumbPicsFinished();
    });
    connect(m_late, &ThumbMaker::thumbnailMade, this,
            [this](quint64 generation, int row, int, const QString&, const QImage& pic, quint64 id) {
                // The late row is looked up by id, starting from the index it was inserted at,
                // because later inserts or removals may have shifted it. Results from an older
                // m_late generation are dropped.
                row = m_model->Find(id, row);
                if (generation == m_late->Generation() && !pic.isNull() && row >= 0)
                    m_model->SetPicture(row, pic);
            });
    connect(m_looks, &FaveLookup::found, this, &ThumbBrowser::OnFound);
    // Matched by path, not id: the rewritten favourite row is replaced in place, and the picture
    // is used only while that row's reference still resolves to the file the job was made for.
    connect(m_rewrites, &ThumbMaker::thumbnailMade, this,
            [this](quint64 generation, int row, int, const QString& path, const QImage& pic) {
                // Only while the row still shows that file.
                if (generation == m_rewrites->Generation() && !pic.isNull() && row < m_model->rowCount()
                    && Platform::ResolveFileRef(m_model->Row(row).cells[ThumbModel::RefCol]) == path)
                    m_model->SetPicture(row, pic);
            });
}

ThumbBrowser::~ThumbBrowser() = default;

QModelIndex ThumbBrowser::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A list of rows, not a table: Home and End go to the first and last
    // row, where a table would only move to the end of the selected row.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void ThumbBrowser::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // m_opened makes Event_Open run once, so a first show after the window already called it does
    // nothing more.
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

void ThumbBrowser::Event_Open()
{
    // Once: by the window when it opens its controls, or else on first show.
    m_opened = true;
    SetListSize();
    Q_EMIT Open();
}

void ThumbBrowser::SetListSize()
{
    const int side = LargeThumbs() ? 74 : 42;
    setColumnWidth(ThumbModel::PictureCol, side);
    verticalHeader()->setDefaultSectionSize(side);
}

QImage ThumbBrowser::ResizeThumbPic(const QImage& p)
{
    const double w = p.width();
    const double h = p.height();
    double s = 1.0;
    if (!LargeThumbs()) {
        // In the small list, a 64 by 64 picture is halved to 32. Anything else is scaled so its
        // longer side is at most 38; for example, 120 by 80 gives s = 38/120 and 38 by 26, since
        // 80 × 38/120 = 25.3 is rounded up.
        if (p.width() == 64 && p.height() == 64)
            s = 0.5;
        else if (h < w)
            s = w <= 38 ? 1.0 : 38.0 / w;
        else
            s = h <= 38 ? 1.0 : 38.0 / h;
    }
    if (s == 1.0)
        return p;  // drawn at its own size; the stored picture is never changed
    // Rounding up keeps any side of a non-empty picture at least one pixel.
    const QSize size(int(std::ceil(w * s)), int(std::ceil(h * s)));
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    q.fill(Qt::transparent);
    QPainter painter(&q);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), p);
    return q;
}

QImage ThumbBrowser::GetFileIcon(const QString& path)
{
    // An empty path gets the caution picture rather than an icon lookup.
    if (path.isEmpty())
        return ThumbPictures::Caution();
    return FileIcons::PictureForFile(path, 64);
}

ThumbRow ThumbBrowser::FileRow(const QString& path, const QString& kind, const QString& label,
                               bool& pending) const
{
    ThumbRow row;
    pending = false;
    if (WantsThumb(kind)) {
        // A cached thumbnail is used at once. Without one, the row becomes Pending and shows the
        // file's icon for now, and pending tells the caller that a pass has work.
        row.picture = VaroThumbCache::GetThumb(path, kind, label);
        row.state = row.picture.isNull() ? ThumbRow::Pending : ThumbRow::Cached;
        pending = row.picture.isNull();
    }
    if (row.picture.isNull())
        row.picture = GetFileIcon(path);
    row.label = label;
    row.cells[ThumbModel::NameCol] = QFileInfo(path).fileName();
    // The file is stored as reference text and resolved again when its thumbnail is made; an empty
    // result then means the file is gone.
    row.cells[ThumbModel::RefCol] = Platform::FileRefText(path);
    row.cells[ThumbModel::KindCol] = kind;
    row.cells[ThumbModel::FormatCol] = label;
    return row;
}

void ThumbBrowser::AddThumbnail(const QString& path, const QString& kind, const QString& label)
{
    bool pending = false;
    m_model->Append({FileRow(path, kind, label, pending)});
    // PrevsNeeded is only ever set by the adders and OnFound, never cleared here; OnFound reads it
    // to decide whether to start a pass.
    PrevsNeeded = PrevsNeeded || pending;
}

void ThumbBrowser::AddRows(QVector<ThumbRow> rows, const QStringList& mimes)
{
    for (int i = 0; i < rows.size(); ++i) {
        // A row with neither a picture nor JPEG bytes gets the icon for the MIME type at its own
        // index. If mimes is shorter, QStringList::value gives an empty type for the rest.
        if (rows[i].picture.isNull() && rows[i].jpeg.isEmpty())
            rows[i].picture = FileIcons::PictureForMime(mimes.value(i), 64);
        PrevsNeeded = PrevsNeeded || rows[i].state == ThumbRow::Pending;
    }
    m_model->Append(rows);
}

void ThumbBrowser::AddThumbPics()
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    QVector<ThumbJob> jobs;
    for (int i = 0; i < count; ++i) {
        const ThumbRow& r = m_model->Row(i);
        if (r.state != ThumbRow::Pending)
            continue;
        // Pending rows were found on disk when they were made; a file gone
        // since gives no picture on the worker.
        const QString path = Platform::ResolveFileRef(r.cells[ThumbModel::RefCol]);
        if (!path.isEmpty())
            jobs.append({i, path, r.cells[ThumbModel::KindCol], r.id});
    }
    // The row count goes to the worker and comes back with each result for ThumbPicsUpdated. The
    // pass's generation is kept in m_pass so results from earlier passes can be ignored.
    m_pass = m_maker->Start(jobs, count);
}

void ThumbBrowser::InsertRows(QVector<ThumbRow> rows, const QStringList& mimes)
{
    QVector<ThumbJob> jobs;
    for (int i = 0; i < rows.size(); ++i) {
        ThumbRow& row = rows[i];
        if (row.picture.isNull() && row.jpeg.isEmpty())
            row.picture = FileIcons::PictureForMime(mimes.value(i), 64);
        // Name order as the listing sorts, ignoring case.
        const QString& name = row.cells[ThumbModel::NameCol];
        // This is an upper-bound search: it lands after every row whose name compares equal or
        // less, so rows with the same name keep their insertion order. For rows a, b, b, c and a
        // new b, mid 2 gives lo 3, mid 3 gives hi 3, and the row goes at 3.
        int lo = 0;
        int hi = m_model->rowCount();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (QString::compare(m_model->Row(mid).cells[ThumbModel::NameCol], name, Qt::CaseInsensitive) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Each row is placed by its own search, so the rows of one call need not be sorted. The
        // job records the index and id as they are now, and m_late's handler finds the row again
        // by id if later inserts move it.
        const quint64 id = m_model->Insert(lo, row);
        const QString path = Platform::ResolveFileRef(row.cells[ThumbModel::RefCol]);
        if (row.state == ThumbRow::Pending && !path.isEmpty())
            jobs.append({lo, path, row.cells[ThumbModel::KindCol], id});
    }
    // Queued on m_late, not as a new pass, so a pass running on m_maker keeps its generation.
    if (!jobs.isEmpty())
        m_late->Add(jobs);
}

QString ThumbBrowser::WaitedFor(int ms) const
{
    // The main pass is asked first; the late worker is asked only when the main one names no file.
    const QString first = m_maker->WaitedFor(ms);
    return first.isEmpty() ? m_late->WaitedFor(ms) : first;
}

void ThumbBrowser::OnThumbnailMade(quint64 generation, int row, int count, const QString& path,
                                   const QImage& pic, quint64 id)
{
    // A row that changed since the pass began (emptied list, rewritten
    // favourite) is left alone; one that moved because rows were removed or
    // joined is found where it went.
    Q_UNUSED(path);
    // Results from a cancelled or earlier pass are dropped; DeleteAllRows sets m_pass to 0.
    if (generation != m_pass)
        return;
    row = m_model->Find(id, row);
    if (row < 0)
        return;
    // Progress is reported even when no picture was made, so the count still advances.
    Q_EMIT ThumbPicsUpdated(row, count);
    if (!pic.isNull())
        m_model->SetPicture(row, pic);
}

ThumbRow ThumbBrowser::FaveRow(const QString& reference, const QString& name, const QString& kind,
                               const QString& label, const QString& path, const QString& notes,
                               const QString& date)
{
    ThumbRow row;
    row.label = label;
    row.cells[ThumbModel::NameCol] = name;
    row.cells[ThumbModel::KindCol] = kind;
    row.cells[ThumbModel::FormatCol] = label;
    row.cells[ThumbModel::PathCol] = path;
    row.cells[ThumbModel::NotesCol] = notes;
    row.cells[ThumbModel::DateCol] = date;
    // A reference that no longer resolves leaves RefCol empty, so LookUp skips the row and it
    // keeps the caution picture.
    if (Platform::ResolveFileRef(reference).isEmpty()) {
        row.picture = ThumbPictures::Caution();
    } else {
        row.picture = KindIcon(kind);
        row.cells[ThumbModel::RefCol] = reference;
    }
    return row;
}

ThumbRow ThumbBrowser::FaveCatRow(const QString& name, const QString& path)
{
    ThumbRow row;
    row.picture = ThumbPictures::CategoryBox();
    row.label = QStringLiteral("Favorite Category");
    row.cells[ThumbModel::NameCol] = name;
    row.cells[ThumbModel::KindCol] = QStringLiteral("category");
    row.cells[ThumbModel::FormatCol] = row.label;
    row.cells[ThumbModel::PathCol] = path;
    return row;
}

void ThumbBrowser::AddFavorite(const QString& reference, const QString& name, const QString& kind,
                               const QString& label, const QString& path, const QString& notes,
                               const QString& date)
{
    m_model->Append({FaveRow(reference, name, kind, label, path, notes, date)});
    // The new row is last, so its index is rowCount - 1.
    LookUp(m_model->rowCount() - 1, 1, Look::Added);
}

void ThumbBrowser::AddFaveCat(const QString& name, const QString& path)
{
    m_model->Append({FaveCatRow(name, path)});
}

void ThumbBrowser::AddFaveRows(const QVector<ThumbRow>& rows, bool thumbs)
{
    const int first = m_model->rowCount();
    m_model->Append(rows);
    // Listed marks a lookup that may start a thumbnail pass once its last batch has arrived.
    LookUp(first, int(rows.size()), thumbs ? Look::Listed : Look::Added);
}

void ThumbBrowser::UpdateFavorite(const QString& reference, const QString& name, const QString& kind,
                                  const QString& label, const QString& notes, const QString& date)
{
    const int index = ListIndex();
    if (index < 0)
        return;
    ThumbRow row = FaveRow(reference, name, kind, label, QString(), notes, date);
    // An empty RefCol means FaveRow could not resolve the reference; a rewritten row shows the
    // small caution picture instead of the large one.
    if (row.cells[ThumbModel::RefCol].isEmpty())
        row.picture = ThumbPictures::SmallCaution();
    m_model->Replace(index, row);
    LookUp(index, 1, Look::Rewritten);
}

void ThumbBrowser::LookUp(int first, int count, Look look)
{
    QVector<FaveLook> looks;
    looks.reserve(count);
    for (int r = first; r < first + count; ++r) {
        const ThumbRow& row = m_model->Row(r);
        if (!row.cells[ThumbModel::RefCol].isEmpty())
            looks.append({row.id, r, row.cells[ThumbModel::RefCol], row.cells[ThumbModel::KindCol], row.label});
    }
    // Only a Listed lookup is started with nothing to look up, so m_levelLook still names the
    // latest listing.
    if (looks.isEmpty() && look != Look::Listed)
        return;
    const quint64 generation = m_looks->Start(looks);
    // The kind is kept by generation so OnFound knows how to treat each batch; it is removed after
    // the last batch.
    m_lookKinds.insert(generation, look);
    if (look == Look::Listed)
        m_levelLook = generation;
}

int ThumbBrowser::RowWithId(quint64 id, int row) const
{
    // Rows only ever move up while a lookup runs (removals; additions go below).
    for (int r = std::min(row, m_model->rowCount() - 1); r >= 0; --r) {
        if (m_model->Row(r).id == id)
            return r;
    }
    return -1;
}

void ThumbBrowser::OnFound(quint64 generation, const QVector<FaveFound>& batch, bool last)
{
    // A generation no longer in the map, for example after DeleteAllRows cleared it, is treated as
    // Added.
    const Look look = m_lookKinds.value(generation, Look::Added);
    for (const FaveFound& f : batch) {
        // A row removed or rewritten since it was asked for is left alone.
        const int r = RowWithId(f.id, f.row);
        if (r < 0)
            continue;
        ThumbRow row = m_model->Row(r);
        row.jpeg = f.jpeg;
        // A missing file loses its reference, so later passes and lookups skip the row.
        if (f.missing) {
            row.picture = look == Look::Rewritten ? ThumbPictures::SmallCaution() : ThumbPictures::Caution();
            row.state = ThumbRow::NoThumb;
            row.cells[ThumbModel::RefCol].clear();
        } else {
            // With JPEG bytes, the picture is left null and the bytes are kept in row.jpeg;
            // without them, the MIME icon stands in.
            row.picture = f.jpeg.isEmpty() ? FileIcons::PictureForMime(f.mime, 64) : QImage();
            // Pending wins; otherwise the row is Cached when JPEG bytes came back and NoThumb when
            // they did not.
            row.state = f.pending ? ThumbRow::Pending : f.jpeg.isEmpty() ? ThumbRow::NoThumb : ThumbRow::Cached;
            PrevsNeeded = PrevsNeeded || f.pending;
        }
        m_model->Replace(r, row);
        // Made by the cache's workers, like the thumbnails of the other rows,
        // so the window does not wait for a large picture or a video frame.
        if (look == Look::Rewritten && f.pending)
            m_rewrites->Start({{r, f.path, row.cells[ThumbModel::KindCol]}}, m_model->rowCount());
    }
    if (!last)
        return;
    // Only the latest Listed lookup starts a pass, and only when some row is pending.
    m_lookKinds.remove(generation);
    if (generation == m_levelLook && PrevsNeeded)
        AddThumbPics();
}

void ThumbBrowser::DeleteAllRows()
{
    // Every worker is cancelled and m_pass zeroed before the model empties, so results still in
    // flight match no generation or id.
    m_looks->Cancel();
    m_lookKinds.clear();
    m_levelLook = 0;
    m_maker->Cancel();
    m_rewrites->Cancel();
    m_late->Cancel();
    m_pass = 0;
    m_model->Clear();
}

int ThumbBrowser::RowCount() const { return m_model->rowCount(); }

int ThumbBrowser::ListIndex() const
{
    // Gives -1 when nothing is selected or no selection model is set.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString ThumbBrowser::Cell(int row, int column) const
{
    // An out-of-range row or column gives an empty string without touching the model.
    if (row < 0 || row >= m_model->rowCount() || column < 0 || column >= ThumbModel::ColumnCount)
        return QString();
    return m_model->Row(row).cells[size_t(column)];
}
