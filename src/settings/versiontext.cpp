/*
 * Parses version texts into normalised digit strings and orders two of them. Parse strips leading
 * zeros so that Compare can order any two numbers by length first and then digit by digit. Compare
 * goes part by part, then by marker rank, then by the marker's own number.
 */
#include "settings/versiontext.h"

#include <QRegularExpression>

namespace VersionText {
namespace {
// Numbers are compared as digit strings, so no part can overflow.
QString Trimmed(const QString& digits)
{
    // At least one digit is kept: "007" gives "7" and "000" gives "0".
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

// With no leading zeros, the longer string is the larger number, so "10" against "9" is decided by
// length alone; strings of equal length compare digit by digit.
int CompareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int MarkerRank(const QString& marker)
{
    if (marker == QLatin1String("a"))
        return 0;
    if (marker == QLatin1String("pr"))
        return 1;
    if (marker == QLatin1String("b"))
        return 2;
    return 3;  // final release
}
} // namespace

std::optional<Version> Parse(const QString& text)
{
    // Only digits, dots and one trailing marker may match: "4.6b" matches with an empty marker
    // number, while "4." and "v4.5" do not.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+(?:\\.\\d+)*)(?:(pr|a|b)(\\d*))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    Version version;
    for (const QString& part : match.captured(1).split(QLatin1Char('.')))
        version.parts << Trimmed(part);
    version.marker = match.captured(2);
    // A marker without a number counts as number 0, so "4.6b" and "4.6b0" are equal.
    version.suffix = match.captured(3).isEmpty() ? QStringLiteral("0") : Trimmed(match.captured(3));
    return version;
}

int Compare(const Version& a, const Version& b)
{
    const qsizetype count = qMax(a.parts.size(), b.parts.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing part counts as 0: "4.5" and "4.5.0" are one version.
        const QString left = i < a.parts.size() ? a.parts.at(i) : QStringLiteral("0");
        const QString right = i < b.parts.size() ? b.parts.at(i) : QStringLiteral("0");
        if (const int c = CompareNumbers(left, right))
            return c;
    }
    // For "5.0" against "5.0pr1", the parts are equal and the ranks are 3 and 1, so the result is
    // positive.
    if (const int c = MarkerRank(a.marker) - MarkerRank(b.marker))
        return c;
    if (a.marker.isEmpty())
        return 0;
    return CompareNumbers(a.suffix, b.suffix);
}

} // namespace VersionText
