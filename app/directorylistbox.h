#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <QVector>

class PathLabel;

// The folder list: the levels from the root down to the current folder, the
// current folder, then its subfolders by name. Entering a folder (double click,
// Enter, or from code) makes it the process's current directory, refreshes the
// path label and raises changed().
class DirectoryListBox : public QListView
{
    Q_OBJECT

public:
    enum class EntryKind { Above, Current, Below };

    explicit DirectoryListBox(QWidget *parent = nullptr);

    QString directory() const { return m_directory; }

    // Does nothing for an empty path or the current folder. A folder that cannot be
    // entered raises the platform's text; the list and the current folder stay.
    void setDirectory(const QString &path);

    void setPathLabel(PathLabel *label) { m_label = label; }

    // The shown entries, top down, for whoever needs them without the view.
    int entryCount() const;
    QString entryText(int row) const;
    QString entryPath(int row) const;
    EntryKind entryKind(int row) const;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Entry
    {
        QString text;
        QString path;
        EntryKind kind;
        int level;
    };

    class Model : public QAbstractListModel
    {
    public:
        QVector<Entry> entries;
        QIcon icons[3];
        int rowCount(const QModelIndex &parent) const override;
        QVariant data(const QModelIndex &index, int role) const override;
        void reset(QVector<Entry> next);
    };

    void enter(const QModelIndex &index);
    void rebuild(const QString &folder, const QStringList &subfolders);

    Model m_model;
    QString m_directory;
    PathLabel *m_label = nullptr;
};
