#pragma once
// A file's bytes read or written whole, for fixtures and checks on disk.
#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace TestUtils
