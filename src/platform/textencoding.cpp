#include "platform/textencoding.h"

namespace Platform {

QString NameAsUtf8(const QString& name) { return name; }

QString NameAsUtf8(const QByteArray& rawName) { return QString::fromUtf8(rawName); }

} // namespace Platform
