#pragma once
// Decodes pictures for the picture view off the GUI thread. Each request gets
// a new generation; a result arrives (queued, on the loader's thread) only
// when no newer request was made since, so the last click always wins and a
// slow decode never overwrites a newer picture. A picture can be decoded ahead
// (the slideshow's next row), so that asking for it later is instant. A decode
// whose result nobody will take any more (a newer request, Cancel, the
// loader going away) is stopped where it is.
#include "media/decode/picturedecoder.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <memory>

class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

    // Starts decoding `path` (fitted into `fitInto`, or at full size for an
    // empty size) and returns the request's generation.
    quint64 Request(const QString& path, QSize fitInto);
    // Drops every request made so far, and the decode read ahead: none of
    // them reports, and those running stop.
    void Cancel();
    quint64 Generation() const { return m_generation; }
    // Decodes `path` ahead of a later Request with the same arguments.
    void Prefetch(const QString& path, QSize fitInto);
    // Waits for the decodes that run (used before the loader goes away).
    void WaitForDone();

    using StopToken = std::shared_ptr<std::atomic<bool>>;

Q_SIGNALS:
    void pictureReady(quint64 generation, const QString& path, const DecodedPicture& picture);

private:
    struct Ahead {
        QString path;
        QSize fitInto;
        QFuture<DecodedPicture> result;
        StopToken stop;
    };
    // A decode that has not begun when a newer request comes is skipped.
    QFuture<DecodedPicture> Start(const QString& path, QSize fitInto, quint64 generation, const StopToken& stop);
    static void StopDecode(const StopToken& stop);

    QThreadPool m_pool;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    Ahead m_ahead;
    // The decode of the latest request.
    StopToken m_current;
};
