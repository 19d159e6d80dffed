// The resampler compiled into a fuzz target, in place of the library the
// program loads on first use.
#include "codecs/ffparts/FfPartsImpl.h"

const FfPartsTable* FfParts() {
    static const FfPartsTable table{nullptr, CreateSwrResampler};
    return &table;
}
