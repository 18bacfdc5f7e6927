#pragma once
// The one reading of the program's XML files: expat parses the text, expands
// the entities the file declares itself and guards that expansion, and the
// document is built from what it reports, in a single pass, its memory
// charged as it is allocated.
#include <QByteArrayView>
#include <pugixml.hpp>

class XmlReader {
public:
    // What one reading held at its most, as allocated.
    struct Cost {
        qint64 parserBytes = 0;   // the parser's own memory
        qint64 textBytes = 0;     // a text gathered for the document
        qint64 documentBytes = 0; // the document
    };

    // Reads `text` into `doc` (emptied first). `encoding` is the text's
    // encoding when it is known already (after a conversion: "UTF-8",
    // whatever the declaration says), or null for the text to say it (UTF-8,
    // UTF-16 either way round, ISO-8859-1 or US-ASCII). False, with the
    // document empty, when the text is not well-formed XML, declares or
    // uses an entity from outside the file (which is never fetched), or
    // when the bytes read and the bytes of entity text expanded come to
    // more than Limit() all together, or when the parser's memory, the
    // text gathered and the document built come to more than MemoryLimit()
    // (whatever shape of markup, nesting or expansion builds them).
    //
    // The document holds elements, attributes, text and CDATA sections:
    // comments, instructions and the DOCTYPE are not kept, a text of blanks
    // only where it is all an element holds, and an attribute default
    // declared in the DTD is not applied. Nesting loads as deep as the
    // memory allows; nothing here recurses.
    static bool Read(pugi::xml_document& doc, QByteArrayView text, const char* encoding, qint64 bound,
                     Cost* cost = nullptr);

    // The most a text of `inputBytes` may come to with its entities
    // expanded: `bound`, and for a short text less, twenty times its
    // size but never less than 8 MiB. A file that expands at all is
    // refused past it; one that expands to no more is never refused.
    static qint64 Limit(qint64 inputBytes, qint64 bound);
    static constexpr qint64 kAlwaysAllowed = 8 * 1024 * 1024;
    static constexpr qint64 kMaxAmplification = 20;

    // The most memory a reading may build with, for a text of
    // `inputBytes`: four bytes for each byte Limit() allows, and never less
    // than six for each byte of the text itself. A document costs more
    // than its text (each node is a structure of pointers): a list of
    // 100,000 favourites, 23 MB of text, takes 86 MB of document and 19 MB
    // of parser, and a list as long as the program writes (MaxFileBytes)
    // must load again. Markup built far past that (a short entity of
    // elements referred to thousands of times, elements nested millions
    // deep) is refused once it costs this much, in memory and so in time.
    static qint64 MemoryLimit(qint64 inputBytes, qint64 bound);
    static constexpr qint64 kBuiltPerByte = 4;
    static constexpr qint64 kBuiltPerTextByte = 6;
};
