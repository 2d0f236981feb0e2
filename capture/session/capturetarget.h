#pragma once

#include "capture/saving/saveformat.h"

#include <QString>

#include <cstdint>

// Where a capture is saved and the number it goes on from, as a front end holds them:
// the window's folder list, name field and counter; the stored settings elsewhere. The
// session reads them when it saves and hands back every new value of the counter; the
// stored "jishu" it writes itself.
class CaptureTarget
{
public:
    virtual ~CaptureTarget() = default;

    virtual QString folder() const = 0;
    virtual QString baseName() const = 0;
    // The number of the last screenshot saved, as held in memory.
    virtual std::int32_t counter() const = 0;
    virtual void setCounter(std::int32_t counter) = 0;
    // What a capture saves: the JPEG, a PNG, or both under one number.
    virtual SaveFormat::Format format() const = 0;
    // False when the counter is this front end's alone, not the stored "jishu" (the
    // command line given another name than the stored one).
    virtual bool storesCounter() const { return true; }
};

// The target the settings store holds, read once when it is made, as the window reads it
// at start-up: "snappath" (else the current folder), "snapname" (else "kxshot") and
// "jishu" (else 0) and "format" (else JPEG). Raises the store's errors, and "'<text>' is
// not a valid integer value" for a damaged counter.
class StoredCaptureTarget : public CaptureTarget
{
public:
    StoredCaptureTarget();

    QString folder() const override { return m_folder; }
    QString baseName() const override { return m_baseName; }
    std::int32_t counter() const override { return m_counter; }
    void setCounter(std::int32_t counter) override { m_counter = counter; }
    SaveFormat::Format format() const override { return m_format; }

private:
    QString m_folder;
    QString m_baseName;
    std::int32_t m_counter = 0;
    SaveFormat::Format m_format = SaveFormat::Jpeg;
};
