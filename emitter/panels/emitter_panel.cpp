// The emitter's main panel XDLG with its painted pattern, switch and sub-panel buttons, and the
// OPTIONS and EFFECTS sub-panels.
#include "emitter/panels/emitter_panel.h"

#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/panels/scene_panel.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zelvar::panels {

namespace {

// Shows the emitter's settings in painted modal dialogs and writes the user's changes back.
// EmitterPanel fills its edits in onInit and reads them in onContinue, while the pattern buttons
// and check buttons change the instance at the click and repaint themselves from it. Its buttons
// run the options, effects and scene panels as locals that live for one modal call. OptionsPanel
// works on moduleState instead of an instance, and EffectsPanel works on the effects block of the
// same emitter. Rectangles here are in layout pixels, the inset frames in dialog units.
constexpr SIZE mainLayout{422, 306};
constexpr SIZE panelLayout{350, 202};

struct PatternButton {
    LayoutRect rect;
    const char *label;
    // Distance in layout pixels from the button's left edge to its label; it is scaled with the
    // window.
    int labelOffset;
};

// The index decides the stored value: entry i stands for style i + 1, so reordering the entries
// changes what a click stores. Neighbours share an edge, and hit() counts edges as inside, so at
// scale 1 a click at x = 96 matches the first two and the loop gives it to "spherical".
constexpr std::array<PatternButton, 3> patterns{{
    {{16, 254, 96, 272}, "spherical", 8},
    {{96, 254, 176, 272}, "radial", 17},
    {{176, 254, 256, 272}, "directional", 4},
}};
constexpr LayoutRect optionsButton{16, 178, 96, 196};
constexpr LayoutRect effectsButton{100, 178, 180, 196};
constexpr LayoutRect sceneButton{290, 224, 370, 242};
constexpr LayoutRect recycleCheck{16, 200, 36, 218};
constexpr LayoutRect inheritCheck{16, 224, 36, 241};
// In layout pixels, added to the right edge before scaling: the recycle check takes clicks from x
// = 16 to 36 + 150 = 186.
constexpr int checkLabelReach = 150;  // check buttons also take clicks over their label
// Height in layout pixels of the strip at the top where a press shows the banner.
constexpr int aboutBand = 54;

// These are dialog units, which drawFrames maps with MapDialogRect, unlike the layout pixels of
// the buttons above. The light rectangle starts one or two units further in and covers the rest,
// which leaves a dark left and top edge.
constexpr std::array<InsetFrame, 7> mainFrames{{
    {{7, 53, 49, 68}, {8, 54, 49, 68}},
    {{7, 71, 49, 86}, {8, 72, 49, 86}},
    {{7, 90, 49, 104}, {8, 91, 49, 104}},
    {{132, 53, 174, 68}, {133, 54, 174, 68}},
    {{132, 71, 174, 86}, {133, 72, 174, 86}},
    {{132, 89, 174, 104}, {133, 91, 174, 104}},
    {{132, 107, 174, 122}, {133, 108, 174, 122}},
}};

constexpr std::array<InsetFrame, 2> optionFrames{{
    {{8, 29, 50, 44}, {9, 30, 50, 44}},
    {{8, 53, 50, 68}, {9, 55, 50, 68}},
}};

// Four columns of three rows give 12 frames, and the two appended ones make 14, which must equal
// the array size. Rows are 20 units apart, so r = 2 spans 71 to 85; the appended pair at 91 to 105
// continues that step as a fourth row under the last two columns.
constexpr std::array<InsetFrame, 14> makeEffectFrames() {
    std::array<InsetFrame, 14> f{};
    constexpr int left[4] = {7, 51, 95, 143};
    constexpr int right[4] = {29, 73, 117, 165};
    int n = 0;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            f[n++] = {{left[c], 31 + 20 * r, right[c], 45 + 20 * r}, {left[c] + 1, 32 + 20 * r, right[c], 45 + 20 * r}};
    f[n++] = {{95, 91, 117, 105}, {96, 92, 117, 105}};
    f[n++] = {{143, 91, 165, 105}, {144, 92, 165, 105}};
    return f;
}
constexpr std::array<InsetFrame, 14> effectFrames = makeEffectFrames();

// Two lines for each key held while the banner shows: Shift, right button, Ctrl, none.
struct AboutText {
    const char *first;
    const char *second;
};
constexpr AboutText aboutShift{"Paths are ballistic arcs, split at", "every bounce and every rebirth"};
constexpr AboutText aboutRight{"Collision objects: elasticity,", "threshold and surface roughness"};
constexpr AboutText aboutCtrl{"Scene builder: one object a particle,", "keyframed or following live"};
constexpr AboutText aboutPlain{"Zelvar particle emitter", "Kelmarin release v1.02"};

// Holds a typed fraction within 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
double clampUnit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// Only a reference to the instance is kept, so the instance must outlive the panel.
EmitterPanel::EmitterPanel(EmitterInstance &inst)
    : SkinnedPanel({.templateName = "XDLG",
                    .backgroundName = "IDB_BITMAP4",
                    .layout = mainLayout,
                    .frames = mainFrames,
                    .firstEdit = IDC_VELOCITY}),
      inst_(inst) {}

void EmitterPanel::onInit() {
    // Loaded once here because showAbout draws it outside the normal paint. If loading fails, its
    // size is 0 by 0 and drawBitmap skips it, but the text still appears.
    about_ = Bitmap("IDB_ABOUT");
    // onContinue parses these texts again, so the format also sets the precision of an edit left
    // untouched: 1.234 is shown, and then stored, as 1.23.
    setText(IDC_VELOCITY, "%.2f", inst_.velocity);
    setText(IDC_VELOCITY_RANDOM, "%.2f", inst_.velocityRandom);
    setText(IDC_GRAVITY, "%.1f", inst_.gravity);
    setText(IDC_START_FRAME, "%d", inst_.startFrame);
    setText(IDC_LIFESPAN, "%d", inst_.lifespan);
    setText(IDC_LIFESPAN_RANDOM, "%.2f", inst_.lifespanRandom);
    setText(IDC_BIRTHRATE, "%.2f", inst_.birthrate);
}

// Runs inside SkinnedPanel::OnPaint, after the background and frames and with the dialog font
// selected. All button states are read from the instance, so a handler has to change the instance
// before it calls repaint. A style outside 1 to 3 shows no pattern pressed.
void EmitterPanel::onPaint(HDC dc) {
    for (std::size_t i = 0; i < patterns.size(); ++i)
        drawWideButton(dc, patterns[i].rect, inst_.style == int(i) + 1, patterns[i].label, patterns[i].labelOffset);
    drawText(dc, 259, 254, "spray pattern", RGB(0, 0, 0));
    drawWideButton(dc, optionsButton, false, "options", 9);
    drawWideButton(dc, effectsButton, false, "effects", 9);
    // The scene needs built particles: after any visit here they wait for the next new time.
    if (inst_.recompute == 1)
        drawGreyedButton(dc, sceneButton, "  scene", 2);
    else
        drawWideButton(dc, sceneButton, false, "  scene", 2);
    drawCheck(dc, recycleCheck, inst_.recycle == 1);
    drawCheck(dc, inheritCheck, inst_.inheritVelocity == 1);
}

// Draws straight onto the window rather than through WM_PAINT, so nothing redraws the banner if
// the area is painted again. onLeftUp relies on this: invalidating the band is enough to remove
// it.
void EmitterPanel::showAbout(WPARAM keys) {
    HDC dc = GetDC(hwnd());
    RECT window{};
    GetWindowRect(hwnd(), &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    const double sx = scaleX(), sy = scaleY();
    const SIZE own = about_.size();
    RECT place{2, 2, 2 + own.cx, 2 + own.cy};
    if (w != mainLayout.cx && h != mainLayout.cy)
        place = {int(2 * sx), int(2 * sy), int((2 + own.cx) * sx), int((2 + own.cy) * sy)};
    drawBitmap(dc, about_, place);

    // When several keys are held, Shift wins over the right button, and the right button over
    // Ctrl.
    const bool shift = (keys & MK_SHIFT) != 0;
    const AboutText &text = shift ? aboutShift
        : (keys & MK_RBUTTON)     ? aboutRight
        : (keys & MK_CONTROL)     ? aboutCtrl
                                  : aboutPlain;
    HGDIOBJ oldFont = SelectObject(dc, font());
    SetBkMode(dc, TRANSPARENT);
    // The black copy goes down first, 2 layout pixels right of and below the light one, and serves
    // as its shadow: at scale 1 it is at (22, 17) under (20, 15). Drawing them the other way round
    // would put the shadow on top of the text.
    const int shadowX = int((shift ? 12 : 22) * sx), lightX = int((shift ? 10 : 20) * sx);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, shadowX, int(17 * sy), text.first, int(std::strlen(text.first)));
    TextOutA(dc, shadowX, int(32 * sy), text.second, int(std::strlen(text.second)));
    SetTextColor(dc, RGB(240, 240, 240));
    TextOutA(dc, lightX, int(15 * sy), text.first, int(std::strlen(text.first)));
    TextOutA(dc, lightX, int(30 * sy), text.second, int(std::strlen(text.second)));
    // The DC must not be released with the dialog's font still selected in it.
    SelectObject(dc, oldFont);
    ReleaseDC(hwnd(), dc);
}

// The banner strip is tested first and ends the handling, then the patterns, then the other
// buttons. Except for the strip, a press acts at once, without waiting for the button to come up.
void EmitterPanel::onLeftDown(POINT p, WPARAM keys) {
    if (p.y < int(aboutBand * scaleY())) {
        showAbout(keys);
        aboutShown_ = true;
        // With the capture, the button-up reaches this window even if the mouse has left it, so
        // onLeftUp can take the banner down.
        SetCapture(hwnd());
        return;
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!hit(p, patterns[i].rect)) continue;
        const int chosen = int(i) + 1;
        if (inst_.style != chosen) {
            // The old style is kept so that its button can be painted raised again. It may lie
            // outside 1 to 3, in which case there is no such button and patterns must not be
            // indexed with it.
            const int previous = inst_.style;
            inst_.style = chosen;
            if (previous >= 1 && previous <= int(patterns.size())) repaint(patterns[previous - 1].rect);
            repaint(patterns[i].rect);
        }
        return;
    }
    if (hit(p, optionsButton)) {
        // The sub-panel can live on the stack because runSubPanel returns only after its dialog
        // has ended.
        OptionsPanel options;
        runSubPanel(options);
    } else if (hit(p, effectsButton)) {
        EffectsPanel effects(inst_);
        runSubPanel(effects);
    } else if (hit(p, sceneButton)) {
        // A click does nothing until points have been built and no rebuild is pending.
        if (inst_.pointCount > 0 && inst_.recompute == 0) openScene();
    } else if (hit(p, recycleCheck, checkLabelReach)) {
        // Any non-zero value turns to 0 and 0 turns to 1, so after a click the value is one that
        // onPaint can compare with 1.
        inst_.recycle = inst_.recycle ? 0 : 1;
        repaint(recycleCheck);
    } else if (hit(p, inheritCheck, checkLabelReach)) {
        inst_.inheritVelocity = inst_.inheritVelocity ? 0 : 1;
        repaint(inheritCheck);
    }
}

void EmitterPanel::openScene() {
    ScenePanel scene(inst_, hwnd());
    runSubPanel(scene);
}

// Ends the banner only if a press in the strip began it; other button-ups pass through here
// without effect.
void EmitterPanel::onLeftUp(POINT) {
    if (!aboutShown_) return;
    aboutShown_ = false;
    ReleaseCapture();
    // One extra pixel covers the row that truncating the scaled height may cut off. The width
    // comes from the client area, since the strip has no right edge of its own.
    RECT band{0, 0, 0, int(aboutBand * scaleY()) + 1};
    RECT client{};
    GetClientRect(hwnd(), &client);
    band.right = client.right;
    InvalidateRect(hwnd(), &band, FALSE);
    UpdateWindow(hwnd());
}

// Reads the edits only; the pattern and the two switches were stored when they were clicked. Empty
// or non-numeric text reads as 0.
void EmitterPanel::onContinue() {
    inst_.velocity = readDouble(IDC_VELOCITY);
    inst_.velocityRandom = clampUnit(readDouble(IDC_VELOCITY_RANDOM));
    inst_.gravity = readDouble(IDC_GRAVITY, 32);
    inst_.startFrame = int32_t(readLong(IDC_START_FRAME));
    inst_.lifespan = int32_t(readLong(IDC_LIFESPAN));
    inst_.lifespanRandom = clampUnit(readDouble(IDC_LIFESPAN_RANDOM));
    inst_.birthrate = readDouble(IDC_BIRTHRATE);
    close(IDOK);
}

OptionsPanel::OptionsPanel()
    : SkinnedPanel({.templateName = "OPTIONS",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = panelLayout,
                    .frames = optionFrames,
                    .firstEdit = IDC_MAX_FRAMES,
                    .title = "   option panel",
                    .titleAt = {240, 2}}) {}

// Needs moduleState to be set, as onContinue does; neither checks it.
void OptionsPanel::onInit() {
    setText(IDC_MAX_FRAMES, "%d", int(moduleState->maxFrames));
    setText(IDC_MAX_BOUNCES, "%d", int(moduleState->maxBounces));
}

void OptionsPanel::onMouseMove(POINT, WPARAM) { SetForegroundWindow(hwnd()); }

// The casts keep the low 16 bits, so 70000 typed is stored as 70000 - 65536 = 4464.
void OptionsPanel::onContinue() {
    moduleState->maxFrames = uint16_t(readLong(IDC_MAX_FRAMES));
    moduleState->maxBounces = uint16_t(readLong(IDC_MAX_BOUNCES));
    close(IDOK);
}

// Ends without reading the edits. IDCANCEL is non-zero, so run() still counts this as a dialog
// that worked, and no failure is reported.
void OptionsPanel::onEscape() { close(IDCANCEL); }

EffectsPanel::EffectsPanel(EmitterInstance &inst)
    : SkinnedPanel({.templateName = "EFFECTS",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = panelLayout,
                    .frames = effectFrames,
                    .firstEdit = IDC_WIND_X,
                    .title = "effect panel",
                    .titleAt = {240, 1}}),
      inst_(inst) {}

void EffectsPanel::onInit() {
    // The effects must exist before the reference below is taken. They are created on opening, so
    // they stay with the emitter even if the panel is closed without Continue.
    if (!inst_.effects) createEffects(inst_);
    const EffectsSettings &e = *inst_.effects;
    setText(IDC_WIND_X, "%.2f", e.wind.x);
    setText(IDC_WIND_Y, "%.2f", e.wind.y);
    setText(IDC_WIND_Z, "%.2f", e.wind.z);
    setText(IDC_GUST_X, "%.2f", e.gust.x);
    setText(IDC_GUST_Y, "%.2f", e.gust.y);
    setText(IDC_GUST_Z, "%.2f", e.gust.z);
    setText(IDC_TURB_X, "%.2f", e.turb.x);
    setText(IDC_TURB_Y, "%.2f", e.turb.y);
    setText(IDC_TURB_Z, "%.2f", e.turb.z);
    setText(IDC_SWIRL_SPEED, "%.2f", e.swirlSpeed);
    setText(IDC_SWIRL_RADIUS, "%.2f", e.swirlRadius);
    setText(IDC_SWIRL_PHASE, "%.2f", e.swirlPhase);
    setText(IDC_FREQ_MIN, "%d", e.freqMin);
    setText(IDC_FREQ_MAX, "%d", e.freqMax);
}

void EffectsPanel::onContinue() {
    // Nothing is stored if the emitter has no effects at this point; the panel still closes
    // normally.
    if (inst_.effects) {
        EffectsSettings &e = *inst_.effects;
        e.wind = {readDouble(IDC_WIND_X), readDouble(IDC_WIND_Y), readDouble(IDC_WIND_Z)};
        e.gust = {readDouble(IDC_GUST_X), readDouble(IDC_GUST_Y), readDouble(IDC_GUST_Z)};
        e.turb = {readDouble(IDC_TURB_X), readDouble(IDC_TURB_Y), readDouble(IDC_TURB_Z)};
        e.swirlSpeed = readDouble(IDC_SWIRL_SPEED);
        e.swirlRadius = readDouble(IDC_SWIRL_RADIUS);
        e.swirlPhase = readDouble(IDC_SWIRL_PHASE);
        e.freqMin = int32_t(readLong(IDC_FREQ_MIN));
        e.freqMax = int32_t(readLong(IDC_FREQ_MAX));
    }
    close(IDOK);
}

}  // namespace zelvar::panels
