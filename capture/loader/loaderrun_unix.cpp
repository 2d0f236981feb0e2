#include "capture/loader/loaderrun_p.h"

#include <QResource>

namespace Platform {

QString loaderFileName()
{
    return QStringLiteral("JavaLoader");
}

bool loaderListsDevices()
{
    return true;
}

QByteArray embeddedLoader()
{
    // Stored uncompressed: the registered resource lives as long as the program, so its
    // bytes are used where they are.
    const QResource resource(QStringLiteral(":/javaload/JavaLoaderEXE"));
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
}

} // namespace Platform
