#include "cli/commandlineplatform.h"

#include <QByteArray>
#include <QStringDecoder>

namespace CommandLinePlatform {

QString helpAlias()
{
    return QString();
}

bool isNativeStyleOption(const QString &)
{
    return false; // "/capture" is a path here
}

std::optional<QString> undecodableArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        if (!utf8.hasError())
            continue;
        // Each byte that does not start or continue a character is shown by its value.
        QString shown;
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype length = 1;
            for (; length <= 4 && at + length <= bytes.size(); ++length) {
                QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString piece = one.decode(bytes.mid(at, length));
                if (!one.hasError()) {
                    shown += piece;
                    break;
                }
            }
            if (length > 4 || at + length > bytes.size()) {
                shown += QStringLiteral("\\x") + QString::number(uchar(bytes[at]), 16).toUpper().rightJustified(2, u'0');
                length = 1;
            }
            at += length;
        }
        return shown;
    }
    return std::nullopt;
}

bool nameIsHidden(const QString &name)
{
    // One with a separator is refused for that: it would leave the folder.
    return name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'));
}

}
