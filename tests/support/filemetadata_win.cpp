#include "tests/support/filemetadata.h"

#include <QFile>

// No exiftool under Wine: the tests' own readers.
QMap<QString, QString> readBackMetadata(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    return ownMetadata(file.readAll());
}
