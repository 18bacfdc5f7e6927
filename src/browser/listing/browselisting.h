#pragma once
// The Browse page's listing as the main window drives it: it empties the
// list, writes the folder's rows into the properties list, keeps the label
// above the list up to date, appends the rows the worker hands over, has the
// missing thumbnails made and ends with the folder's name in the label.
// The window's listing methods are thin calls of Restart and Kill.
//
// The label also says what the page waits for: after about a second of
// waiting on a disk or share that gives nothing (the folder, an item, a
// thumbnail, or the item the window looks at before it shows it), "Waiting
// for the disk or network share of “NAME”…"; the normal text comes back when
// it answers. Slow work on a medium that answers is not said so. Items that
// answer after the listing ended join it until the next listing or Kill.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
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
    static QString WaitingText(const QString& name);
    // The item the window is looking at before it acts on it (empty: none
    // any more); said in the label once the medium of `path` has given
    // nothing for about a second.
    void SetLookWait(const QString& name, const QString& path);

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
    void OnJoined(quint64 generation, const QVector<ThumbRow>& rows, const QStringList& mimes);
    void Done();
    // Puts the waiting text in the label, or the normal text back.
    void ShowWaiting();
    void ForgetWait();

    ThumbsLister* m_lister;
    QPointer<ThumbBrowser> m_list;
    QPointer<RowColorList> m_props;
    QPointer<QLabel> m_label;
    quint64 m_generation = 0;  // the listing whose rows are wanted, until the next one or Kill
    bool m_running = false;    // ... and that has not ended yet
    bool m_secondPass = false;
    QString m_name;
    QTimer* m_tick;
    QString m_listWait;        // what the listing waits for
    QString m_listWaitMedium;  // ... on this medium
    QString m_lookWait;        // what the window's look waits for
    QString m_lookWaitPath;    // ... at this path
    QElapsedTimer m_lookSince;
    QString m_shownWait;       // the waiting text in the label now
    QString m_normal;          // the text it replaced
};
