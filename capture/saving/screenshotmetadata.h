#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// What a screenshot's files say of it besides its pixels: when the screen came from the
// device and from which kind of device, and which program wrote them. Never the device's
// PIN: it names one person's device, and screenshots get shared.
struct ScreenshotMetadata
{
    QDateTime taken; // local time, with its offset; invalid: not known
    QString model;   // the device's description; empty: not known

    // No metadata: the encoders write their files exactly as without any.
    bool isEmpty() const { return !taken.isValid() && model.isEmpty(); }

    // "Kestrix 1.2.0"
    static QString software();
    // ISO 8601 with the offset, "2026-12-26T08:30:05+08:00"; empty when not known.
    QString isoTime() const;
    // The model as it may be written: without control characters; empty when none is left.
    QString cleanModel() const;
    // The contents of the JPEG's APP1 marker (see ExifBlock); empty for no metadata.
    std::vector<std::uint8_t> exifBlock() const;
};
