#include <QtGlobal>

// Brings the icon and the embedded loader into whatever links this library.
void kestrixInitResources()
{
    Q_INIT_RESOURCE(kestrix_loader);
    Q_INIT_RESOURCE(kestrix_icon);
}
