#pragma once
// The tag of one audio file: the ID3v2 tag at its start or, when it has none,
// the 128-byte ID3v1 trailer at its end. The file-properties list builds one
// on the shown audio file, tests `version` and asks for the five texts. The
// editing side changes fields in memory and writes an ID3v1 trailer back.
//
// The reader meets every file a user has, so nothing read from the file may
// drive an allocation past the file's length, and positions are 64-bit.
#include <QByteArray>
#include <QList>
#include <QString>

class QFile;

class ID3Tagger
{
public:
    // Reads the tag of `file` (a path) at once; an empty path or a missing
    // file leaves the tagger empty (`version` 0).
    explicit ID3Tagger(const QString& file = QString());

    // Frames of an ID3v2 tag in file order: ids, bodies without their first
    // data byte (the encoding byte of a text frame), and the position of every
    // frame header looked at, including the one the reading stopped at.
    QList<QByteArray> tagid;
    QList<QByteArray> tagdata;
    qint32 size = 0;
    QList<qint64> tagpos;
    // 0 no tag, 1 ID3v1 trailer, else the ID3v2 major version byte as read.
    qint32 version = 0;

    // Appends what the file holds; called by the constructor.
    void Read(const QString& file);

    QString GetTag(const QString& id) const;
    QString GetTitle() const;
    QString GetArtist() const;
    QString GetGenre() const;
    QString GetAlbum() const;
    QString GetTrack() const;
    QString GetComments() const;
    QString GetDescription() const;
    QString GetYear() const;
    QString GetComposer() const;
    QString GetLyrics() const;
    QString GetDiscNum() const;
    QString GetBPM() const;

    // Setters change memory only; `Write` puts the ID3v1 trailer back into a
    // file that was read with one. True when the trailer is now in the file;
    // false when this tagger writes nothing or the write failed (the file is
    // then left as it was when the trailer was to be appended).
    bool Write();
    void WriteAllVers();

    void SetAlbum(const QString& value);
    void SetArtist(const QString& value);
    void SetBPM(const QString& value);
    void SetComments(const QString& value);
    void SetComposer(const QString& value);
    void SetDescription(const QString& value);
    void SetDiscNum(const QString& value);
    void SetGenre(const QString& value);
    void SetLyrics(const QString& value);
    void SetTitle(const QString& value);
    void SetTrack(const QString& value);
    void SetYear(const QString& value);

protected:
    static QString ConvertGenreNum(const QString& genre);
    static QString ConvertGenreName(const QString& name);
    bool WriteID3v1();
    void WriteID3v2();

    QByteArray v1title;
    QByteArray v1artist;
    QByteArray v1album;
    QByteArray v1comment;
    qint32 v1genre = 0;
    qint32 v1track = 0;
    QByteArray v1year;
    QString id3file;

private:
    void ReadTrailer(QFile& file);
    void ReadHeader(QFile& file);
    void ReadFrames(QFile& file);
    QString FrameText(const char* id23, const char* id22) const;
    void SetFrame(const char* id23, const char* id22, const QString& value);
    QByteArray TrailerBytes() const;

    // The encoding byte of each frame, parallel to `tagdata`.
    QList<int> m_tagenc;
};
