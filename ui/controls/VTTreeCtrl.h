// The option frame's page tree: a tree control that can expand every item.
#pragma once

#include "platform/wx/controls.h"

class CVTTreeCtrl : public CTreeCtrl {
public:
    ~CVTTreeCtrl() override;
    void ExpandAll();
    void ExpandBranch(HTREEITEM item);

protected:
    // Every expansion and collapse is allowed.
    LRESULT OnItemExpanding(NMTREEVIEWW*) override { return 0; }
};
