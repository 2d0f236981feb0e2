#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include "common/kestrixerror.h"

namespace SettingsStore {

std::optional<QString> read(const char *name)
{
    QSettings store = Platform::open();
    const QString key = QString::fromLatin1(name);
    if (!store.contains(key))
        return std::nullopt;
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
        throw KestrixError(QStringLiteral("Invalid data type for '%1'").arg(key));
    return value.toString();
}

std::optional<QString> unreadableText()
{
    if (!Platform::refusal().isEmpty() || Platform::open().status() == QSettings::AccessError)
        return Platform::cannotReadText(false);
    if (Platform::damaged())
        return Platform::cannotReadText(true);
    return std::nullopt;
}

void write(const char *name, const QString &text)
{
    QSettings store = Platform::open();
    const QString key = QString::fromLatin1(name);
    store.setValue(key, text);
    store.sync();
    // A FormatError here is about what was read back, not about the write: a damaged
    // file is replaced by a clean one holding the values that could be read.
    if (store.status() == QSettings::AccessError)
        throw KestrixError(Platform::cannotWriteText() + QStringLiteral("\nFailed to set data for '%1'").arg(key));
}

} // namespace SettingsStore
