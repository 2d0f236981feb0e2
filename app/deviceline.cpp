#include "app/deviceline.h"

#include <QEvent>

DeviceLine::DeviceLine(bool canChoose, QWidget *parent) : QLabel(parent), m_canChoose(canChoose)
{
    // Rich text for the link only: the loader's description is escaped.
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, &DeviceLine::chooseRequested);
    showDevice({});
}

QString DeviceLine::deviceText(const Device &device)
{
    if (device.pin.isEmpty())
        return QStringLiteral("设备：插着的那一台");
    if (device.description.isEmpty())
        return QStringLiteral("设备：PIN %1").arg(device.pin);
    return QStringLiteral("设备：PIN %1（%2）").arg(device.pin, device.description);
}

void DeviceLine::showDevice(const Device &device)
{
    // The same device named again keeps the description it had.
    if (DeviceList::samePin(device.pin, m_device.pin) && device.description.isEmpty() && !device.pin.isEmpty())
        m_device.pin = device.pin;
    else
        m_device = device;
    m_note.clear();
    update();
}

void DeviceLine::showPlugged(bool in)
{
    m_note = in ? QStringLiteral("刚插上一台手持设备") : QStringLiteral("刚拔下一台手持设备");
    update();
}

void DeviceLine::update()
{
    QString text = deviceText(m_device).toHtmlEscaped();
    if (!m_note.isEmpty())
        text += QStringLiteral("&nbsp;·&nbsp;") + m_note;
    // Disabled, it is no link: a link keeps its colour and would seem to work.
    if (m_canChoose)
        text += isEnabled() ? QStringLiteral("&nbsp;&nbsp;<a href=\"choose\">选择设备…</a>") : QStringLiteral("&nbsp;&nbsp;选择设备…");
    setText(text);
    setToolTip(deviceText(m_device));
}

void DeviceLine::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
