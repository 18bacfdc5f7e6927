#include "platform/filerefs.h"

#include <QDir>
#include <QUrl>

namespace Platform {

QString FileRefText(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString ResolveFileRef(const QString& refText)
{
    const QUrl url(refText.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return QString();
    // Only a path on this machine, from its root: a stored text naming another
    // host or a relative path is no file of ours. A path from its root starts
    // with "/" (Qt would take one starting ":/" for a resource of the program
    // and call it absolute, as "file::/pictures/x" gives).
    const QString path = url.toLocalFile();
    if (!url.host().isEmpty() || !path.startsWith(u'/') || path.startsWith(QLatin1String("//")))
        return QString();
    return QDir::cleanPath(path);
}

QString Base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QString out;
    out.reserve(encoded.size() + encoded.size() / 76 + 1);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        if (at > 0)
            out += QLatin1Char('\n');
        out += QString::fromLatin1(encoded.mid(at, 76));
    }
    return out;
}

QByteArray FromBase64Lines(const QString& text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace())
            compact += char(c.toLatin1());
    }
    return QByteArray::fromBase64(compact);
}

QString EncodeFileRef(const QString& path)
{
    return Base64Lines(FileRefText(path).toUtf8());
}

QString DecodeFileRef(const QString& base64Text)
{
    return ResolveFileRef(QString::fromUtf8(FromBase64Lines(base64Text)));
}

} // namespace Platform
