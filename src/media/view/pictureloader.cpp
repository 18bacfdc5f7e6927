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
    WaitForDone();
}

QFuture<DecodedPicture> PictureLoader::Start(const QString& path, QSize fitInto, quint64 generation)
{
    // Generation 0: read ahead, always decoded.
    return QtConcurrent::run(&m_pool, [path, fitInto, generation, latest = m_latest] {
        if (generation != 0 && generation != latest->load())
            return DecodedPicture{};
        return PictureDecoder::Decode(path, fitInto);
    });
}

quint64 PictureLoader::Request(const QString& path, QSize fitInto)
{
    const quint64 generation = ++m_generation;
    m_latest->store(generation);
    QFuture<DecodedPicture> result;
    if (m_ahead.result.isValid() && m_ahead.path == path && m_ahead.fitInto == fitInto) {
        result = m_ahead.result;
        m_ahead = {};
    } else {
        result = Start(path, fitInto, generation);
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
}

void PictureLoader::Prefetch(const QString& path, QSize fitInto)
{
    if (m_ahead.result.isValid() && m_ahead.path == path && m_ahead.fitInto == fitInto)
        return;
    m_ahead = {path, fitInto, Start(path, fitInto, 0)};
}

void PictureLoader::WaitForDone()
{
    m_pool.waitForDone();
}
