#pragma once

#include <QColor>
#include <QLabel>

// A line of text of its own under a window's controls, across the window's whole width:
// the window grows by it, and shrinks again when it is taken away.
class NoticeBand : public QLabel
{
    Q_OBJECT

public:
    // Under whatever the window holds now. A height of 0 is as high as the text needs,
    // wrapped to the window's width.
    NoticeBand(QWidget *window, const QString &text, QColor background, QColor foreground, int height = 0);

    // Takes the band away: the bands below it move up and the window shrinks by it.
    void remove();
};
