#pragma once
// File names as list texts. Qt already holds names as Unicode, decoded from
// the file system's UTF-8, so a name needs no conversion; raw bytes are read
// as UTF-8 without changing them.
#include <QByteArray>
#include <QString>

namespace Platform {

QString NameAsUtf8(const QString& name);
QString NameAsUtf8(const QByteArray& rawName);

} // namespace Platform
