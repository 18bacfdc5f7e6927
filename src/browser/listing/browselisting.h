#pragma once
// The Browse page's listing as the main window drives it: it empties the
// list, writes the folder's rows into the properties list, keeps the label
// above the list up to date, appends the rows the worker hands over, has the
// missing thumbnails made and ends with the folder's name in the label.
// The window's listing methods are thin calls of Restart and Kill.
#include <QObject>
#include <QPointer>

class QLabel;
class RowColorList;
class ThumbBrowser;
class ThumbsLister;
struct FolderFacts;
struct ThumbRow;

class BrowseListing : public QObject {
    Q_OBJECT
public:
    BrowseListing(ThumbBrowser* list, RowColorList* props, QLabel* label, QObject* parent = nullptr);

    // The restart rule: a running listing is dropped and `folder` is listed.
    void Restart(const QString& folder);
    // Stops a running listing; the rows added so far stay.
    void Kill();
    bool IsRunning() const;
    static QString ProgressText(int index, int count);

Q_SIGNALS:
    // Every row is in the list (thumbnails may still be coming).
    void rowsComplete();
    // The label shows the folder's name: the listing and its thumbnails are done.
    void listingDone();

private:
    void OnFolderRead(quint64 generation, const FolderFacts& facts);
    void OnFolderUnreadable(quint64 generation, const FolderFacts& facts);
    void OnRows(quint64 generation, const QVector<ThumbRow>& rows, const QStringList& mimes, int index, int count);
    void OnFinished(quint64 generation, bool pending);
    void Done();

    ThumbsLister* m_lister;
    QPointer<ThumbBrowser> m_list;
    QPointer<RowColorList> m_props;
    QPointer<QLabel> m_label;
    quint64 m_generation = 0;
    bool m_secondPass = false;
    QString m_name;
};
