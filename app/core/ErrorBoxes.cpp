/*
 * Shows error reports in the system's standard OK box, draining every error the engine has queued,
 * in the order they come.
 */
#include "app/core/ErrorBoxes.h"

#include <vector>

#include "app/core/ErrorTexts.h"
#include "platform/msgbox.h"

void ShowErrorBox(const ErrorReport& report) {
    if (!report) return;
    MessageBox(nullptr, errortexts::Text(report).c_str(), nullptr, MB_OK);
}

void ShowEngineErrors(CMediaManager& engine) {
    std::vector<ErrorReport> errors;
    engine.CollectErrors(&errors);
    for (const ErrorReport& e : errors) ShowErrorBox(e);
}
