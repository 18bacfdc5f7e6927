#pragma once
// The main window's side of its picture view: the loader that decodes off the
// GUI thread, what the opening under way asked for, and what the view shows:
// the file its picture was decoded from and the turns applied since. Turns,
// the full-size decode that replaces a reduced stand-in, and the full picture
// that print, copy and export take are all made on workers; the view gets
// their results when they are ready, so a 50-megapixel picture never holds
// the window up. One of it lives as a child of the window.
#include "media/view/filestamp.h"
#include "media/view/mediumwaitsign.h"
#include "media/view/ownerlink.h"
#include "media/view/pictureloader.h"
#include "platform/mediumqueue.h"

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <functional>
#include <optional>

class RadPicView;

class ShownPicture : public QObject {
    Q_OBJECT
public:
    ShownPicture(RadPicView* view, QObject* parent);
    ~ShownPicture() override;

    PictureLoader* Loader() const { return m_loader; }
    // The note that the opening waits for its disk or share.
    const MediumWaitSign& WaitSign() const { return *m_sign; }
    // The note that an output of the picture shown (Copy, Export, Print)
    // waits for the file's disk or share, which it reads again.
    const MediumWaitSign& OutputWaitSign() const { return *m_outputSign; }

    // The opening under way (its generation) and what it asked for.
    quint64 opening = 0;
    QString path;
    QString type;
    bool useZoom = false;
    // The window's turn when the opening asked to be turned: a turn chosen
    // while it runs is pending, not part of the opening.
    int openTurn = 0;
    QSize viewSize;
    // The opening asked for a picture reduced to fit the view.
    bool fitted = false;
    // Commands chosen while the opening runs, for the picture it brings:
    // the zoom chosen last and the turns, added up.
    std::optional<int> pendingZoom;
    int pendingTurn = 0;

    // Starts the opening of `file`, fitted into `fitInto` or whole for an
    // empty size; the commands pending for an older opening are dropped.
    void Open(const QString& file, QSize fitInto);
    // Decodes `file` ahead of a later Open with the same arguments.
    void OpenAhead(const QString& file, QSize fitInto);

    // True while an opening has not reported.
    bool Opening() const { return opening != 0; }
    // The user moved on (another item was chosen): the opening under way,
    // if any, is dropped and never lands; the picture shown stays.
    void ForgetOpening();
    // The picture `file` was chosen and is being looked at before it opens:
    // after a second of a look its disk or share does not answer, the note
    // says so (until Open, ForgetOpening or Drop).
    void Looking(const QString& file);
    // Drops the opening and every piece of work for the picture shown: none
    // of them reports. The view's picture is the caller's.
    void Drop();

    // The opening's picture goes into the view: decoded from `file` (whose
    // upright size is `decoded.fullSize`, and which was as `stamp` says
    // while it was read), turned by `openTurn` degrees.
    void ShowOpened(const QString& file, const DecodedPicture& decoded, const FileStamp& stamp, bool askedFull,
                    const QImage& picture, int openTurn);

    // The file the shown picture was decoded from; empty when nothing is shown.
    QString ShownFile() const { return m_file; }
    // The app itself renamed or moved `from` (a file or a folder) to `to`.
    void FileMoved(const QString& from, const QString& to);

    // Turns the view by `angle` degrees on top of the turns before. The view
    // shows the turned picture when it is ready; turns asked meanwhile add up.
    void TurnView(int angle);
    // The size the view shows once every turn asked for is done.
    QSize TurnedSize() const;
    // Degrees the view is turned since the picture was opened (asked for).
    int ViewTurn() const { return m_turn; }
    // True while a turn asked for is not in the view yet.
    bool Turning() const { return m_turnRunning || m_turn != m_viewTurn; }

    // The view asks for more detail than its reduced stand-in holds: the file
    // is decoded at its full size, or the largest that can be had, once.
    void FullPictureWanted();
    // Full-size decodes asked for since the picture was opened.
    int FullDecodes() const { return m_fullDecodes; }

    // The view's picture at its full size and turned as shown, made on a
    // worker: `work` runs there with it (a null picture when the full
    // picture cannot be had: the file is gone, changed, or too large to
    // decode whole) and its answer reaches `done` on the GUI thread.
    void WithFullPicture(std::function<bool(const QImage&)> work, std::function<void(bool)> done);

    static QImage Turn(const QImage& picture, int angle);
    // The picture at 32 bits a pixel, as turns are made (the picture itself
    // when it is already); converted without Qt's global pool. Null when
    // there is no memory for the copy.
    static QImage As32(const QImage& picture);

Q_SIGNALS:
    // A turn could not be made (no memory for the turned copy).
    void turnFailed();
    // The full picture asked for cannot be had: the file is damaged, or no
    // longer the picture shown. The view still holds its reduced stand-in.
    void fullPictureFailed();

private:
    void KickTurn();
    template <typename T, typename Job, typename Done> void Run(Job job, Done done);
    // The same for work that reads `file`: queued on its medium, so a share
    // that stops answering holds none of the pool's threads.
    template <typename T, typename Job, typename Done> void RunOnFile(const QString& file, Job job, Done done);

    RadPicView* m_view;
    PictureLoader* m_loader;
    MediumWaitSign* m_sign;
    MediumWaitSign* m_outputSign;
    // The output the note watches (a later one replaces it).
    quint64 m_outputs = 0;
    // The file chosen whose look has not answered.
    QString m_looking;
    QThreadPool m_pool;
    Platform::MediumQueue m_files;
    OwnerLink m_link;
    // What the view shows: the file, its upright size at 100% and the turn
    // made at opening; which picture it is (a new one for each opening).
    QString m_file;
    QSize m_fileSize;
    FileStamp m_stamp;
    int m_openTurn = 0;
    quint64 m_shown = 0;
    // Turns asked for, and those the view's picture has.
    int m_turn = 0;
    int m_viewTurn = 0;
    bool m_turnRunning = false;
    // The full size was asked for once; the view holds the largest picture
    // the file can give (the full one is too large to decode whole).
    bool m_fullAsked = false;
    bool m_largestOnly = false;
    int m_fullDecodes = 0;
};
