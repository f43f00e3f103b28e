// The playback panels' colour scheme: one module-wide table with the brushes and pens made from
// it for the display being painted on.
#pragma once

#include "winkit/gdi.h"

#include <cstddef>

namespace quandra {

enum class PanelColour : std::size_t {
    background,
    buttonFace,
    buttonFacePushed,
    bevelLight,
    bevelLightPushed,
    bevelDark,
    bevelDarkPushed,
    buttonOutline,
    frameLight,
    frameDark,
    grooveTop,
    grooveMiddle,
    grooveBottom,
    editBackground,
    editText,
    editTextDisabled,
    readOnlyBackground,
    readOnlyText,
    readOnlyTextDisabled,  // also disabled check box text
    buttonText,  // the system's button text, taken when the module loads
    buttonTextDisabled,  // the system's grey text
    count
};

// The table's value of a colour, for displays of more than 8 bits or for 8 bits and fewer.
COLORREF tableColour(PanelColour role, bool lowColour);

class PanelPalette {
public:
    // Builds the set for the device: table colours (the low-colour column on 8-bit displays),
    // each replaced by the nearest colour the device shows, and their brushes and pens.
    void create(CDC &dc);
    void release();

    COLORREF colour(PanelColour role) const { return colours_[index(role)]; }
    // Null for a role that has no brush or pen in the set.
    HBRUSH brush(PanelColour role) const { return brushes_[index(role)]; }
    HPEN pen(PanelColour role) const { return pens_[index(role)]; }

    bool created = false;
    bool released = false;

private:
    static std::size_t index(PanelColour role) { return static_cast<std::size_t>(role); }

    COLORREF colours_[std::size_t(PanelColour::count)] = {};
    CBrush brushes_[std::size_t(PanelColour::count)];
    CPen pens_[std::size_t(PanelColour::count)];
};

// The module's one set, shared by every panel and the progress dialog.
PanelPalette &panelPalette();

}  // namespace quandra
