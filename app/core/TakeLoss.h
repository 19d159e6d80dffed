// What the main window says about sound that did not reach a take's file:
// the status while the take runs, and the message once its file is
// finished.
#pragma once

#include "engine/RecordWriter.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

namespace takeloss {

// A length of sound at nRate as seconds with one decimal ("1.5 s").
CString LengthText(UINT64 llFrames, int nRate);
// The status of a running recording: its state text, and what was lost so
// far when anything was ("Recording - lost 1.5 s").
CString StatusText(const CString& state, UINT64 llLostFrames, int nRate);
// The message for a finished file that lost sound: how much and at which
// times of the take (the first ten places, then how many more); empty
// when nothing was lost.
CString ReportText(const CRecordWriter::Report& report);

}  // namespace takeloss
