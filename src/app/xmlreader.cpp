#include "app/xmlreader.h"

// The guard's settings are declared only with the DTD's support, which the
// library is built with.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Entities whose text refers to another entity make a chain that the
// library walks by recursion, one level of its stack for each link: a long
// enough chain would overflow the stack before the guard sees a byte. A
// chain can be no longer than the declarations that refer onwards (of one
// kind, general or parameter), so those are bounded, far beyond any DTD a
// person or a tool writes, far within the stack of any thread.
constexpr int kMaxReferringDeclarations = 1000;

bool NameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '.' || c == '-' || c >= 0x80;
}

// Whether an entity's text (as the library keeps it, character references
// already replaced) refers to another entity of the kind `mark` opens
// ('&' general, '%' parameter); the five predefined ones lead nowhere.
bool RefersOnward(const char* text, int length, char mark)
{
    for (int i = 0; i < length; ++i) {
        if (text[i] != mark)
            continue;
        int end = i + 1;
        while (end < length && NameByte(static_cast<unsigned char>(text[end])))
            ++end;
        if (end == i + 1 || end >= length || text[end] != ';')
            continue;
        const std::string name(text + i + 1, size_t(end - i - 1));
        if (mark == '%' || (name != "amp" && name != "lt" && name != "gt" && name != "apos" && name != "quot"))
            return true;
    }
    return false;
}

// The parser's memory, counted for a reading that asks what it cost: the
// parser runs on one thread, so the count is that thread's.
thread_local qint64 t_parserBytes = 0;
thread_local qint64 t_parserPeak = 0;
void Counted(void* block, qint64 sign)
{
    if (!block)
        return;
    t_parserBytes += sign * qint64(malloc_usable_size(block));
    t_parserPeak = std::max(t_parserPeak, t_parserBytes);
}
void* CountedMalloc(size_t size)
{
    void* block = std::malloc(size);
    Counted(block, 1);
    return block;
}
void* CountedRealloc(void* block, size_t size)
{
    const qint64 before = block ? qint64(malloc_usable_size(block)) : 0;
    void* moved = std::realloc(block, size);
    if (moved) {
        t_parserBytes -= before;
        Counted(moved, 1);
    }
    return moved;
}
void CountedFree(void* block)
{
    Counted(block, -1);
    std::free(block);
}
const XML_Memory_Handling_Suite kCountedMemory{CountedMalloc, CountedRealloc, CountedFree};

// The text gathered for a node. Grown by realloc, which moves a large
// block's pages rather than copying them, so a long text costs its bytes
// once, not once for each time it doubles.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { std::free(m_data); }

    bool Append(const char* text, size_t length)
    {
        if (m_size + length + 1 > m_capacity) {
            const size_t wanted = std::max(m_size + length + 1, std::max<size_t>(m_capacity * 2, 4096));
            char* grown = static_cast<char*>(std::realloc(m_data, wanted));
            if (!grown)
                return false;
            m_data = grown;
            m_capacity = wanted;
        }
        std::memcpy(m_data + m_size, text, length);
        m_size += length;
        return true;
    }
    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    bool Blank() const
    {
        for (size_t i = 0; i < m_size; ++i) {
            const char c = m_data[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return false;
        }
        return true;
    }
    // The text, ended by a NUL (an empty text too).
    const char* Terminated()
    {
        if (!m_data)
            return "";
        m_data[m_size] = '\0';
        return m_data;
    }
    void Clear() { m_size = 0; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Builds the document from the parser's reports. Text is gathered until the
// next tag, comment, instruction or CDATA section, and kept as one node; a
// run of blanks only where it is the whole of an element.
class Builder {
public:
    Builder(XML_Parser parser, pugi::xml_document& doc, qint64 limit) : m_parser(parser), m_at(doc), m_limit(limit) {}

    bool refused = false;
    qint64 documentBytes = 0;
    qint64 textPeak = 0;

    static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Builder& b = *static_cast<Builder*>(data);
        b.Flush(false);
        pugi::xml_node node = b.m_at.append_child(name);
        if (!node)
            return b.Refuse();
        b.documentBytes += qint64(std::strlen(name));
        // The attributes the file gives come first; those after them are
        // defaults from the DTD, not applied, but their number is bounded
        // as the expansion is: the library hands each of them over.
        const int given = XML_GetSpecifiedAttributeCount(b.m_parser);
        int all = given;
        for (int i = 0; i < given; i += 2) {
            node.append_attribute(attributes[i]).set_value(attributes[i + 1]);
            b.documentBytes += qint64(std::strlen(attributes[i]) + std::strlen(attributes[i + 1]));
        }
        while (attributes[all])
            all += 2;
        b.m_defaulted += (all - given) / 2;
        if (b.m_defaulted > b.m_limit)
            return b.Refuse();
        b.m_at = node;
    }
    static void XMLCALL EndElement(void* data, const XML_Char*)
    {
        Builder& b = *static_cast<Builder*>(data);
        b.Flush(true);
        b.m_at = b.m_at.parent();
    }
    static void XMLCALL Characters(void* data, const XML_Char* text, int length)
    {
        Builder& b = *static_cast<Builder*>(data);
        if (!b.m_text.Append(text, size_t(length)))
            return b.Refuse();
        b.textPeak = std::max(b.textPeak, qint64(b.m_text.Capacity()));
    }
    static void XMLCALL StartCdata(void* data)
    {
        Builder& b = *static_cast<Builder*>(data);
        b.Flush(false);
    }
    static void XMLCALL EndCdata(void* data)
    {
        Builder& b = *static_cast<Builder*>(data);
        b.Keep(pugi::node_cdata);
    }
    // Comments and instructions are not kept, but end a run of text.
    static void XMLCALL Comment(void* data, const XML_Char*) { static_cast<Builder*>(data)->Flush(false); }
    static void XMLCALL Instruction(void* data, const XML_Char*, const XML_Char*)
    {
        static_cast<Builder*>(data)->Flush(false);
    }

    static void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char* systemId, const XML_Char*, int)
    {
        Builder& b = *static_cast<Builder*>(data);
        b.m_hasExternalSubset = systemId != nullptr;
    }
    // Only entities declared with their text in the file are read; one from
    // outside it (SYSTEM, PUBLIC, unparsed) refuses the file as it is met.
    static void XMLCALL Entity(void* data, const XML_Char*, int parameter, const XML_Char* value, int length,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        Builder& b = *static_cast<Builder*>(data);
        if (!value)
            return b.Refuse();
        if (RefersOnward(value, length, parameter ? '%' : '&')
            && ++b.m_referring[parameter ? 1 : 0] > kMaxReferringDeclarations)
            b.Refuse();
    }
    // Asked for the DTD's outside part (the DOCTYPE's SYSTEM identifier):
    // it is not read, and the file loads with what it holds itself. Any
    // other outside entity fails the parse.
    static int XMLCALL OutsideEntity(XML_Parser parser, const XML_Char* context, const XML_Char*,
                                     const XML_Char*, const XML_Char*)
    {
        Builder& b = *static_cast<Builder*>(XML_GetUserData(parser));
        if (context || !b.m_hasExternalSubset || b.m_subsetAsked)
            return XML_STATUS_ERROR;
        b.m_subsetAsked = true;
        return XML_STATUS_OK;
    }
    // A reference the library could not resolve because the file's DTD is
    // partly outside it: kept as its name, in the text.
    static void XMLCALL Skipped(void* data, const XML_Char* name, int parameter)
    {
        Builder& b = *static_cast<Builder*>(data);
        if (!parameter && !(b.m_text.Append("&", 1) && b.m_text.Append(name, std::strlen(name)) && b.m_text.Append(";", 1)))
            b.Refuse();
    }

private:
    void Refuse()
    {
        refused = true;
        XML_StopParser(m_parser, XML_FALSE);
    }
    // The gathered text as a node of the element, then forgotten; blanks
    // only when the element ends with them and holds nothing else.
    void Flush(bool atEnd)
    {
        if (m_text.Empty())
            return;
        if ((!atEnd || m_at.first_child()) && m_text.Blank()) {
            m_text.Clear();
            return;
        }
        Keep(pugi::node_pcdata);
    }
    void Keep(pugi::xml_node_type type)
    {
        if (!m_at.append_child(type).set_value(m_text.Terminated()))
            Refuse();
        documentBytes += qint64(m_text.Size());
        m_text.Clear();
    }

    const XML_Parser m_parser;
    pugi::xml_node m_at;
    TextBuffer m_text;
    const qint64 m_limit;
    qint64 m_defaulted = 0;
    int m_referring[2] = {0, 0};
    bool m_hasExternalSubset = false;
    bool m_subsetAsked = false;
};

} // namespace

qint64 XmlReader::Limit(qint64 inputBytes, qint64 bound)
{
    return std::min(bound, std::max(kAlwaysAllowed, kMaxAmplification * inputBytes));
}

bool XmlReader::Read(pugi::xml_document& doc, QByteArrayView text, const char* encoding, qint64 bound, Cost* cost)
{
    doc.reset();
    if (text.size() > INT_MAX)
        return false;
    t_parserBytes = t_parserPeak = 0;
    const std::unique_ptr<XML_ParserStruct, ParserFree> owner(
        cost ? XML_ParserCreate_MM(encoding, &kCountedMemory, nullptr) : XML_ParserCreate(encoding));
    XML_Parser parser = owner.get();
    if (!parser)
        return false;
    // The guard counts every byte the parser reads from the text and every
    // byte of entity text it expands, parameter entities of the DTD
    // included, and stops the parse as soon as a text that expands at all
    // comes to more than the limit: the least amplification it allows, 1,
    // lets only a text without any expansion go on past its threshold.
    const qint64 limit = Limit(text.size(), bound);
    if (!XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, static_cast<unsigned long long>(limit) + 1)
        || !XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 1.0f))
        return false;
    // Parameter entities are expanded as the DTD declares them (with the
    // guard); the handler for outside entities lets none be read.
    if (!XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_ALWAYS))
        return false;
    Builder builder(parser, doc, limit);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, Builder::StartElement, Builder::EndElement);
    XML_SetCharacterDataHandler(parser, Builder::Characters);
    XML_SetCdataSectionHandler(parser, Builder::StartCdata, Builder::EndCdata);
    XML_SetCommentHandler(parser, Builder::Comment);
    XML_SetProcessingInstructionHandler(parser, Builder::Instruction);
    XML_SetStartDoctypeDeclHandler(parser, Builder::StartDoctype);
    XML_SetEntityDeclHandler(parser, Builder::Entity);
    XML_SetExternalEntityRefHandler(parser, Builder::OutsideEntity);
    XML_SetSkippedEntityHandler(parser, Builder::Skipped);
    // Given a slice at a time, so the parser's copy of the text stays
    // small; slices this large keep a token that spans several (a long
    // attribute, comment or declaration) from being scanned again more
    // than a few times.
    constexpr qsizetype kSlice = 8 * 1024 * 1024;
    qsizetype at = 0;
    bool parsed = false;
    do {
        const qsizetype size = std::min(kSlice, text.size() - at);
        const XML_Bool last = at + size == text.size() ? XML_TRUE : XML_FALSE;
        parsed = XML_Parse(parser, text.data() + at, int(size), last) == XML_STATUS_OK;
        at += size;
    } while (parsed && at < text.size());
    if (cost)
        *cost = Cost{t_parserPeak, builder.textPeak, builder.documentBytes};
    if (!parsed || builder.refused || !doc.document_element()) {
        doc.reset();
        return false;
    }
    return true;
}
