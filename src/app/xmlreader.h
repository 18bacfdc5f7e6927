#pragma once
// The one reading of the program's XML files: expat parses the text, expands
// the entities the file declares itself and guards that expansion, and the
// document is built from what it reports, in a single pass.
#include <QByteArrayView>
#include <pugixml.hpp>

class XmlReader {
public:
    // What one reading held at its most, for a caller that bounds it.
    struct Cost {
        qint64 parserBytes = 0;   // the parser's own memory
        qint64 textBytes = 0;     // a text gathered for the document
        qint64 documentBytes = 0; // names, values and texts put in the document
    };

    // Reads `text` into `doc` (emptied first). `encoding` is the text's
    // encoding when it is known already (after a conversion: "UTF-8",
    // whatever the declaration says), or null for the text to say it (UTF-8,
    // UTF-16 either way round, ISO-8859-1 or US-ASCII). False, with the
    // document empty, when the text is not well-formed XML, declares or
    // uses an entity from outside the file (which is never fetched), or
    // when the bytes read and the bytes of entity text expanded come to
    // more than Limit() all together.
    //
    // The document holds elements, attributes, text and CDATA sections:
    // comments, instructions and the DOCTYPE are not kept, a text of blanks
    // only where it is all an element holds, and an attribute default
    // declared in the DTD is not applied. Any depth of nesting loads;
    // nothing here recurses.
    static bool Read(pugi::xml_document& doc, QByteArrayView text, const char* encoding, qint64 bound,
                     Cost* cost = nullptr);

    // The most a text of `inputBytes` may come to with its entities
    // expanded: `bound`, and for a short text less, twenty times its
    // size but never less than 8 MiB. A file that expands at all is
    // refused past it; one that expands to no more is never refused.
    static qint64 Limit(qint64 inputBytes, qint64 bound);
    static constexpr qint64 kAlwaysAllowed = 8 * 1024 * 1024;
    static constexpr qint64 kMaxAmplification = 20;
};
