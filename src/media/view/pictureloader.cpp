#include "media/view/pictureloader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

PictureLoader::PictureLoader(QObject* parent)
    : QObject(parent)
{
    // One picture decodes while the next is read ahead.
    m_pool.setMaxThreadCount(2);
    qRegisterMetaType<DecodedPicture>("DecodedPicture");
}

PictureLoader::~PictureLoader()
{
    Cancel();
    WaitForDone();
}

void PictureLoader::StopDecode(const StopToken& stop)
{
    if (stop)
        stop->store(true);
}

QFuture<DecodedPicture> PictureLoader::Start(const QString& path, QSize fitInto, quint64 generation,
                                             const StopToken& stop)
{
    // Generation 0: read ahead, always decoded.
    return QtConcurrent::run(&m_pool, [path, fitInto, generation, latest = m_latest, stop] {
        if (generation != 0 && generation != latest->load())
            return DecodedPicture{};
        const PictureDecoder::CancelScope scope(stop.get());
        return PictureDecoder::Decode(path, fitInto);
    });
}

quint64 PictureLoader::Request(const QString& path, QSize fitInto)
{
    const quint64 generation = ++m_generation;
    m_latest->store(generation);
    // The picture asked for before is no longer wanted.
    StopDecode(m_current);
    QFuture<DecodedPicture> result;
    if (m_ahead.result.isValid() && m_ahead.path == path && m_ahead.fitInto == fitInto) {
        result = m_ahead.result;
        m_current = m_ahead.stop;
        m_ahead = {};
    } else {
        m_current = std::make_shared<std::atomic<bool>>(false);
        result = Start(path, fitInto, generation, m_current);
    }
    auto* watcher = new QFutureWatcher<DecodedPicture>(this);
    connect(watcher, &QFutureWatcher<DecodedPicture>::finished, this, [this, watcher, generation, path] {
        const DecodedPicture picture = watcher->result();
        // The future keeps its result (a whole picture's memory) as long as
        // anything refers to it: let go at once, not when the watcher dies.
        watcher->disconnect(this);
        watcher->setFuture(QFuture<DecodedPicture>());
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        Q_EMIT pictureReady(generation, path, picture);
    });
    watcher->setFuture(result);
    return generation;
}

void PictureLoader::Cancel()
{
    m_latest->store(++m_generation);
    StopDecode(m_current);
    m_current.reset();
    StopDecode(m_ahead.stop);
    m_ahead = {};
}

void PictureLoader::Prefetch(const QString& path, QSize fitInto)
{
    if (m_ahead.result.isValid() && m_ahead.path == path && m_ahead.fitInto == fitInto)
        return;
    // Only one picture is read ahead: the one before is no longer wanted.
    StopDecode(m_ahead.stop);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_ahead = {path, fitInto, Start(path, fitInto, 0, stop), stop};
}

void PictureLoader::WaitForDone()
{
    m_pool.waitForDone();
}
