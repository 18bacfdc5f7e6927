#pragma once
// Text in the encodings other programs write. File names: Qt already holds
// names as Unicode, decoded from the file system's UTF-8, so a name needs no
// conversion; raw bytes are read as UTF-8 without changing them. Texts that
// name their own encoding (an XML declaration) are turned into UTF-8 by any
// converter the system knows (the ICU ones included: windows-125x,
// ISO-8859-x, Shift_JIS, EUC, GB18030 ...).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace Platform {

QString NameAsUtf8(const QString& name);
QString NameAsUtf8(const QByteArray& rawName);

// `bytes` decoded from the encoding called `encoding` and written as UTF-8.
// Nothing when no converter knows that name or the bytes are not valid in it.
std::optional<QByteArray> ToUtf8(QByteArrayView bytes, const QByteArray& encoding);

} // namespace Platform
