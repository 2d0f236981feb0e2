#pragma once

#include <QLabel>

// Shows the current folder, shortened to the folder list's width.
class PathLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int FitWidth = 145;

    using QLabel::QLabel;
    void setPath(const QString &path);
};
