#pragma once
// What the update window makes of the version file's answer: a newer
// version, the latest one, or a failed check. Only a 200 answer whose whole
// body is a version text counts; everything else (an error page, an empty
// or garbage body) is a failed check, never "latest".
#include <QByteArray>
#include <QString>

namespace UpdateVerdict {

enum class Kind { Newer, Latest, Failed };

struct Verdict {
    Kind kind = Kind::Failed;
    QString remote;  // the remote version text, whole as received
};

// The program's own version against the served text.
Verdict Judge(int httpStatus, const QByteArray& body);
Verdict Judge(int httpStatus, const QByteArray& body, const QString& localVersion);

// The status line for a verdict; the question itself for a failed check.
QString StatusText(const Verdict& verdict);

QString QuestionText();  // "Are you using the latest version of Varolune?"
QString LoadingText();   // "LOADING Version Information..."

} // namespace UpdateVerdict
