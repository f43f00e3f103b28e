// The installer program's application object.
#pragma once

#include "winkit/app.h"

class CInstallApp : public CWinApp {
public:
    // No name: message boxes are titled with the program file's name.
    CInstallApp() : CWinApp(nullptr) {}

    BOOL InitInstance() override;
};
