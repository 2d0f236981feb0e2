#pragma once

#include <QStringList>

class QVBoxLayout;
class QWidget;

// The paragraphs a small dialog opens with: plain text (a device's description or a folder's
// name is never markup), each wrapping inside the dialog.
void addDialogTexts(QWidget *dialog, QVBoxLayout *layout, const QStringList &texts);
