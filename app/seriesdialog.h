#pragma once

#include "capture/session/captureseries.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

// Asks how to capture a series: every how many seconds, how many shots or until stopped,
// and whether a screen the same as the last saved one is skipped.
class SeriesDialog : public QDialog
{
    Q_OBJECT

public:
    // The most shots a series may be given; more is "until stopped".
    static constexpr int MaxCount = CaptureSeries::MaxCount;

    explicit SeriesDialog(const CaptureSeries::Plan &plan, QWidget *parent = nullptr);

    CaptureSeries::Plan plan() const;

private:
    QSpinBox *m_interval;
    QSpinBox *m_count;
    QCheckBox *m_untilStopped;
    QCheckBox *m_skipSame;
};
