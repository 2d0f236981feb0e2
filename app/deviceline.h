#pragma once

#include "capture/loader/devicelist.h"

#include <QLabel>

// The device captures go to, always in view, and the way to pick another: "选择设备…"
// (where the loader can list what is plugged in).
class DeviceLine : public QLabel
{
    Q_OBJECT

public:
    explicit DeviceLine(bool canChoose, QWidget *parent = nullptr);

    // A device without a PIN is "the one plugged in".
    void showDevice(const Device &device);
    const Device &device() const { return m_device; }
    // Where the loader can list what is plugged in.
    bool canChoose() const { return m_canChoose; }
    // Says that a handheld was just plugged in (or out), until a device is shown again.
    void showPlugged(bool in);

    // What the line says of a device, as plain text.
    static QString deviceText(const Device &device);

signals:
    void chooseRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void update();

    Device m_device;
    QString m_note;
    bool m_canChoose;
};
