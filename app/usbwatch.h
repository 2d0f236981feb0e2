#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Notices a handheld (the maker's USB vendor id) being plugged in or out, from the system's
// own list of USB devices: no loader runs, no device is opened. Where the platform gives no
// such list, it notices nothing.
class UsbWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 VendorId = 0x0fca; // Research In Motion

    // `root` is the system's list (tests give a folder of their own); empty: the system's.
    explicit UsbWatch(const QString &root = QString(), QObject *parent = nullptr);
    ~UsbWatch() override;

    // Handhelds plugged in now; -1 when it cannot be told.
    int handhelds() const { return m_count; }

signals:
    void pluggedIn();
    void pluggedOut();

private:
    void rescan();

    struct Platform;
    std::unique_ptr<Platform> m_platform;
    int m_count = -1;
};
