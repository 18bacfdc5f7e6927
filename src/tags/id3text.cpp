#include "tags/id3text.h"

namespace ID3Text {

namespace {

QString DecodeLatin1(QByteArray bytes)
{
    return QString::fromLatin1(bytes.replace('\0', QByteArray()));
}

// A byte-order mark anywhere switches the byte order from there on: each
// value of a multi-value frame carries its own. Without one the text is
// big-endian, as UTF-16 is by default. An odd last byte is no character.
QString DecodeUtf16(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    bool bigEndian = true;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = quint8(bytes[i]);
        const auto second = quint8(bytes[i + 1]);
        if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) {
            bigEndian = first == 0xFE;
            continue;
        }
        const char16_t unit = bigEndian ? char16_t(first << 8 | second)
                                        : char16_t(second << 8 | first);
        if (unit != 0)
            text.append(QChar(unit));
    }
    return text;
}

bool IsLanguageFrame(const QByteArray& id)
{
    for (const char* known : {"COMM", "COM", "USLT", "ULT"}) {
        if (id.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString Decode(int encoding, const QByteArray& bytes)
{
    switch (encoding) {
    case Utf16WithBom:
    case Utf16BE:
        return DecodeUtf16(bytes);
    case Utf8:
    case SetInMemory:
        return QString::fromUtf8(QByteArray(bytes).replace('\0', QByteArray()));
    default:
        return DecodeLatin1(bytes);
    }
}

QString FrameText(const QByteArray& id, int encoding, const QByteArray& body)
{
    if (encoding == SetInMemory)
        return Decode(encoding, body);
    if (IsLanguageFrame(id))
        return DecodeLatin1(body.left(3)) + Decode(encoding, body.mid(3));
    if (id.startsWith('T') || id.startsWith('t'))
        return Decode(encoding, body);
    return DecodeLatin1(body);
}

} // namespace ID3Text
