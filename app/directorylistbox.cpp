/*
 * Shows a folder's ancestors, the folder itself and its subfolders as one flat list, indented by
 * level. A double click or Enter leads through enter() to setDirectory(), which changes the
 * process's current directory first and only then updates the stored folder, the model, the path
 * label and finally the listeners of changed(). A folder that cannot be entered therefore leaves
 * them all as they were. The model supplies path and level under user roles, which enter() and the
 * painting delegate read.
 */
#include "app/directorylistbox.h"

#include "app/folderpaths.h"
#include "app/pathlabel.h"
#include "app/reports.h"
#include "common/kestrixerror.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>


namespace {

constexpr int ItemHeight = 16;
constexpr int Indent = 8;

// Folder pictures drawn here, so the list looks the same on every desktop.
QIcon folderIcon(DirectoryListBox::EntryKind kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor body = kind == DirectoryListBox::EntryKind::Below ? QColor(0xE8, 0xC0, 0x50) : QColor(0xF4, 0xD8, 0x7A);
    p.setPen(QColor(0x80, 0x60, 0x10));
    p.setBrush(body);
    p.drawRect(1, 3, 6, 2);
    p.drawRect(1, 4, 13, 10);
    // Ancestors and the current folder are drawn open, subfolders closed.
    if (kind != DirectoryListBox::EntryKind::Below) {
        // An open folder: its flap lies forward.
        p.setBrush(QColor(0xFF, 0xEC, 0xA8));
        p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 14), QPoint(1, 14)}));
    }
    // The blue dot sets the current folder apart from its ancestors, which are otherwise drawn
    // alike.
    if (kind == DirectoryListBox::EntryKind::Current) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x50, 0xC0));
        p.drawEllipse(QPoint(8, 11), 2, 2);
    }
    return QIcon(pixmap);
}

class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted = option;
        // Only the left edge moves, so the right edge stays within the view: level 3 starts 24
        // pixels in.
        shifted.rect.setLeft(option.rect.left() + Indent * index.data(Qt::UserRole + 1).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The fixed height holds whatever the font, and keeps the promise of
        // setUniformItemSizes().
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ItemHeight);
    }
};

} // namespace

int DirectoryListBox::Model::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(entries.size());
}

QVariant DirectoryListBox::Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries.size())
        return {};
    const Entry &e = entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.text;
    case Qt::DecorationRole:
        return icons[int(e.kind)];
    case Qt::ToolTipRole:
        return QDir::toNativeSeparators(e.path);
    case Qt::UserRole:
        return e.path;
    // The level, read by IndentDelegate; both places must use the same role.
    case Qt::UserRole + 1:
        return e.level;
    default:
        return {};
    }
}

void DirectoryListBox::Model::reset(QVector<Entry> next)
{
    beginResetModel();
    entries = std::move(next);
    endResetModel();
}

DirectoryListBox::DirectoryListBox(QWidget *parent) : QListView(parent)
{
    // Icons are stored by the enum's numeric value, as data() looks them up; a new kind needs a
    // larger array.
    for (auto kind : {EntryKind::Above, EntryKind::Current, EntryKind::Below})
        m_model.icons[int(kind)] = folderIcon(kind);
    setModel(&m_model);
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(NoEditTriggers);
    // Entering is a double click or Enter, never a single click.
    connect(this, &QListView::doubleClicked, this, &DirectoryListBox::enter);
}

int DirectoryListBox::entryCount() const
{
    return int(m_model.entries.size());
}

QString DirectoryListBox::entryText(int row) const
{
    return m_model.entries.at(row).text;
}

QString DirectoryListBox::entryPath(int row) const
{
    return m_model.entries.at(row).path;
}

DirectoryListBox::EntryKind DirectoryListBox::entryKind(int row) const
{
    return m_model.entries.at(row).kind;
}

void DirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        enter(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void DirectoryListBox::enter(const QModelIndex &index)
{
    // The path is copied out first, because entering a folder resets the model and makes the index
    // invalid.
    const QString path = index.data(Qt::UserRole).toString();
    Reports::guarded(window(), [&] { setDirectory(path); });
}

void DirectoryListBox::setDirectory(const QString &path)
{
    if (path.isEmpty())
        return;
    // Relative paths are resolved against the process's current directory, which this function
    // itself changes. From /home/a, "b/../c" becomes /home/a/c.
    const QString folder = QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
    // Before the first folder m_directory is empty, so the first call always goes through.
    if (!m_directory.isEmpty() && FolderPaths::same(folder, m_directory))
        return;

    // Entering is the test: the platform says why a folder cannot be entered.
    if (!QDir::setCurrent(folder)) {
        // Read immediately after the failure, before another system call can replace the last
        // error.
        const QString reason = qt_error_string();
        throw KestrixError(QStringLiteral("%1 (%2)").arg(reason, QDir::toNativeSeparators(folder)));
    }
    const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
    // Set before changed() is emitted, since listeners such as the drive selector ask directory()
    // for the new folder.
    m_directory = folder;
    rebuild(folder, subfolders);
    if (m_label)
        m_label->setPath(folder);
    emit changed();
}

void DirectoryListBox::rebuild(const QString &folder, const QStringList &subfolders)
{
    const QString rootPath = FolderPaths::root(folder);
    const QStringList names = FolderPaths::levels(folder);
    QVector<Entry> entries;
    entries.reserve(names.size() + 1 + subfolders.size());

    QString path = rootPath;
    // With no levels below it, the root is itself the current folder.
    entries.append({QDir::toNativeSeparators(rootPath), rootPath, names.isEmpty() ? EntryKind::Current : EntryKind::Above, 0});
    for (int i = 0; i < names.size(); ++i) {
        // The first name joins the root directly, as the root brings its own separator. For
        // /home/pics this gives /home at level 1, then /home/pics at level 2.
        path = (i == 0 ? rootPath : path + QLatin1Char('/')) + names.at(i);
        entries.append({names.at(i), path, i == names.size() - 1 ? EntryKind::Current : EntryKind::Above, i + 1});
    }
    // Taken before the subfolders are appended, while the current folder is still last: row 2 for
    // /home/pics.
    const int currentRow = int(entries.size()) - 1;
    // A root already ends in a slash; adding another would give paths such as //home.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString &name : subfolders)
        entries.append({name, prefix + name, EntryKind::Below, int(names.size()) + 1});

    m_model.reset(std::move(entries));
    const QModelIndex current = m_model.index(currentRow);
    // The reset dropped the view's current index, so it is set anew.
    setCurrentIndex(current);
    scrollTo(current);
}
