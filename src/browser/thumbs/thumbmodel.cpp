/*
 * Keeps the list's rows in a vector and gives each row a new id from a counter that is never
 * reused, so Find can follow a row after inserts and removals have moved it. Pictures kept as JPEG
 * bytes are decoded in Picture and cached by row id in a QCache whose cost is counted in KB.
 * removeRows and Clear drop those cached copies along with their rows. data answers DisplayRole
 * with the column's text, and answers the tag roles and the named roles on any column.
 */
#include "browser/thumbs/thumbmodel.h"

#include "platform/releasethread.h"

#include <utility>

int ThumbModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ThumbModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ThumbModel::data(const QModelIndex& index, int role) const
{
    // This rejects invalid indexes and child indexes before m_rows.at is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const ThumbRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.cells[size_t(index.column())];
    case PictureRole:
        return Picture(index.row());
    case LabelRole:
        return r.label;
    case StateRole:
        return r.state;
    default:
        break;
    }
    // The named roles map, in order, onto cells 1 to 7. For example, PathRole is NameRole + 4,
    // which gives NameCol + 4 = 5, the path cell.
    if (role >= NameRole && role <= DateRole)
        return r.cells[size_t(NameCol + role - NameRole)];
    return QVariant();
}

Qt::ItemFlags ThumbModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QHash<int, QByteArray> ThumbModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert({{PictureRole, "picture"}, {LabelRole, "label"}, {StateRole, "state"},
                  {NameRole, "name"}, {RefRole, "reference"}, {KindRole, "kind"},
                  {FormatRole, "format"}, {PathRole, "path"}, {NotesRole, "notes"},
                  {DateRole, "date"}});
    return names;
}

QImage ThumbModel::Picture(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QImage();
    const ThumbRow& r = m_rows.at(row);
    // A picture that was set wins. With no JPEG bytes there is nothing to decode, so the null
    // picture is returned.
    if (!r.picture.isNull() || r.jpeg.isEmpty())
        return r.picture;
    if (const QImage* hit = m_decoded.object(r.id))
        return *hit;
    const QImage pic = QImage::fromData(r.jpeg, "JPG");
    // The cost is the size in KB, at least 1. A 128x128 ARGB32 image of 65536 bytes costs 64.
    m_decoded.insert(r.id, new QImage(pic), qMax<qsizetype>(1, pic.sizeInBytes() / 1024));
    return pic;
}

void ThumbModel::Append(const QVector<ThumbRow>& rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    // Ids are handed out only after the rows are in place, one per row in order.
    for (int i = first; i < m_rows.size(); ++i)
        m_rows[i].id = m_nextId++;
    endInsertRows();
}

quint64 ThumbModel::Insert(int row, const ThumbRow& value)
{
    // An out-of-range row is clamped: -3 becomes 0, and anything past the end appends.
    row = qBound(0, row, int(m_rows.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, value);
    m_rows[row].id = m_nextId++;
    endInsertRows();
    return m_rows[row].id;
}

int ThumbModel::Find(quint64 id, int hint) const
{
    const int n = int(m_rows.size());
    // The search widens from the hint. If hint is 5 and the row now stands at 3, d = 0 checks 5, d
    // = 1 checks 4 and 6, and d = 2 finds 3. An empty model returns -1.
    hint = qBound(0, hint, n - 1);
    for (int d = 0; d < n; ++d) {
        if (hint - d < 0 && hint + d >= n)
            break;
        if (hint - d >= 0 && m_rows[hint - d].id == id)
            return hint - d;
        if (hint + d < n && m_rows[hint + d].id == id)
            return hint + d;
    }
    return -1;
}

void ThumbModel::Replace(int row, const ThumbRow& value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // The node path survives the replacement. The new id means a Find with the row's old id now
    // returns -1.
    const QString path = m_rows[row].cells[PathCol];
    m_rows[row] = value;
    m_rows[row].cells[PathCol] = path;
    m_rows[row].id = m_nextId++;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ThumbModel::SetPicture(int row, const QImage& picture)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].picture = picture;
    // Clearing the bytes makes Picture return the new picture, even a null one, instead of
    // decoding the old JPEG.
    m_rows[row].jpeg.clear();
    Q_EMIT dataChanged(index(row, PictureCol), index(row, PictureCol), {PictureRole});
}

void ThumbModel::SetCell(int row, int column, const QString& text)
{
    // Column 0 has no text, so it is refused along with columns out of range.
    if (row < 0 || row >= m_rows.size() || column <= PictureCol || column >= ColumnCount)
        return;
    m_rows[row].cells[size_t(column)] = text;
    Q_EMIT dataChanged(index(row, column), index(row, column));
}

bool ThumbModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // The decoded copies of the removed rows are dropped by id.
    for (int i = row; i < row + count; ++i)
        m_decoded.remove(m_rows[i].id);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

void ThumbModel::Clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    // Ten thousand rows take a hundred milliseconds to free; the window
    // goes on while the release thread frees them.
    DropOnReleaseThread(std::make_shared<QVector<ThumbRow>>(std::exchange(m_rows, {})));
    m_decoded.clear();
    endResetModel();
}
