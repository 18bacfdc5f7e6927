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
#include <string_view>
#include <unordered_set>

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

bool NameStart(unsigned char c)
{
    return NameByte(c) && c != '.' && c != '-' && !(c >= '0' && c <= '9');
}

bool Predefined(std::string_view name)
{
    return name == "amp" || name == "lt" || name == "gt" || name == "apos" || name == "quot";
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
        if (mark == '%' || !Predefined(std::string_view(text + i + 1, size_t(end - i - 1))))
            return true;
    }
    return false;
}

// What one reading has built, charged as it is allocated: the parser's
// memory (its buffer, its stack of open elements, its DTD), the text gathered
// for a node and the document's own (pugixml's pages and long strings). An
// allocation that would take the whole past the reading's limit is refused,
// which stops the parse; the parser and the document both take a refusal as
// a failure, never as a crash. The reading runs on one thread, so the charge
// is that thread's; any other allocation goes through uncharged.
enum Part { kParser, kText, kDocument, kParts };
struct Charge {
    qint64 limit = 0;
    qint64 total = 0;
    qint64 held[kParts] = {};
    qint64 peak[kParts] = {};
    bool refused = false;

    void Add(Part part, qint64 bytes)
    {
        held[part] += bytes;
        total += bytes;
        peak[part] = std::max(peak[part], held[part]);
    }
};
thread_local Charge* t_charge = nullptr;

// A charge for the life of one reading.
class Charging {
public:
    explicit Charging(qint64 limit)
    {
        m_charge.limit = limit;
        t_charge = &m_charge;
    }
    ~Charging() { t_charge = nullptr; }
    Charging(const Charging&) = delete;
    Charging& operator=(const Charging&) = delete;
    const Charge& operator*() const { return m_charge; }
    const Charge* operator->() const { return &m_charge; }

private:
    Charge m_charge;
};

qint64 Held(void* block)
{
    return block ? qint64(malloc_usable_size(block)) : 0;
}
void* ChargedRealloc(Part part, void* block, size_t size)
{
    Charge* charge = t_charge;
    const qint64 before = charge ? Held(block) : 0;
    if (charge && charge->total - before + qint64(size) > charge->limit) {
        charge->refused = true;
        return nullptr;
    }
    void* moved = std::realloc(block, size);
    if (moved && charge)
        charge->Add(part, Held(moved) - before);
    return moved;
}
void ChargedFree(Part part, void* block)
{
    if (t_charge)
        t_charge->Add(part, -Held(block));
    std::free(block);
}

void* ParserMalloc(size_t size) { return ChargedRealloc(kParser, nullptr, size); }
void* ParserRealloc(void* block, size_t size) { return ChargedRealloc(kParser, block, size); }
void ParserRelease(void* block) { ChargedFree(kParser, block); }
const XML_Memory_Handling_Suite kChargedMemory{ParserMalloc, ParserRealloc, ParserRelease};

// Every document's memory goes through the charge, set before any document
// is made: the library has one allocator for all.
void* DocumentAllocate(size_t size) { return ChargedRealloc(kDocument, nullptr, size); }
void DocumentDeallocate(void* block) { ChargedFree(kDocument, block); }
[[maybe_unused]] const bool kDocumentsCharged = [] {
    pugi::set_memory_management_functions(DocumentAllocate, DocumentDeallocate);
    return true;
}();

// The text gathered for a node. Grown by realloc, which moves a large
// block's pages rather than copying them, so a long text costs its bytes
// once, not once for each time it doubles.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { ChargedFree(kText, m_data); }

    bool Append(const char* text, size_t length)
    {
        if (m_size + length + 1 > m_capacity) {
            const size_t wanted = std::max(m_size + length + 1, std::max<size_t>(m_capacity * 2, 4096));
            char* grown = static_cast<char*>(ChargedRealloc(kText, m_data, wanted));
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
    Builder(XML_Parser parser, pugi::xml_document& doc, QByteArrayView text, qint64 limit)
        : m_parser(parser), m_at(doc), m_source(text), m_limit(limit)
    {
    }

    bool refused = false;

    static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Builder& b = *static_cast<Builder*>(data);
        b.Flush(false);
        pugi::xml_node node = b.m_at.append_child(name);
        if (!node)
            return b.Refuse();
        // The attributes the file gives come first; those after them are
        // defaults from the DTD, not applied, but their number is bounded
        // as the expansion is: the library hands each of them over.
        const int given = XML_GetSpecifiedAttributeCount(b.m_parser);
        int all = given;
        for (int i = 0; i < given; i += 2) {
            if (!node.append_attribute(attributes[i]).set_value(attributes[i + 1]))
                return b.Refuse();
        }
        while (attributes[all])
            all += 2;
        b.m_defaulted += (all - given) / 2;
        if (b.m_defaulted > b.m_limit)
            return b.Refuse();
        // A name the library could not keep is no failure to it.
        if (t_charge->refused)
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
        if (!b.m_gathered.Append(text, size_t(length)))
            return b.Refuse();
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
        b.m_parameterEntities = b.m_parameterEntities || parameter;
        if (RefersOnward(value, length, parameter ? '%' : '&')
            && ++b.m_referring[parameter ? 1 : 0] > kMaxReferringDeclarations)
            b.Refuse();
    }
    // Asked for the DTD's outside part, once, at the end of the DOCTYPE (or
    // before the first element without one): it is never read. Where the
    // DTD may be partly outside the file (a SYSTEM identifier, or parameter
    // entities), a reference to an entity the file does not declare is not
    // an error but would be dropped from an attribute's value without a
    // word; such names are declared here as standing for their own
    // reference, so attributes and text alike keep them as written. Any
    // other outside entity fails the parse.
    static int XMLCALL OutsideEntity(XML_Parser parser, const XML_Char* context, const XML_Char*,
                                     const XML_Char*, const XML_Char*)
    {
        Builder& b = *static_cast<Builder*>(XML_GetUserData(parser));
        if (context || b.m_subsetAsked)
            return XML_STATUS_ERROR;
        b.m_subsetAsked = true;
        if (!b.m_hasExternalSubset && !b.m_parameterEntities)
            return XML_STATUS_OK; // nothing read: an undeclared entity stays an error
        return b.DeclareOutsideNames(parser) ? XML_STATUS_OK : XML_STATUS_ERROR;
    }
    // A reference the parser could not resolve. In text it is kept as
    // written; a parameter entity refuses the file, as the parser reads no
    // declaration after it, and the file's own would be lost.
    static void XMLCALL Skipped(void* data, const XML_Char* name, int parameter)
    {
        Builder& b = *static_cast<Builder*>(data);
        if (parameter
            || !(b.m_gathered.Append("&", 1) && b.m_gathered.Append(name, std::strlen(name))
                 && b.m_gathered.Append(";", 1)))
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
        if (m_gathered.Empty())
            return;
        if ((!atEnd || m_at.first_child()) && m_gathered.Blank()) {
            m_gathered.Clear();
            return;
        }
        Keep(pugi::node_pcdata);
    }
    void Keep(pugi::xml_node_type type)
    {
        if (!m_at.append_child(type).set_value(m_gathered.Terminated()))
            Refuse();
        m_gathered.Clear();
    }

    // Each name the text refers to as an entity (`&name;`, anywhere),
    // declared as the text of its reference; the file's own declarations,
    // read first, stand. False when the declarations cannot be read, or
    // when there are more names than any DTD gives.
    bool DeclareOutsideNames(XML_Parser parser)
    {
        constexpr size_t kMostNames = 10000;
        std::unordered_set<std::string_view> names;
        TextBuffer ascii;
        const char* at = m_source.data();
        const char* const end = at + m_source.size();
        while ((at = static_cast<const char*>(std::memchr(at, '&', size_t(end - at))))) {
            const char* const name = ++at;
            bool plain = true;
            for (; at < end && NameByte(static_cast<unsigned char>(*at)); ++at)
                plain = plain && static_cast<unsigned char>(*at) < 0x80;
            const std::string_view found(name, size_t(at - name));
            if (at == end || *at != ';' || !NameStart(static_cast<unsigned char>(*name)) || Predefined(found)
                || !names.insert(found).second)
                continue;
            if (names.size() > kMostNames)
                return false;
            // A name of other characters may be none the parser takes (it
            // would then be in a comment, never a reference): declared on
            // its own, so that its failure costs no other.
            TextBuffer own;
            if (!AppendDeclaration(plain ? ascii : own, found) || (!plain && !ReadSubset(parser, own) && t_charge->refused))
                return false;
        }
        return ascii.Empty() || ReadSubset(parser, ascii);
    }
    // "&#38;#38;" is "&#38;" once declared, and that is "&" when the entity
    // is used: the text of the name's reference.
    static bool AppendDeclaration(TextBuffer& declarations, std::string_view name)
    {
        const auto append = [&declarations](std::string_view part) {
            return declarations.Append(part.data(), part.size());
        };
        return append("<!ENTITY ") && append(name) && append(" \"&#38;#38;") && append(name) && append(";\">");
    }
    static bool ReadSubset(XML_Parser parser, TextBuffer& declarations)
    {
        const std::unique_ptr<XML_ParserStruct, ParserFree> subset(XML_ExternalEntityParserCreate(parser, nullptr, nullptr));
        return subset && XML_Parse(subset.get(), declarations.Terminated(), int(declarations.Size()), XML_TRUE)
            == XML_STATUS_OK;
    }

    const XML_Parser m_parser;
    pugi::xml_node m_at;
    TextBuffer m_gathered;
    const QByteArrayView m_source;
    const qint64 m_limit;
    qint64 m_defaulted = 0;
    int m_referring[2] = {0, 0};
    bool m_hasExternalSubset = false;
    bool m_parameterEntities = false;
    bool m_subsetAsked = false;
};

} // namespace

qint64 XmlReader::Limit(qint64 inputBytes, qint64 bound)
{
    return std::min(bound, std::max(kAlwaysAllowed, kMaxAmplification * inputBytes));
}

qint64 XmlReader::MemoryLimit(qint64 inputBytes, qint64 bound)
{
    return std::max(kBuiltPerByte * Limit(inputBytes, bound), kBuiltPerTextByte * inputBytes);
}

bool XmlReader::Read(pugi::xml_document& doc, QByteArrayView text, const char* encoding, qint64 bound, Cost* cost)
{
    doc.reset();
    if (text.size() > INT_MAX)
        return false;
    // The parser is made and freed within the charge, so that all of its
    // memory is charged.
    const Charging charge(MemoryLimit(text.size(), bound));
    const std::unique_ptr<XML_ParserStruct, ParserFree> owner(XML_ParserCreate_MM(encoding, &kChargedMemory, nullptr));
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
    // The outside part of the DTD is asked for even when the file names
    // none, so that a DTD of parameter entities alone is met as one that
    // names it (see Builder::OutsideEntity).
    if (XML_UseForeignDTD(parser, XML_TRUE) != XML_ERROR_NONE)
        return false;
    Builder builder(parser, doc, text, limit);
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
        *cost = Cost{charge->peak[kParser], charge->peak[kText], charge->peak[kDocument]};
    if (!parsed || builder.refused || charge->refused || !doc.document_element()) {
        doc.reset();
        return false;
    }
    return true;
}
