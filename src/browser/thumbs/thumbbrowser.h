#pragma once
// The list of the three pages of the left pane (Browse, Favorites, Search):
// one row per file, folder, favourite or category, a picture in the first
// column and the name over its grey format label in the second. Rows are
// filled at once with a cached thumbnail or the file's icon; AddThumbPics
// then makes the missing thumbnails in the queues of their media and puts
// them in as they come, top row first.
#include "browser/thumbs/thumbmodel.h"

#include <QTableView>

class FaveLookup;
struct FaveFound;
class ThumbMaker;

class ThumbBrowser : public QTableView {
    Q_OBJECT
public:
    explicit ThumbBrowser(QWidget* parent = nullptr);
    ~ThumbBrowser() override;

    // Set when a row was added whose thumbnail is pending; the owner clears it
    // before filling and calls AddThumbPics after filling when it is set.
    bool PrevsNeeded = false;

    void Event_Open();
    void SetListSize();
    static QImage ResizeThumbPic(const QImage& p);
    // The 64 by 64 icon of a file; the caution picture for an empty path.
    static QImage GetFileIcon(const QString& path);

    void AddThumbnail(const QString& path, const QString& kind, const QString& label);
    void AddThumbPics();
    // A favourite's row shows at once with its kind's icon; whether its file
    // is there and its thumbnail are looked up on a worker and fill it in.
    void AddFavorite(const QString& reference, const QString& name, const QString& kind,
                     const QString& label, const QString& path, const QString& notes,
                     const QString& date);
    void AddFaveCat(const QString& name, const QString& path);
    // The rows of a whole level (made by FaveRow and FaveCatRow), added at
    // once and filled in batches; when `thumbs` is set, the missing
    // thumbnails are made after the last batch (AddThumbPics).
    static ThumbRow FaveRow(const QString& reference, const QString& name, const QString& kind,
                            const QString& label, const QString& path, const QString& notes,
                            const QString& date);
    static ThumbRow FaveCatRow(const QString& name, const QString& path);
    void AddFaveRows(const QVector<ThumbRow>& rows, bool thumbs);
    void UpdateFavorite(const QString& reference, const QString& name, const QString& kind,
                        const QString& label, const QString& notes, const QString& date);

    // Rows prepared off the GUI thread (the folder listing): picture set, or
    // null for the icon of the MIME type in `mimes` (same order).
    void AddRows(QVector<ThumbRow> rows, const QStringList& mimes);
    // Rows that came after the others (an item whose disk or share answered
    // late), each put in its place in name order; their missing thumbnails
    // are made at once, without progress events.
    void InsertRows(QVector<ThumbRow> rows, const QStringList& mimes);
    // The file whose thumbnail has been waited for `ms` or more while no
    // other came; empty when none is.
    QString WaitedFor(int ms) const;
    // Empties the list and drops a second pass that is still running.
    void DeleteAllRows();

    int RowCount() const;
    int ListIndex() const;  // the selected row, -1 when none
    QString Cell(int row, int column) const;
    ThumbModel* Model() const { return m_model; }

Q_SIGNALS:
    void Open();
    void ThumbPicsUpdated(int row, int count);
    void ThumbPicsFinished();

protected:
    void showEvent(QShowEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void OnThumbnailMade(quint64 generation, int row, int count, const QString& path, const QImage& pic,
                         quint64 id);
    ThumbRow FileRow(const QString& path, const QString& kind, const QString& label, bool& pending) const;
    enum class Look { Added, Listed, Rewritten };
    void LookUp(int first, int count, Look look);
    void OnFound(quint64 generation, const QVector<FaveFound>& batch, bool last);
    // Where the row with `id` that stood at `row` stands now; -1 when it is gone.
    int RowWithId(quint64 id, int row) const;

    ThumbModel* m_model;
    ThumbMaker* m_maker;
    // Thumbnails of rows rewritten in place (an edited favourite).
    ThumbMaker* m_rewrites;
    // Thumbnails of rows that joined late.
    ThumbMaker* m_late;
    quint64 m_pass = 0;
    FaveLookup* m_looks;
    // The lookups under way: how each one's rows are finished.
    QHash<quint64, Look> m_lookKinds;
    quint64 m_levelLook = 0; // the lookup of the listed level
    bool m_opened = false;
};
