#pragma once

#include "app/noticeband.h"

// The line a window shows while the stored save folder cannot be entered: which folder,
// why, and where captures go meanwhile. Long paths are shortened in the middle; the
// tooltip has them whole, and the platform's own words.
class FolderNotice : public NoticeBand
{
    Q_OBJECT

public:
    FolderNotice(QWidget *window, const QString &stored, const QString &fallback, const QString &reason);
};
