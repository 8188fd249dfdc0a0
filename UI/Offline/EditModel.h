// The edit model of the offline parameterization control, in its first
// form: the OK, Cancel and Apply buttons (Apply disabled), the branding, the
// toolbar, the layout of the whole user interface with its first view, the
// views asked for by the navigation, and closing through OK or Cancel. It
// opens no edit session and accepts no value, so nothing is written to the
// data set; the editing session comes with the complete offline model.
//
// Lives on: the control's apartment thread.
#pragma once

#include "UI/Shell/EditModelCommon.h"

class CEditModel : public CEditModelCommon
{
public:
    static constexpr int OkButtonId = 100;
    static constexpr int CancelButtonId = 200;
    static constexpr int ApplyButtonId = 300;

    CEditModel() : CEditModelCommon(1, 2) {}
    ~CEditModel() override = default;

    void Start() override;
    bool OnAction(CActionEvent& event) override;

private:
    void SetUpActionArea();
};
