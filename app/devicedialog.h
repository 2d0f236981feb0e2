#pragma once

#include "capture/session/devicechoice.h"

#include <QDialog>
#include <QList>

class QListWidget;

// Asks which of several plugged-in handhelds to capture: each one's PIN and description,
// the one chosen last first and selected. Kestrix keeps the choice.
class DeviceDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceDialog(const DeviceRequest &request, QWidget *parent = nullptr);

    // The texts shown above the list, top to bottom.
    static QStringList texts(const DeviceRequest &request);
    // One entry of the list.
    static QString entryText(const Device &device);

    // The PIN of the selected device; empty when none is.
    QString chosenPin() const;

private:
    QList<Device> m_devices;
    QListWidget *m_list;
};
