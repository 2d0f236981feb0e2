/*
 * Builds a modal dialog out of a DeviceRequest: paragraphs from texts(), a list with one
 * entryText() per device, and two buttons. The list's rows and m_devices share one order, which is
 * how chosenPin() gets from the selected row back to a PIN. chosenPin() reports the selection as
 * it stands, also after a cancel, so the dialog's result has to be looked at first.
 */
#include "app/devicedialog.h"

#include "app/dialogtexts.h"
#include "app/reports.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

DeviceDialog::DeviceDialog(const DeviceRequest &request, QWidget *parent) : QDialog(parent), m_devices(request.devices)
{
    setObjectName(QStringLiteral("DeviceDialog"));
    setWindowTitle(QStringLiteral("选择设备 - ") + QString::fromLatin1(Reports::AppTitle));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    addDialogTexts(this, layout, texts(request));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("devices"));
    // Added in the order of m_devices and left unsorted: row n must stay device n.
    for (const Device &device : m_devices)
        m_list->addItem(entryText(device));
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // As tall as its entries, up to eight; more scroll.
    const int rows = std::clamp(int(m_list->count()), 2, 8);
    // One entry still gets two rows of height, five get five, twelve get eight. Row 0 stands in
    // for the height of them all, and the frame counts twice, for top and bottom.
    m_list->setFixedHeight(m_list->sizeHintForRow(0) * rows + 2 * m_list->frameWidth() + 4);
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(request.onlyChoosing ? QStringLiteral("选择") : QStringLiteral("抓图"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double click or Enter on an entry (as the platform has it) answers like the OK button.
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(m_list, &QListWidget::currentRowChanged, ok, [ok](int row) { ok->setEnabled(row >= 0); });
    // The first row was selected before the connection above existed, so its signal is not seen
    // and the starting state is set by hand.
    ok->setEnabled(m_list->currentRow() >= 0);

    setMinimumWidth(380);
    m_list->setFocus();
}

QStringList DeviceDialog::texts(const DeviceRequest &request)
{
    QStringList texts;
    if (request.missingPin.isEmpty())
        texts << QStringLiteral("插着 %1 台设备。请选择要抓图的设备：").arg(request.devices.size());
    else
        texts << QStringLiteral("上次选择的设备（PIN %1）没有连接。请选择要抓图的设备：").arg(request.missingPin);
    texts << QStringLiteral("Kestrix 会记住这次的选择，以后直接抓这台设备的屏幕。");
    // Not offered, but not kept quiet either: the user may be looking for exactly that one.
    for (const UnopenableDevice &device : request.unopenable) {
        if (device.why == UnopenableDevice::Why::NoPermission)
            texts << QStringLiteral("另有一台设备（USB %1）打不开：没有打开 USB 设备的权限。请安装 Kestrix 的 udev 规则"
                                    "（70-kestrix-handheld.rules，见说明），然后拔下设备重新插上。")
                         .arg(device.usbName);
        else
            texts << QStringLiteral("另有一台设备（USB %1）打不开：它正被另一个程序占用。请关闭正在使用它的程序"
                                    "（如设备厂商的桌面软件）。")
                         .arg(device.usbName);
    }
    return texts;
}

QString DeviceDialog::entryText(const Device &device)
{
    if (device.description.isEmpty())
        return QStringLiteral("PIN %1").arg(device.pin);
    // Both values go in with one arg() call, so a "%1" inside the description stays as it is.
    return QStringLiteral("PIN %1    %2").arg(device.pin, device.description);
}

QString DeviceDialog::chosenPin() const
{
    const int row = m_list->currentRow();
    // Without a selection the row is -1, which gives the empty PIN.
    return row >= 0 && row < m_devices.size() ? m_devices.at(row).pin : QString();
}
