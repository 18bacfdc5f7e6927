#pragma once
// A file's bytes read or written whole, for fixtures and checks on disk.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace TestUtils {

// Empty when the file cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// False unless every byte was written.
inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// `bytes` as the file `name` in `dir`: its path, or empty unless every byte
// was written.
inline QString PutIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    return WriteAll(path, bytes) ? path : QString();
}

} // namespace TestUtils
