/*
 * Turns names and byte texts into Unicode. ToUtf8 decodes with the named system converter and
 * gives nothing for an unknown encoding name or for bytes that are not valid in it.
 */
#include "platform/textencoding.h"

#include <QStringDecoder>

namespace Platform {

QString NameAsUtf8(const QString& name) { return name; }

QString NameAsUtf8(const QByteArray& rawName) { return QString::fromUtf8(rawName); }

std::optional<QByteArray> ToUtf8(QByteArrayView bytes, const QByteArray& encoding)
{
    QStringDecoder decoder(encoding.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.toUtf8();
}

} // namespace Platform
