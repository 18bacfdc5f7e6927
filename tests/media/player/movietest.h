#pragma once
// The ground the movie tests share: a folder of sounds and movies made on
// the spot, opened with fake sinks while GStreamer's leak tracer counts the
// tag lists, and the small helpers the tests use on them.
#include "media/player/movie.h"
#include "testutils/testmain.h"

#include <memory>

class MovieTest : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;
    bool haveSnow = false;

    QString F(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    std::unique_ptr<Movie> Open(const QString& name, bool playbin = false, Movie::Tone tone = {}) const
    {
        return Movie::Open(Movie::Request{F(qPrintable(name)), tone, playbin}).movie;
    }

    // An ID3v2.3 tag holding one cover picture of `bytes`.
    static QByteArray CoverTag(int bytes);

    static int MaxLevel(const QByteArray& levels);

private:
    static bool Copy(const QString& from, const QString& to);

    // Ten seconds of snow, 2.5 MB: its reads go on as it plays, and an
    // open reads past its first 256 KiB before it has a picture.
    bool WriteSnow(const QString& path) const;

private Q_SLOTS:
    void initTestCase();
};
