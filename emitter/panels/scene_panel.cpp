// The scene panel and the object list. Every rectangle test here is strict, and the check
// labels are not clickable.
#include "emitter/panels/scene_panel.h"

#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/scene/scene_writer.h"
#include "emitter/seam.h"
#include "emitter/texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelvar::panels {

namespace {

// Both panels use this size, so a position here scales by window size over 350 and 202: in a
// window 700 pixels wide, the button edge at 240 lands at 480.
constexpr SIZE layout{350, 202};
constexpr LayoutRect selectButton{240, 125, 340, 143};
constexpr LayoutRect makeButton{240, 150, 340, 168};
// The check rectangles serve only the click test. The faces are painted from the same corners at
// the loaded bitmap's own size, so the clickable area stays 15 by 18 layout pixels whatever that
// size is.
constexpr LayoutRect pluginCheck{20, 125, 35, 143};
constexpr LayoutRect alignCheck{20, 150, 35, 168};
constexpr int maxQuantity = 999;
constexpr int rotationChars = 11;

// These are dialog units, unlike the layout pixels of the buttons above, so an edit moved in the
// template needs its frame moved here too. Each light rectangle starts one unit further right and
// down and shares the dark one's right and bottom edges.
constexpr std::array<InsetFrame, 6> sceneFrames{{
    {{5, 16, 27, 30}, {6, 17, 27, 30}},
    {{67, 16, 89, 30}, {68, 17, 89, 30}},
    {{129, 16, 155, 30}, {130, 17, 155, 30}},
    {{90, 46, 116, 60}, {91, 47, 116, 60}},
    {{125, 46, 151, 60}, {126, 47, 151, 60}},
    {{160, 46, 186, 60}, {161, 47, 186, 60}},
}};

constexpr std::array<InsetFrame, 2> listFrames{{
    {{13, 23, 97, 103}, {15, 25, 97, 103}},
    {{109, 35, 193, 103}, {110, 37, 193, 103}},
}};

// The position in each list is the value stored in the settings ("medium" is 2). Reordering the
// items changes what stored settings mean, and the combo boxes must not sort them.
const char *const sizeItems[] = {"auto", "small", "medium", "large", "random"};
const char *const endItems[] = {"reset", "stop", "recycle"};

// A face at its own size times the layout scale, from a layout corner.
LayoutRect faceAt(int x, int y, SIZE face) { return {x, y, x + face.cx, y + face.cy}; }

}  // namespace

bool acceptedObjectName(const char *name) { return acceptedSceneObjectName(name); }

ScenePanel::ScenePanel(EmitterInstance &inst, HWND caller)
    : SkinnedPanel({.templateName = "SCENE",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = layout,
                    .frames = sceneFrames,
                    .firstEdit = IDC_SCENE_START,
                    .title = " scene panel",
                    .titleAt = {240, 1}}),
      inst_(inst),
      caller_(caller) {}

// The quantity offered is the point count held within 0 to 999: 250 points give 250, 5000 give
// 999.
int ScenePanel::quantityBound() const { return std::clamp(inst_.pointCount, 0, maxQuantity); }

// Sets settings_, which the other hooks use without a null test. Combo and check changes go into
// those settings at once, while the edit boxes are read back only by makeScene and onContinue.
void ScenePanel::onInit() {
    settings_ = &ensureSceneSettings(*moduleState);
    SceneSettings &s = *settings_;
    setText(IDC_SCENE_START, "%d", s.startFrame);
    setText(IDC_SCENE_END, "%d", s.endFrame);
    // A quantity of 0 counts as not chosen yet and becomes the full bound. A 0 typed and accepted
    // with Continue therefore turns into the bound at the next opening.
    if (s.particleQuantity == 0) s.particleQuantity = quantityBound();
    setText(IDC_SCENE_QUANTITY, "%d", s.particleQuantity);
    setText(IDC_SCENE_HEADING, "%s", s.headingRotation);
    setText(IDC_SCENE_PITCH, "%s", s.pitchRotation);
    setText(IDC_SCENE_BANK, "%s", s.bankRotation);
    HWND size = GetDlgItem(hwnd(), IDC_SCENE_SIZE), end = GetDlgItem(hwnd(), IDC_SCENE_END_BEHAVIOUR);
    for (const char *item : sizeItems) SendMessageA(size, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const char *item : endItems) SendMessageA(end, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Setting the selection from code sends no CBN_SELCHANGE, so filling the boxes does not run
    // onCommand.
    SendMessageA(size, CB_SETCURSEL, WPARAM(s.size), 0);
    SendMessageA(end, CB_SETCURSEL, WPARAM(s.endBehaviour), 0);
}

void ScenePanel::onPaint(HDC dc) {
    const SceneSettings &s = *settings_;
    const SIZE wide = buttonFaces().wideUp.size(), check = buttonFaces().checkUp.size();
    drawBitmap(dc, buttonFaces().wideUp, toWindow(faceAt(240, 125, wide)));
    drawText(dc, 245, 125, "select obj", RGB(0, 0, 0));
    if (inst_.recompute == 0) {  // a scene needs built particles
        drawBitmap(dc, buttonFaces().wideUp, toWindow(faceAt(240, 150, wide)));
        drawText(dc, 241, 150, "make scene", RGB(0, 0, 0));
    }
    drawCheck(dc, faceAt(20, 125, check), s.pluginScene == 1);
    drawCheck(dc, faceAt(20, 150, check), s.align == 1);
    drawText(dc, 44, 126, "make plugin scene", RGB(0, 0, 0));
    drawText(dc, 44, 151, "align to path", RGB(0, 0, 0));
}

void ScenePanel::onCommand(int id, int code) {
    if (code != CBN_SELCHANGE) return;
    const int index = int(SendDlgItemMessageA(hwnd(), id, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; the stored index then stays as it was.
    if (index < 0) return;
    if (id == IDC_SCENE_SIZE)
        settings_->size = index;
    else if (id == IDC_SCENE_END_BEHAVIOUR)
        settings_->endBehaviour = index;
}

// Uses the host's message functions when there are any. The seam's box takes a single text, so
// there only the first line is shown.
void ScenePanel::reportError(const char *first, const char *second) const {
    if (moduleState->messages)
        moduleState->messages->error(first, second);
    else
        windowSeam().showMessage(first, BoxStyle::SystemModalError);
}

// The emitter panel to the top, then this panel over it. Bringing this panel to the foreground
// alone is not enough: it already is the foreground window as far as the window manager knows,
// so that call moves nothing and leaves it under the emitter panel, keeping the keyboard.
void ScenePanel::backToFront() {
    // SWP_NOACTIVATE changes the stacking order alone, so the emitter panel does not take the
    // keyboard on its way up; only the last call activates, and it names this panel.
    constexpr UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (caller_) SetWindowPos(caller_, HWND_TOP, 0, 0, 0, 0, keep);
    SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, keep);
    SetForegroundWindow(hwnd());
}

void ScenePanel::onLeftDown(POINT p, WPARAM) {
    const SIZE check = buttonFaces().checkUp.size();
    if (hitStrict(p, selectButton)) {
        selectObjects();
    } else if (hitStrict(p, pluginCheck)) {
        // Compares addresses, so only the panel of the first instance can flip the flag; from a
        // later one it can be neither set nor cleared.
        if (&inst_ == moduleState->emitters) {
            settings_->pluginScene = settings_->pluginScene ? 0 : 1;
            // The flag must change before this call, because the repaint happens at once and
            // onPaint picks the face from the flag.
            repaint(faceAt(20, 125, check));
        } else {
            // The follower always follows the first emitter.
            reportError("Motion plugins can only follow", "the first object instance");
        }
    } else if (hitStrict(p, alignCheck)) {
        settings_->align = settings_->align ? 0 : 1;
        repaint(faceAt(20, 150, check));
    } else if (hitStrict(p, makeButton)) {
        makeScene();
    }
}

void ScenePanel::selectObjects() {
    char folder[MAX_PATH] = {};
    // The call returns 0 on failure and the size needed, terminator included, when the buffer is
    // too small. In both cases there is no folder to go back to, which the test before
    // SetCurrentDirectoryA catches.
    const DWORD got = GetCurrentDirectoryA(sizeof folder, folder);
    ObjectListPanel list;
    runSubPanel(list);
    backToFront();
    if (got > 0 && got < sizeof folder) SetCurrentDirectoryA(folder);  // browsing changed it
    confineCursor();
}

// Asks for a file name, copies the edit boxes into the settings, then writes the scene. The edits
// are stored even when the file request is cancelled.
void ScenePanel::makeScene() {
    if (moduleState->sceneObjectCount == 0) {
        reportError(textSelectSceneObjects, "");
        return;
    }
    // The file request needs the cursor outside this panel. It is confined again at the end; the
    // return above comes before this line and so has nothing to restore.
    clipCursorFn(nullptr);
    constexpr int bufferLength = 128;
    char name[bufferLength] = "*.lws", path[bufferLength] = "", fullName[bufferLength] = "";
    if (!moduleState->fileRequest ||
        !moduleState->fileRequest("Save scene filename", name, path, fullName, bufferLength))
        fullName[0] = '\0';  // cancelled: the writer then makes no file
    // Ends the string even if the host filled all 128 characters.
    fullName[bufferLength - 1] = '\0';
    backToFront();

    SceneSettings &s = *settings_;
    char text[32];
    getText(IDC_SCENE_START, text, 16);
    // Reads the leading digits: "12abc" gives 12 and an empty box 0. A minus sign wraps and the
    // cast wraps it back, so "-5" is stored as -5.
    s.startFrame = int32_t(std::strtoul(text, nullptr, 10));
    getText(IDC_SCENE_END, text, 16);
    s.endFrame = int32_t(std::strtoul(text, nullptr, 10));
    // Takes the smallest of the stored quantity, 999 and the typed number, so this path can only
    // lower it: with 200 stored, typing 50 gives 50 and typing 300 leaves 200. Continue can raise
    // it, up to the point count.
    s.particleQuantity =
        int32_t(std::min<long>(std::min(s.particleQuantity, maxQuantity), readLong(IDC_SCENE_QUANTITY)));
    readRotations();
    // The writer receives only the file name, so the settings must be stored before this call.
    writeScene(fullName);
    confineCursor();
}

void ScenePanel::readRotations() {
    SceneSettings &s = *settings_;
    getText(IDC_SCENE_HEADING, s.headingRotation, rotationChars);
    getText(IDC_SCENE_PITCH, s.pitchRotation, rotationChars);
    getText(IDC_SCENE_BANK, s.bankRotation, rotationChars);
}

void ScenePanel::onContinue() {
    SceneSettings &s = *settings_;
    s.startFrame = int32_t(readLong(IDC_SCENE_START));
    s.endFrame = int32_t(readLong(IDC_SCENE_END));
    const long typed = readLong(IDC_SCENE_QUANTITY);
    // The comparison is made on the long, before narrowing, so a huge number is capped instead of
    // wrapping. With 250 points, typing 400 stores 250 and typing 100 stores 100.
    s.particleQuantity = typed < quantityBound() ? int32_t(typed) : quantityBound();
    readRotations();
    close(IDOK);
}

ObjectListPanel::ObjectListPanel()
    : SkinnedPanel({.templateName = "OBJECTLIST",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = layout,
                    .frames = listFrames,
                    .firstEdit = IDC_FILES,
                    .title = "object panel",
                    .titleAt = {240, 1}}) {}

void ObjectListPanel::listFolder(const char *pattern) {
    // DlgDirListA may alter the string it is given, so it gets a writable copy of MAX_PATH
    // characters. strncpy adds no terminator when the source fills the buffer, hence the explicit
    // one.
    char buffer[MAX_PATH];
    std::strncpy(buffer, pattern, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    // The label shortens the folder in its middle, so the current folder's own name shows.
    DlgDirListA(hwnd(), buffer, IDC_FILES, IDC_PATHINFO, DDL_DIRECTORY | DDL_DRIVES);
    // The folder label is drawn transparent: its old text goes only with a repaint beneath it.
    HWND label = GetDlgItem(hwnd(), IDC_PATHINFO);
    RECT r{};
    GetWindowRect(label, &r);
    // A null source window means screen coordinates; the rectangle is converted to this panel's
    // client area as two points.
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT *>(&r), 2);
    InvalidateRect(hwnd(), &r, FALSE);
}

void ObjectListPanel::onInit() {
    listFolder("*.*");
    HWND objects = GetDlgItem(hwnd(), IDC_OBJECTS);
    // Without settings the list starts empty. Rows are added in the order of the stored objects,
    // which removeObject relies on.
    if (moduleState->sceneSettings)
        for (const std::string &name : moduleState->sceneSettings->objects)
            SendMessageA(objects, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void ObjectListPanel::onCommand(int id, int code) {
    if (code != LBN_DBLCLK) return;
    if (id == IDC_FILES)
        pickFile();
    else if (id == IDC_OBJECTS)
        removeObject();
}

void ObjectListPanel::pickFile() {
    HWND files = GetDlgItem(hwnd(), IDC_FILES);
    const LRESULT index = SendMessageA(files, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return;
    const LRESULT length = SendMessageA(files, LB_GETTEXTLEN, WPARAM(index), 0);
    // LB_GETTEXT copies without a limit, so the length is checked first: at most 259 characters
    // plus the terminator fit in the buffer.
    if (length == LB_ERR || length >= MAX_PATH) return;
    char entry[MAX_PATH] = {};
    SendMessageA(files, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(entry));
    // The list box shows folders as [name] and drives as [-c-], so a leading bracket means
    // browsing rather than picking an object.
    if (entry[0] == '[') {
        char target[MAX_PATH] = {};
        // The 4 characters held back leave room for the "*.*" appended below. A folder comes back
        // with a trailing backslash and a drive with a colon, so the pattern can follow directly.
        if (DlgDirSelectExA(hwnd(), target, sizeof target - 4, IDC_FILES)) {
            std::strcat(target, "*.*");
            listFolder(target);
        }
        return;
    }
    if (!acceptedObjectName(entry)) return;
    // The stored list and the list box must grow together, one row for each object, or later
    // removals hit the wrong entry.
    addSceneObject(*moduleState, entry);
    SendDlgItemMessageA(hwnd(), IDC_OBJECTS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
}

// The row index doubles as the index into the stored objects, so the list box must stay unsorted
// and in step with them.
void ObjectListPanel::removeObject() {
    HWND objects = GetDlgItem(hwnd(), IDC_OBJECTS);
    const LRESULT index = SendMessageA(objects, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return;
    SendMessageA(objects, LB_DELETESTRING, WPARAM(index), 0);
    removeSceneObject(*moduleState, std::size_t(index));
}

void ObjectListPanel::onEscape() { close(IDCANCEL); }  // the lists change at once: nothing to undo

}  // namespace zelvar::panels
