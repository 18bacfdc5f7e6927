/*
 * Keeps ten int preference globals in one table, each with its element name, default, valid range
 * and a flag for main-window bounds. Defaults, clamping, reading and writing all loop over that
 * table, so adding a row extends every one of them. ReadPrefs matches element names to rows and
 * clamps each value. PrefsFileText writes one element per row, in table order.
 */
#include "app/prefstable.h"

#include "app/varoglobals.h"

#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <limits>

namespace VaroGlobals {
namespace {
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();
} // namespace

// For example, the timer's maximum of 3600 seconds is 3,600,000 milliseconds, well within int.
const std::array<PrefSetting, 10>& PrefSettings()
{
    // Slideshow seconds stay below the point where the timer's milliseconds
    // would overflow; bass and treble span the equaliser's range.
    static const std::array<PrefSetting, 10> table{{
        {&varotimer, "timer", 5, 1, 3600, false},
        {&varotop, "wtop", 100, kMin, kMax, true},
        {&varoleft, "wleft", 30, kMin, kMax, true},
        {&varowidth, "width", 700, 700, 16384, true},
        {&varoheight, "height", 506, 400, 16384, true},
        {&varosavewin, "savewin", 1, kMin, kMax, false},
        {&varovolume, "volume", 128, 0, 255, false},
        {&varobass, "bass", 0, -256, 256, false},
        {&varotreble, "treble", 0, -256, 256, false},
        {&varothumbs, "thbsize", 1, 0, 1, false},
    }};
    return table;
}

void SetPrefDefaults()
{
    for (const PrefSetting& setting : PrefSettings())
        *setting.global = setting.defaultValue;
    // varosearch has no row, so it is reset here on its own.
    varosearch = false;
}

// The global is matched by its address, so only the ten table globals are clamped. Any other int
// comes back unchanged. For example, Clamped(varowidth, 500) gives 700.
int Clamped(const int& global, int value)
{
    for (const PrefSetting& setting : PrefSettings()) {
        if (setting.global == &global)
            return qBound(setting.minimum, value, setting.maximum);
    }
    return value;
}

int Clamped(const int& global) { return Clamped(global, global); }

// For example, " 12.9abc" gives 12 and "-3.7" gives -3, because the fraction is cut toward zero.
// "abc" gives 0, "1e20" saturates at the int maximum, and "1e400" reads as infinity, which also
// gives the maximum.
int Val(QStringView text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    // The match includes the leading blanks, so they are trimmed before the conversion.
    const double value = std::trunc(match.captured(0).trimmed().toDouble());
    if (!std::isfinite(value))
        return value > 0 ? kMax : kMin;
    if (value >= double(kMax))
        return kMax;
    if (value <= double(kMin))
        return kMin;
    return int(value);
}

void ReadPrefs(const pugi::xml_document& doc)
{
    // A later element with the same name overwrites the value an earlier one set.
    for (const pugi::xml_node child : doc.document_element().children()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = QString::fromUtf8(child.name());
        for (const PrefSetting& setting : PrefSettings()) {
            if (name.compare(QLatin1String(setting.element), Qt::CaseInsensitive) == 0) {
                // Clamped here, so a value out of range is never used nor
                // written back.
                *setting.global = qBound(setting.minimum, Val(QString::fromUtf8(child.attribute("nval").value())),
                                         setting.maximum);
                break;
            }
        }
    }
}

QByteArray PrefsFileText()
{
    // The four bounds are written only when savewin is exactly 1; otherwise their defaults go out.
    const bool keepBounds = varosavewin == 1;
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences>\n";
    for (const PrefSetting& setting : PrefSettings()) {
        int value = *setting.global;
        // savewin has no bound flag, so it reaches the second branch and is written as 1 or 0
        // only. For example, a stored 7 is written as 0.
        if (setting.isBound && !keepBounds)
            value = setting.defaultValue;
        else if (setting.global == &varosavewin)
            value = keepBounds ? 1 : 0;
        // For example, the timer row at its default gives <timer nval="5"/>.
        text += '<' + QByteArray(setting.element) + " nval=\"" + QByteArray::number(value) + "\"/>\n";
    }
    text += "</preferences>\n";
    return text;
}

} // namespace VaroGlobals
