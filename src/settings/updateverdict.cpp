#include "settings/updateverdict.h"

#include "settings/versiontext.h"

namespace UpdateVerdict {
namespace {
// The status line has room for one line: blank lines before the version
// would push it out of sight. The version's own line stays as it came.
QString WithoutLeadingBlankLines(const QString& text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            start = i + 1;
        else if (!c.isSpace())
            break;
    }
    return text.mid(start);
}
} // namespace

Verdict Judge(int httpStatus, const QByteArray& body)
{
    return Judge(httpStatus, body, QString::fromLatin1(VersionText::kLocalVersion));
}

Verdict Judge(int httpStatus, const QByteArray& body, const QString& localVersion)
{
    if (httpStatus != 200)
        return {};
    const QString text = QString::fromUtf8(body);
    const auto remote = VersionText::Parse(text);
    const auto local = VersionText::Parse(localVersion);
    if (!remote || !local)
        return {};
    const Kind kind = VersionText::Compare(*remote, *local) > 0 ? Kind::Newer : Kind::Latest;
    // Shown as received: the Part keeps the text whole, line breaks and all.
    return {kind, text};
}

QString StatusText(const Verdict& verdict)
{
    switch (verdict.kind) {
    case Kind::Newer:
        return QStringLiteral("A newer version is available: ") + WithoutLeadingBlankLines(verdict.remote);
    case Kind::Latest:
        return QStringLiteral("You have the latest version (%1)")
            .arg(QLatin1String(VersionText::kLocalVersion));
    case Kind::Failed:
        break;
    }
    return QuestionText();
}

QString QuestionText() { return QStringLiteral("Are you using the latest version of Varolune?"); }

QString LoadingText() { return QStringLiteral("LOADING Version Information..."); }

} // namespace UpdateVerdict
