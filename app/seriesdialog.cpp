/*
 * Builds a modal form from a capture plan and reads the edited values back as a new plan. A count
 * of 0 stands for a series without a limit: the constructor shows it as a ticked box and a
 * disabled count field, and plan() turns the ticked box back into 0. plan() reads the widgets as
 * they stand, whether the dialog was accepted or cancelled, so the caller has to check that first.
 */
#include "app/seriesdialog.h"

#include "app/reports.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

SeriesDialog::SeriesDialog(const CaptureSeries::Plan &plan, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SeriesDialog"));
    setWindowTitle(QStringLiteral("连续抓图 - ") + QString::fromLatin1(Reports::AppTitle));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("每张都像“立即抓图”一样存下：下一个编号，所选的格式。"
                                            "设备要密码时只问一次；有一张出错就停下。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("interval"));
    m_interval->setRange(CaptureSeries::MinIntervalSeconds, CaptureSeries::MaxIntervalSeconds);
    m_interval->setSuffix(QStringLiteral(" 秒"));
    m_interval->setValue(std::clamp(plan.intervalSeconds, CaptureSeries::MinIntervalSeconds, CaptureSeries::MaxIntervalSeconds));
    form->addRow(QStringLiteral("每隔(&I)："), m_interval);
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("count"));
    // The range has to come before the value: a spin box starts out with 0 to 99 and would cut a
    // count of 500 down to 99.
    m_count->setRange(1, MaxCount);
    m_count->setSuffix(QStringLiteral(" 张"));
    // 25 stays 25 and 20000 becomes 9999; 0 shows 10, a usable number for when the box is
    // unticked.
    m_count->setValue(plan.count > 0 ? std::min(plan.count, MaxCount) : 10);
    form->addRow(QStringLiteral("一共(&N)："), m_count);
    layout->addLayout(form);

    m_untilStopped = new QCheckBox(QStringLiteral("不限张数，直到按 Esc 停止(&U)"), this);
    m_untilStopped->setObjectName(QStringLiteral("untilStopped"));
    m_untilStopped->setChecked(plan.count == 0);
    // The signal is connected only after setChecked(), so the field's first state is set by hand.
    m_count->setEnabled(plan.count != 0);
    connect(m_untilStopped, &QCheckBox::toggled, m_count, [this](bool on) { m_count->setEnabled(!on); });
    layout->addWidget(m_untilStopped);
    m_skipSame = new QCheckBox(QStringLiteral("画面与上一张完全相同时不保存(&S)"), this);
    m_skipSame->setObjectName(QStringLiteral("skipSame"));
    m_skipSame->setChecked(plan.skipSame);
    layout->addWidget(m_skipSame);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("开始"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setMinimumWidth(320);
    m_interval->setFocus();
    m_interval->selectAll();
}

CaptureSeries::Plan SeriesDialog::plan() const
{
    CaptureSeries::Plan plan;
    plan.intervalSeconds = m_interval->value();
    // The box wins over the number, which the disabled field still holds.
    plan.count = m_untilStopped->isChecked() ? 0 : m_count->value();
    plan.skipSame = m_skipSame->isChecked();
    return plan;
}
