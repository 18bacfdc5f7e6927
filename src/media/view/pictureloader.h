#pragma once
// Decodes pictures for the picture view off the GUI thread. Each request gets
// a new generation; a result arrives (queued, on the loader's thread) only
// when no newer request was made since, so the last click always wins and a
// slow decode never overwrites a newer picture. A picture can be decoded ahead
// (the slideshow's next row), so that asking for it later is instant. A decode
// whose result nobody will take any more (a newer request, Cancel, the
// loader going away) is stopped where it is.
//
// Decodes are queued by the medium of their file (Platform::MediumQueue): a
// share that stops answering holds its own two threads, never the pictures
// of another disk. The file is looked at (FileStamp) on the same worker,
// before and after its decode, so the window never asks the medium itself.
#include "media/decode/picturedecoder.h"
#include "media/view/filestamp.h"
#include "media/view/ownerlink.h"
#include "platform/mediumqueue.h"

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <memory>

class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject* parent = nullptr);
    // Never waits: a decode held by its medium goes on apart, unheard of.
    ~PictureLoader() override;

    // Starts decoding `path` (fitted into `fitInto`, or at full size for an
    // empty size) and returns the request's generation.
    quint64 Request(const QString& path, QSize fitInto);
    // Drops every request made so far; the decode read ahead goes on.
    void Forget();
    // Drops every request made so far, and the decode read ahead: none of
    // them reports, and those running stop.
    void Cancel();
    quint64 Generation() const { return m_generation; }
    // Decodes `path` ahead of a later Request with the same arguments.
    void Prefetch(const QString& path, QSize fitInto);
    // Waits for the decodes that run, at most a minute (for tests and
    // benchmarks; the window never calls it).
    void WaitForDone();

    // Whether the latest request waits on its file's disk or share: its
    // decode has not begun (the medium's threads are held), the look at the
    // file has not answered, or the decode spent next to no processor time
    // since the last call (it waits for bytes). False once it reported.
    bool WaitsOnMedium();

Q_SIGNALS:
    // `stamp` is the file as it was before and after the decode; empty when
    // it changed meanwhile or could not be looked at.
    void pictureReady(quint64 generation, const QString& path, const DecodedPicture& picture,
                      const FileStamp& stamp);

private:
    struct Job;
    std::shared_ptr<Job> Start(const QString& path, QSize fitInto);
    void Finished(const std::shared_ptr<Job>& job);
    static void Stop(const std::shared_ptr<Job>& job);

    Platform::MediumQueue m_queue;
    OwnerLink m_link;
    quint64 m_generation = 0;
    // The decode of the latest request, and the one read ahead.
    std::shared_ptr<Job> m_current;
    std::shared_ptr<Job> m_ahead;
    // The processor time of the latest decode when WaitsOnMedium last looked.
    qint64 m_lastCpuNs = -1;
    QElapsedTimer m_lastLook;
};
