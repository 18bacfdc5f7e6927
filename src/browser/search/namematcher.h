#pragma once
// Decides whether a file name holds the search text. The search text arrives
// already escaped (ConvertSafeText) and is used as a regular expression found
// anywhere in the name, ignoring case. Most texts escape to a plain literal;
// those are matched by a case-insensitive substring search, which gives the
// same answers as the expression at a fraction of its cost per name.
#include <QRegularExpression>
#include <QString>
#include <QStringView>

class NameMatcher
{
public:
    explicit NameMatcher(const QString& pattern);

    // False when the expression engine rejects the pattern (x{2,1}): such a
    // search lists nothing.
    bool IsValid() const { return m_valid; }
    bool Matches(QStringView name) const;

    // The characters a pattern may contain escaped that mean themselves.
    static QString SpecialCharacters();
    // The backslash-escaped form of the text: the eleven special characters of
    // patterns each get a backslash, every other character is left alone.
    static QString ConvertSafeText(const QString& text);

private:
    static bool LiteralOf(const QString& pattern, QString* literal);

    bool m_valid = true;
    bool m_literal = false;
    QString m_text;
    QRegularExpression m_expression;
};
