#pragma once

#include "capture/loader/devicelist.h"
#include "capture/loader/failurecause.h"

#include <QList>
#include <QObject>
#include <QString>

class LoaderRun;

// What is plugged in now, asked of the loader's listing outside a capture: no device is
// opened for a capture, no password is sent, no try spent.
class DeviceListing : public QObject
{
    Q_OBJECT

public:
    explicit DeviceListing(QObject *parent = nullptr);
    ~DeviceListing() override;

    struct Result
    {
        QList<Device> devices;               // the ones that can be captured
        QList<UnopenableDevice> unopenable; // seen, but not to be opened
        QString failure; // what to tell when the listing itself could not be made; else empty
        QString details; // what the loader said
        int unreadable = 0; // devices named in lines that could not be read

        // Why none can be picked when none works: none there, or none that may be opened.
        FailureCause::Cause whyNone() const;
    };

    // Starts listing; false while a listing runs. finished() follows, also when it fails.
    bool start(int timeoutMs);
    bool isRunning() const { return m_run != nullptr; }

signals:
    void finished(const DeviceListing::Result &result);

private:
    void runFinished();
    void release();

    LoaderRun *m_run = nullptr;
};

Q_DECLARE_METATYPE(DeviceListing::Result)
