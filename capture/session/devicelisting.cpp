#include "capture/session/devicelisting.h"

#include "capture/loader/loaderrun.h"
#include "common/kestrixerror.h"

DeviceListing::DeviceListing(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DeviceListing::Result>();
}

DeviceListing::~DeviceListing()
{
    release();
}

bool DeviceListing::start(int timeoutMs)
{
    if (m_run)
        return false;
    m_run = new LoaderRun(this);
    connect(m_run, &LoaderRun::finished, this, &DeviceListing::runFinished);
    try {
        m_run->startListing(timeoutMs);
    } catch (const KestrixError &error) {
        release();
        emit finished(Result{{}, {}, error.message(), {}, 0});
    }
    return true;
}

void DeviceListing::runFinished()
{
    const QString output = m_run->outputText();
    const bool cut = m_run->outputCut();
    release();
    emit finished(Result{DeviceList::parse(output), DeviceList::unopenable(output), QString(), output,
                         DeviceList::unreadable(output, cut)});
}

FailureCause::Cause DeviceListing::Result::whyNone() const
{
    if (unopenable.isEmpty())
        return FailureCause::Cause::NoDevice;
    return unopenable.first().why == UnopenableDevice::Why::Busy ? FailureCause::Cause::DeviceBusy
                                                                 : FailureCause::Cause::NoPermission;
}

void DeviceListing::release()
{
    if (!m_run)
        return;
    m_run->disconnect(this);
    m_run->stop();
    // Later: this may run inside the run's own finished() signal.
    m_run->deleteLater();
    m_run = nullptr;
}
