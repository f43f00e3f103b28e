// Resource numbers of install.exe.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_INSTALL_DIALOG 102
#define IDC_INSTALL 1000
#define IDC_UNINSTALL 1001
