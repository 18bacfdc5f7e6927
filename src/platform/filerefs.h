#pragma once
// Stored file references: a file is remembered as its file:// URL text, and
// kept Base64-encoded in 76-character lines inside the XML files.
#include <QByteArray>
#include <QString>

namespace Platform {

// The reference text of a path (its fully encoded file:// URL).
QString FileRefText(const QString& path);

// Turns a reference text back into an absolute path. A reference to a missing
// file still resolves (callers test existence); text that is no file URL gives
// an empty path.
QString ResolveFileRef(const QString& refText);

// Standard Base64 broken into lines of 76 characters joined by "\n".
QString Base64Lines(const QByteArray& data);
// Decodes Base64 text, ignoring line breaks and white space.
QByteArray FromBase64Lines(const QString& text);

// The two combined: what the XML files store for a path, and back.
QString EncodeFileRef(const QString& path);
QString DecodeFileRef(const QString& base64Text);

} // namespace Platform
