#pragma once
// The rows of the thumbnail lists (Browse, Favorites, Search). A row has the
// eight columns every page handler knows: 0 the picture, 1 the display name
// (its tag the format label drawn as the grey line), 2 the stored file
// reference (its tag the thumbnail state), 3 the kind, 4 the format label,
// 5 to 7 the node path, notes and date of a favourite. Each column's text is
// its DisplayRole; the tags and the named cells are roles on any column.
#include <QAbstractTableModel>
#include <QCache>
#include <QImage>
#include <QVector>
#include <array>

struct ThumbRow {
    enum State { NoThumb = 0, Pending = 1, Cached = 2 };
    QImage picture;                 // tag of column 0
    // A cached thumbnail may come still compressed: it is decoded when it is
    // shown, so a long list holds a few KB a row instead of the pixels.
    QByteArray jpeg;
    quint64 id = 0;                 // set by the model
    QString label;                  // tag of column 1
    int state = NoThumb;            // tag of column 2
    std::array<QString, 8> cells;   // text cells; cells[0] stays empty
};

class ThumbModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PictureCol, NameCol, RefCol, KindCol, FormatCol, PathCol, NotesCol, DateCol, ColumnCount };
    enum Role {
        PictureRole = Qt::UserRole + 1,  // QImage, tag of column 0
        LabelRole,                       // tag of column 1
        StateRole,                       // tag of column 2
        NameRole, RefRole, KindRole, FormatRole, PathRole, NotesRole, DateRole,
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Removes rows in place, so the rows after them keep their data and a
    // running second pass can still find them.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void Append(const QVector<ThumbRow>& rows);
    // Puts one row in at `row`; returns its id.
    quint64 Insert(int row, const ThumbRow& value);
    // Where the row with `id` stands now, looked for around `hint`; -1 when
    // it is gone.
    int Find(quint64 id, int hint) const;
    void Replace(int row, const ThumbRow& value);  // keeps column 5 (the node path)
    void SetPicture(int row, const QImage& picture);
    // One text cell, the node path included.
    void SetCell(int row, int column, const QString& text);
    void Clear();
    const ThumbRow& Row(int row) const { return m_rows.at(row); }
    // The row's picture (tag of column 0), decoded when it was kept compressed.
    QImage Picture(int row) const;

private:
    QVector<ThumbRow> m_rows;
    quint64 m_nextId = 1;
    mutable QCache<quint64, QImage> m_decoded{16 * 1024};  // cost in KB
};
