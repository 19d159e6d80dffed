// Inside libvrffparts.so: the parts its table hands out.
#pragma once

#include "codecs/ffparts/FfParts.h"

IAPEDecompress* CreateFfmpegApeDecompress(const wchar_t* pFilename, int* pErrorCode);
IPlanarResampler* CreateSwrResampler(int nChannels, int nInRate, int nOutRate);
