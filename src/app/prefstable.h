#pragma once
// The preference globals declared once: each with its element in
// "Varolune Preferences.xml", its default and its valid range. The defaults,
// the file's reader and writer and the clamping all come from this table.
#include <QByteArray>
#include <QStringView>
#include <array>
#include <pugixml.hpp>

namespace VaroGlobals {

struct PrefSetting {
    int* global;
    const char* element;
    int defaultValue;
    int minimum;     // valid range, applied where the value is used
    int maximum;
    bool isBound;    // a main-window bound: written as its default unless varosavewin is 1
};

// In the order of the file's lines.
const std::array<PrefSetting, 10>& PrefSettings();

// Sets every preference global (and varosearch) to its default.
void SetPrefDefaults();

// The value of a preference global within its valid range (values set by
// other code than the reader may lie outside it).
int Clamped(const int& global);
// Any value within the valid range of the given global.
int Clamped(const int& global, int value);

// Reads the root's direct children into the globals: names compared without
// letter case, the attribute nval converted as Val does and clamped to the
// setting's valid range, a later element overriding an earlier one, anything
// else passed over.
void ReadPrefs(const pugi::xml_document& doc);

// The thirteen lines of the preferences file for the current values.
QByteArray PrefsFileText();

// Decimal text to an integer the way the original's Val did: leading blanks
// skipped, then the longest number at the start (sign, digits, fraction,
// exponent); anything else gives 0. The fraction is dropped and the result
// saturates at the integer range.
int Val(QStringView text);

} // namespace VaroGlobals
