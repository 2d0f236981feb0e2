#pragma once

#include "capture/loader/loaderrun.h"
#include "capture/saving/saveformat.h"

#include <QImage>
#include <QString>

#include <cstdint>

// What a front end asks one capture for.
struct CaptureRequest
{
    QString folder;
    QString name; // the base name; may be empty
    SaveFormat::Format format = SaveFormat::Jpeg;
    // The device to capture, by its PIN: only it is captured (one not found ends as "no
    // device found"), and it is not remembered. Empty: the remembered device, or the one
    // plugged in.
    QString device;
    int timeoutMs = LoaderRun::DefaultTimeoutMs;

    // Where the number comes from: the stored "jishu" every copy shares (`counter` is this
    // front end's own last number, which may be ahead when the store could not be written),
    // or this front end's own count from `counter`, the store left alone (the command line
    // given another name than the stored one).
    enum class Counter { Stored, Own };
    Counter counterSource = Counter::Stored;
    std::int32_t counter = 0;

    // A password given before the capture (the command line's standard input): sent on
    // the first run, to the device the capture goes to. Empty: none.
    QString password;

    // A screen the same as this one, pixel for pixel, is not saved and takes no number: the
    // capture ends as unchanged. Null: every screen is saved.
    QImage unlessSameAs;
    // How many times this capture may ask the user for the device password; -1: as often
    // as the device wants. Past that, a device that wants one ends it as unanswered, no one
    // asked and nothing sent.
    int passwordQuestions = -1;
    // A shot of a series: a password its device took is kept for the series' next shots
    // also where the loader names no device (JavaLoader); otherwise one is kept only for
    // a device named by its PIN.
    bool keepUnnamedPassword = false;
};
