/*
 * Converts between slider positions 0..255, per-channel mixer values 0..65535 and the endpoint's
 * 0..1 volume. Mode 0 drives the right channel alone and mode 1 the left. Mode 2 drives the louder
 * channel and keeps the balance, and mode 3 sets the balance. LevelFromValues updates the balance
 * that ValuesFromLevel later applies.
 */
#include "app/core/FaderLogic.h"

#include <algorithm>

namespace faderlogic {

UINT LevelOfPos(int pos, bool vertical) {
    pos = std::clamp(pos, 0, 255);
    // Horizontal position 200 gives 51200; vertical position 200 gives 55 x 256 = 14080.
    return static_cast<UINT>(vertical ? 255 - pos : pos) * 256;
}

int PosOfLevel(int level, bool vertical) {
    level = std::clamp(level, 0, 255);
    return vertical ? 255 - level : level;
}

int LevelFromValues(int mode, int channels, const DWORD* v, float& balance) {
    DWORD L = 0, R = 0, M = 0;
    if (channels >= 2) {
        L = v[0];
        R = v[1];
        M = std::max(L, R);
        if (M > 0) balance = (static_cast<float>(R) - static_cast<float>(L)) / static_cast<float>(M);
    } else {
        M = v[0];
    }
    switch (mode) {
        case 0: return static_cast<int>(R / 256);
        case 1: return static_cast<int>(L / 256);
        case 2: return static_cast<int>(M / 256);
        case 3:
            // The balance -1..1 becomes 0..255: balance 0 gives 127, and full right gives 255.
            if (M > 0) return static_cast<int>((balance + 1) * 255 * 0.5);
            return -1;
        default: return -1;
    }
}

void ValuesFromLevel(int mode, int channels, UINT a, float balance, DWORD* v) {
    switch (mode) {
        case 0: v[1] = a; break;
        case 1: v[0] = a; break;
        case 2:
            if (channels < 2) {
                v[0] = a;
            } else if (balance > 0) {
                v[1] = a;
                v[0] = static_cast<DWORD>((1 - balance) * a);
            } else {
                v[0] = a;
                v[1] = static_cast<DWORD>((balance + 1) * a);
            }
            break;
        case 3: {
            const DWORD c = std::max(v[0], v[1]);
            // The larger value c stays on one side and the other is scaled: a = 0x4000 sets right
            // to about c/2.
            if (a < 0x8000) {
                v[1] = static_cast<DWORD>(static_cast<double>(c) * 2 * a / 65535);
                v[0] = c;
            } else {
                v[1] = c;
                v[0] = static_cast<DWORD>(c * 2 * (1 - a / 65535.0));
            }
            break;
        }
        default: break;
    }
}

int LevelOfVolume(float volume) { return static_cast<int>(volume * 255 + 0.5); }

float VolumeOfLevel(UINT a) { return static_cast<float>(a) / 65535.0f; }

float VolumeOfPos(int pos, bool vertical) {
    return static_cast<float>(PosOfLevel(pos, vertical)) / 255.0f;
}

}  // namespace faderlogic
