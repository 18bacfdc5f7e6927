/*
 * Chooses, once per pattern, between a case-insensitive substring search and a compiled regular
 * expression: the constructor asks LiteralOf whether the pattern means only its own characters,
 * and Matches then uses whichever form was kept.
 */
#include "browser/search/namematcher.h"

namespace {
// Characters with a meaning of their own in a pattern: the eleven that
// ConvertSafeText escapes, plus the brace that opens a repetition count.
bool IsPatternSyntax(QChar c)
{
    // ConvertSafeText leaves a brace alone, so an unescaped "{" may open a repetition count and
    // forces the expression path.
    return NameMatcher::SpecialCharacters().contains(c) || c == u'{';
}
} // namespace

QString NameMatcher::SpecialCharacters()
{
    return QStringLiteral(".\\|$^*+?[()");
}

QString NameMatcher::ConvertSafeText(const QString& text)
{
    const QString special = SpecialCharacters();
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

bool NameMatcher::LiteralOf(const QString& pattern, QString* literal)
{
    literal->clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\') {
            // A backslash before a special character yields that character; a trailing backslash,
            // or one before any other character, makes the pattern non-literal: "a\.b" gives
            // literal "a.b", while "a\db" goes to the engine.
            if (i + 1 >= pattern.size() || !SpecialCharacters().contains(pattern.at(i + 1)))
                return false;  // \d, \w ... keep their meaning in the engine
            *literal += pattern.at(++i);
        } else if (IsPatternSyntax(c)) {
            return false;
        } else {
            *literal += c;
        }
    }
    return true;
}

NameMatcher::NameMatcher(const QString& pattern)
{
    m_literal = LiteralOf(pattern, &m_text);
    if (m_literal)
        return;
    m_expression.setPattern(pattern);
    m_expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption
                                   | QRegularExpression::InvertedGreedinessOption);
    // An invalid pattern leaves m_valid false, and Matches then answers false for every name.
    m_valid = m_expression.isValid();
    if (m_valid)
        m_expression.optimize();
}

bool NameMatcher::Matches(QStringView name) const
{
    if (m_literal)
        return name.contains(m_text, Qt::CaseInsensitive);
    return m_valid && m_expression.match(name).hasMatch();
}
