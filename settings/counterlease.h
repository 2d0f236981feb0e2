#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The capture counter as every copy of the program shares it: each capture takes its
// number from the stored "jishu" at that moment, under a lock beside the store, and the
// stored value only ever grows, except when a new series of names starts it again.
namespace CounterLease {

// The number after the larger of the stored counter and `held` (this front end's own,
// which may be ahead when the store could not be written), stored at once. Nothing when
// the counter is at its largest. `unstored` gets the store's error when the number could
// not be stored, and is cleared when it was. A stored counter that is no number counts
// as absent.
// The counter's lock is waited for a bounded time: past it the number is taken without
// it, and `waited` (when given) gets what to tell of that.
std::optional<std::int32_t> take(std::int32_t held, QString &unstored, QString *waited = nullptr);

// Stores `number` unless the stored counter is already at least that (a number a file
// already there made the capture pass over). `unstored` as for take().
void raiseTo(std::int32_t number, QString &unstored);

// Stores 0: a new series of names starts from 1. Raises the store's error.
void restart();

}
