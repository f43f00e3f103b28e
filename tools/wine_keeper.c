/* Keeps the Wine desktop alive between test programs, so no test pays for its start-up.
 * Writes the file named by its argument once ready and waits until the wineserver is killed. */
#include <stdio.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
    (void)inst;
    (void)prev;
    (void)show;
    HWND w = CreateWindowA("STATIC", "keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (!w) return 1;
    FILE *f = fopen(cmd && *cmd ? cmd : ".keeper-ready", "w");
    if (f) {
        fputs("ready\n", f);
        fclose(f);
    }
    MSG m;
    while (GetMessageA(&m, NULL, 0, 0) > 0) DispatchMessageA(&m);
    return 0;
}
