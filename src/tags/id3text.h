#pragma once
// Turns the body of an ID3v2 frame into the text a person reads, by the
// frame's text-encoding byte. Frame bodies reach this without that byte.
#include <QByteArray>
#include <QString>

namespace ID3Text {

// Encoding bytes of ID3v2 text frames.
enum Encoding : int {
    Latin1 = 0,
    Utf16WithBom = 1,
    Utf16BE = 2,
    Utf8 = 3,
    // Not in any file: a body that a setter put in memory, held as UTF-8 with
    // no inner structure (no language code before a comment).
    SetInMemory = -1,
};

// Decodes text in the given encoding and drops every terminator (U+0000), so
// the values of a multi-value frame run together. Unknown encodings are
// taken as ISO-8859-1.
QString Decode(int encoding, const QByteArray& bytes);

// The text of a frame body. Text frames (ids starting with "T") and the
// comment and lyrics frames are decoded by their encoding; a comment keeps
// its three-letter language code in front. Any other frame's bytes are shown
// as ISO-8859-1 with zero bytes removed.
QString FrameText(const QByteArray& id, int encoding, const QByteArray& body);

} // namespace ID3Text
