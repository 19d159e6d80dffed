#include "app/core/TakeLoss.h"

#include <cwchar>

#include "app/core/ErrorTexts.h"
#include "app/core/MainLogic.h"

namespace takeloss {

namespace {

constexpr size_t kListedPlaces = 10;

// hh:mm:ss.t of a frame position.
CString PlaceText(UINT64 llFrame, int nRate) {
    const UINT64 tenths = nRate > 0 ? llFrame * 10 / static_cast<UINT64>(nRate) : 0;
    const UINT64 seconds = tenths / 10;
    return CString::FormatNew(L"%02llu:%02llu:%02llu.%llu", seconds / 3600, seconds / 60 % 60, seconds % 60,
                              tenths % 10);
}

}  // namespace

CString LengthText(UINT64 llFrames, int nRate) {
    if (nRate <= 0) return CString(L"0.0 s");
    // Rounded up to the tenth: a loss never reads as none.
    const UINT64 tenths = (llFrames * 10 + static_cast<UINT64>(nRate) - 1) / static_cast<UINT64>(nRate);
    return CString::FormatNew(L"%llu.%llu s", tenths / 10, tenths % 10);
}

CString StatusText(const CString& state, UINT64 llLostFrames, int nRate, CRecordWriter::FileState file) {
    CString text = state;
    if (llLostFrames > 0) text += L" - lost " + LengthText(llLostFrames, nRate);
    if (file == CRecordWriter::FileState::Recreated) text += L" - file made again";
    if (file == CRecordWriter::FileState::Deleted) text += L" - file deleted";
    if (file == CRecordWriter::FileState::Cut) text += L" - file cut short";
    return text;
}

std::vector<ErrorReport> FileReports(const CRecordWriter::Report& report) {
    std::vector<ErrorReport> out;
    auto add = [&](ErrorKind kind, int error) {
        ErrorReport e(kind);
        e.file = report.strPath;
        e.systemError = static_cast<unsigned long>(error);
        out.push_back(e);
    };
    if (report.bFileLost) add(ErrorKind::TakeFileLost, report.nRecreateError);
    else if (report.bRecreated) add(ErrorKind::TakeFileRecreated, 0);
    if (report.bCut) add(ErrorKind::TakeFileCut, 0);
    if (report.bMovedAway) add(ErrorKind::TakeFileMoved, 0);
    return out;
}

CString ReportText(const CRecordWriter::Report& report) {
    if (report.llLostFrames == 0) return CString();
    const int rate = report.pcm.nSampleRate;
    CString text = CString::FormatNew(L"%s of sound did not reach the file \"%s\".",
                                      LengthText(report.llLostFrames, rate).c_str(), report.strPath.c_str());
    if (!report.spans.empty()) {
        text += L"\r\nLost at ";
        for (size_t i = 0; i < report.spans.size() && i < kListedPlaces; ++i) {
            if (i > 0) text += L", ";
            const CRecordWriter::LossSpan& s = report.spans[i];
            text += PlaceText(s.llStartFrame, rate) + L" (" + LengthText(s.llFrames, rate) + L")";
        }
        if (report.spans.size() > kListedPlaces)
            text += CString::FormatNew(L" and %zu more places", report.spans.size() - kListedPlaces);
        text += L".";
    }
    return text;
}

std::vector<CString> FinishedTakeMessages(const CRecordWriter::Report& report, CString* pToldFailure) {
    std::vector<CString> out;
    // A split's next file that could not be made: told as a recording that
    // cannot start, unless it was told while the take ran.  Nothing of it
    // is on the disk, so there is nothing more to say of it.
    if (report.bOpenFailed) {
        if (report.strPath == *pToldFailure)
            pToldFailure->Empty();
        else
            out.push_back(mainlogic::RecordingFailedText(report.strPath, report.nFileError, true));
        return out;
    }
    if (report.tag == IAudioEncoder::TagResult::Failed) out.push_back(L"Write MP3 Tag Error!");
    for (const ErrorReport& e : FileReports(report)) out.push_back(errortexts::Text(e));
    // A failed write has its own message, and the file ends where it
    // failed; one that came while the file was finished after a stop (the
    // free space ran short, say) is told here.
    if (report.bWriteFailed && report.strPath == *pToldFailure)
        pToldFailure->Empty();
    else if (report.bWriteFailed)
        out.push_back(
            mainlogic::WriteFailedText(report.strPath, report.nFileError, report.llKeptFrames, report.pcm.nSampleRate));
    const CString lost = report.bWriteFailed ? CString() : ReportText(report);
    if (!lost.IsEmpty()) out.push_back(lost);
    return out;
}

}  // namespace takeloss
