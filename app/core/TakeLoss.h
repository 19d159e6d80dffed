// What the main window says about sound that did not reach a take's file:
// the status while the take runs, and the message once its file is
// finished.
#pragma once

#include <vector>

#include "engine/RecordWriter.h"
#include "platform/errorreport.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

namespace takeloss {

// A length of sound at nRate as seconds with one decimal ("1.5 s").
CString LengthText(UINT64 llFrames, int nRate);
// The status of a running recording: its state text, what was lost so far
// when anything was ("Recording - lost 1.5 s"), and what became of its
// file when it was deleted ("Recording - file made again") or cut short
// ("Recording - file cut short").
CString StatusText(const CString& state, UINT64 llLostFrames, int nRate,
                   CRecordWriter::FileState file = CRecordWriter::FileState::Normal);
// The reports of what became of a finished take's file on the disk (it
// was deleted, cut short, or moved away), in order; none when nothing did.
std::vector<ErrorReport> FileReports(const CRecordWriter::Report& report);
// Every message for a finished take, in the order they are shown: the MP3
// tag that could not be written, what became of the file, a write that
// failed (unless it was told while the take ran: *pToldFailure names that
// file, and is emptied here), the sound that was lost.  A split's next
// file that could not be made has only its "Recording failed!" message
// (unless told while the take ran, as a failed write).
std::vector<CString> FinishedTakeMessages(const CRecordWriter::Report& report, CString* pToldFailure);
// The message for a finished file that lost sound: how much and at which
// times of the take (the first ten places, then how many more); empty
// when nothing was lost.
CString ReportText(const CRecordWriter::Report& report);

}  // namespace takeloss
