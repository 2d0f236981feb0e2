#pragma once

#include <QLabel>

// The line under the controls: a credit text at first, then each saved screenshot's path.
// A path too long for the line loses letters in its middle ("…"), so the drive and the
// file name stay; the tooltip has it whole.
class SavedPathLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
    void setPath(const QString &path);
};
