/*
 * Counts matching devices by reading descriptors under the root folder, and counts again whenever
 * a watched folder changes. The constructor takes the first count silently; rescan compares each
 * new count with the last and emits the signal for the direction of change.
 */
#include "app/usbwatch.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>

// usbfs: one folder a bus, one file a device, its device descriptor first. Anyone may read
// the descriptor, whatever the udev rule says about opening the device.
struct UsbWatch::Platform
{
    QString root;
    QFileSystemWatcher watcher;

    int count()
    {
        const QDir top(root);
        if (!top.exists())
            return -1;
        // Watched before it is listed, so a bus added in between still triggers a rescan. That
        // rescan also starts watching the new bus.
        if (!watcher.directories().contains(top.absolutePath()))
            watcher.addPath(top.absolutePath());
        int handhelds = 0;
        for (const QString &bus : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString busPath = top.absoluteFilePath(bus);
            if (!watcher.directories().contains(busPath))
                watcher.addPath(busPath);
            // Device nodes are special files, which QDir::Files alone leaves out.
            for (const QString &device : QDir(busPath).entryList(QDir::Files | QDir::System)) {
                QFile file(QDir(busPath).absoluteFilePath(device));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                // The quint8 casts below stop a signed char from extending its sign: bytes 0xca,
                // 0x0f give 0x0fca.
                const QByteArray d = file.read(18);
                // bLength 18, bDescriptorType 1 (device), idVendor little-endian at 8.
                if (d.size() == 18 && quint8(d[1]) == 1 && (quint8(d[8]) | quint8(d[9]) << 8) == UsbWatch::VendorId)
                    ++handhelds;
            }
        }
        return handhelds;
    }
};

UsbWatch::UsbWatch(const QString &root, QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{
    m_platform->root = root.isEmpty() ? QStringLiteral("/dev/bus/usb") : root;
    connect(&m_platform->watcher, &QFileSystemWatcher::directoryChanged, this, &UsbWatch::rescan);
    m_count = m_platform->count();
}

UsbWatch::~UsbWatch() = default;

void UsbWatch::rescan()
{
    const int before = m_count;
    m_count = m_platform->count();
    // With -1 on either side there is no count to compare, so neither signal is sent.
    if (before < 0 || m_count < 0)
        return;
    if (m_count > before)
        emit pluggedIn();
    else if (m_count < before)
        emit pluggedOut();
}
