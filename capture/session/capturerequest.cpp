/*
 * Builds a capture request from the stored choices; a counter error is thrown before any field is
 * filled, and the format comes from its own separate read.
 */
#include "capture/session/capturerequest.h"

#include "common/kestrixerror.h"
#include "settings/storedchoices.h"

#include <QDir>

CaptureRequest CaptureRequest::fromStoredChoices()
{
    const StoredChoices::Choices stored = StoredChoices::read();
    if (!stored.counterError.isEmpty())
        throw KestrixError(stored.counterError);
    CaptureRequest request;
    request.folder = stored.folder ? QDir::fromNativeSeparators(*stored.folder) : QDir::currentPath();
    request.name = stored.name;
    request.counter = stored.counter;
    request.format = SaveFormat::stored();
    return request;
}
