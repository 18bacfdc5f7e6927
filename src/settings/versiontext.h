#pragma once
// Version texts such as "4.5", "4.10", "4.6b2" or "5.0pr1": a number of
// dotted parts, compared part by part ("4.10" is newer than "4.9"), then an
// optional pre-release marker with its own number. The markers stand, from
// older to newer, "a", "pr", "b"; a text without a marker is the final
// release of its number and newer than any of its pre-releases.
#include <QString>
#include <QStringList>
#include <optional>

namespace VersionText {

// The program's own version.
inline constexpr char kLocalVersion[] = "4.5";

struct Version {
    QStringList parts;   // the dotted parts, leading zeros removed ("0" stays)
    QString marker;      // "", "a", "pr" or "b"
    QString suffix;      // the marker's number without leading zeros; "0" when none
};

// Reads a version text: blanks and line breaks around it are allowed,
// nothing else. Anything that is not a version text gives nothing.
std::optional<Version> Parse(const QString& text);

// Negative when a is older than b, 0 when equal, positive when newer.
int Compare(const Version& a, const Version& b);

} // namespace VersionText
