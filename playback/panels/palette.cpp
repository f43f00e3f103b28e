/*
 * Holds the colour table and turns it into the colours, brushes and pens for one display. create()
 * picks a column by the colour depth of the device, maps each entry to a colour the device can
 * show and builds the objects flagged for that role. Painting code then reads them from the one
 * set that panelPalette() returns, which is empty until create() has run. release() frees the
 * objects, and create() must run again before they are used.
 */
#include "playback/panels/palette.h"

namespace quandra {

namespace {

// Bits that say which GDI objects a role needs; they are combined with |.
enum Objects : unsigned { NONE = 0, BRUSH = 1, PEN = 2 };

struct Entry {
    COLORREF normal;
    COLORREF low;  // on displays of 8 bits per pixel or fewer
    unsigned objects;
};

// The system's two text colours are read once, when the module is loaded.
const COLORREF systemButtonText = ::GetSysColor(COLOR_BTNTEXT);
// Being constants, they do not follow a later change of the system colours, even when create()
// runs again.
const COLORREF systemGreyText = ::GetSysColor(COLOR_GRAYTEXT);

Entry entry(PanelColour role) {
    switch (role) {
        case PanelColour::background: return {RGB(99, 97, 99), RGB(99, 97, 99), BRUSH | PEN};
        case PanelColour::buttonFace: return {RGB(148, 146, 148), RGB(148, 146, 148), BRUSH};
        case PanelColour::buttonFacePushed: return {RGB(198, 178, 115), RGB(255, 255, 100), BRUSH};
        case PanelColour::bevelLight: return {RGB(214, 211, 214), RGB(200, 200, 200), BRUSH | PEN};
        case PanelColour::bevelLightPushed: return {RGB(247, 227, 115), RGB(255, 225, 0), BRUSH | PEN};
        case PanelColour::bevelDark: return {RGB(99, 97, 99), RGB(99, 97, 99), BRUSH | PEN};
        case PanelColour::bevelDarkPushed: return {RGB(148, 130, 99), RGB(127, 127, 0), BRUSH | PEN};
        case PanelColour::buttonOutline: return {RGB(0, 0, 0), RGB(0, 0, 0), PEN};
        case PanelColour::frameLight: return {RGB(148, 146, 148), RGB(148, 146, 148), PEN};
        case PanelColour::frameDark: return {RGB(49, 48, 49), RGB(49, 48, 49), PEN};
        case PanelColour::grooveTop: return {RGB(82, 81, 82), RGB(49, 48, 49), PEN};
        case PanelColour::grooveMiddle: return {RGB(49, 48, 49), RGB(99, 97, 99), PEN};
        case PanelColour::grooveBottom: return {RGB(148, 146, 148), RGB(148, 146, 148), PEN};
        // Roles marked NONE supply a colour alone, so brush() and pen() give null for them.
        case PanelColour::editBackground: return {RGB(82, 81, 82), RGB(82, 81, 82), NONE};
        case PanelColour::editText: return {RGB(247, 227, 115), RGB(247, 227, 115), NONE};
        case PanelColour::editTextDisabled: return {RGB(148, 146, 148), RGB(148, 146, 148), NONE};
        case PanelColour::readOnlyBackground: return {RGB(0, 0, 0), RGB(0, 0, 0), NONE};
        case PanelColour::readOnlyText: return {RGB(148, 146, 148), RGB(148, 146, 148), NONE};
        case PanelColour::readOnlyTextDisabled: return {RGB(82, 81, 82), RGB(82, 81, 82), NONE};
        case PanelColour::buttonText: return {systemButtonText, systemButtonText, NONE};
        case PanelColour::buttonTextDisabled: return {systemGreyText, systemGreyText, NONE};
        case PanelColour::count: break;
    }
    // Reached for count, which is not a colour: black, with no objects.
    return {0, 0, NONE};
}

}  // namespace

COLORREF tableColour(PanelColour role, bool lowColour) {
    Entry e = entry(role);
    return lowColour ? e.low : e.normal;
}

void PanelPalette::create(CDC &dc) {
    // Depth is bits per pixel times planes: 1 bit on 4 planes gives 4 and takes the low column,
    // while 32 on 1 plane takes the normal one.
    bool lowColour = dc.GetDeviceCaps(BITSPIXEL) * dc.GetDeviceCaps(PLANES) <= 8;
    for (std::size_t i = 0; i < std::size_t(PanelColour::count); ++i) {
        auto role = PanelColour(i);
        Entry e = entry(role);
        // The brush and pen below are made from the mapped colour, so they match what colour()
        // returns.
        colours_[i] = dc.GetNearestColor(lowColour ? e.low : e.normal);
        brushes_[i] = (e.objects & BRUSH) ? CBrush(colours_[i]) : CBrush();
        pens_[i] = (e.objects & PEN) ? CPen(PS_SOLID, 1, colours_[i]) : CPen();
    }
    created = true;
    released = false;
}

void PanelPalette::release() {
    // GDI does not delete an object that is still selected into a device context, so painting has
    // to have put the old ones back by now. The colour values stay.
    for (auto &b : brushes_) b.DeleteObject();
    for (auto &p : pens_) p.DeleteObject();
    released = true;
    created = false;
}

PanelPalette &panelPalette() {
    static PanelPalette palette;
    return palette;
}

}  // namespace quandra
