/*
 * Exports the one function the loader looks up; it returns a table of both factories, built once.
 */
#include "codecs/ffparts/FfPartsImpl.h"

extern "C" __attribute__((visibility("default"))) const FfPartsTable* VrFfPartsTable() {
    static const FfPartsTable table{CreateFfmpegApeDecompress, CreateSwrResampler};
    return &table;
}
