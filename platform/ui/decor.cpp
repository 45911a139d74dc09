// The buttons a window manager draws on a dialog.  A dialog, a message box
// and a file dialog ask for a title, a system menu and a close button only
// (their motif hints carry no minimize or maximize bit).  Most window managers
// follow the hints; Openbox draws its minimize and maximize buttons on every
// normal window and dialog whatever they say (the buttons then do nothing,
// or minimize a modal box together with its owner).  It leaves those buttons
// off the windows of a tool's kind only, so under Openbox such a window is
// announced as a tool window first and a dialog second; everywhere else its
// type stays the dialog's.
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "platform/ui/core.h"

#ifdef KELDAP_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace ui {

namespace {

#ifdef KELDAP_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, (uint16_t)strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(r);
    return a;
}

// The name the running window manager gives itself on its check window ("" when none).
std::string WindowManagerName() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) return "";
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return "";
    xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK"), name = Atom(c, "_NET_WM_NAME"),
               utf8 = Atom(c, "UTF8_STRING");
    if (check == XCB_ATOM_NONE || name == XCB_ATOM_NONE) return "";
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, it.data->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t wm = r && xcb_get_property_value_length(r) == 4 ? *(xcb_window_t *)xcb_get_property_value(r) : 0;
    free(r);
    if (!wm) return "";
    r = xcb_get_property_reply(c, xcb_get_property(c, 0, wm, name, utf8, 0, 64), nullptr);
    std::string s;
    if (r && xcb_get_property_value_length(r) > 0)
        s.assign((const char *)xcb_get_property_value(r), (size_t)xcb_get_property_value_length(r));
    free(r);
    return s;
}
#endif

// Whether the window manager draws minimize and maximize buttons that the
// motif hints leave out.  Decided once: a window manager replaced while the
// program runs is not followed.
bool ButtonsIgnoreHints() {
#ifdef KELDAP_HAVE_XCB
    static int known = -1;
    if (known < 0) known = QGuiApplication::platformName() == "xcb" && WindowManagerName() == "Openbox";
    return known == 1;
#else
    return false;
#endif
}

// The xcb platform's window types for a window (its "_q_xcb_wm_window_type"
// property): listed before the one its flags give.
constexpr int kXcbToolbarType = 0x000008;

}  // namespace

void PrepareDecorations(QWidget *window) {
    // (A message box makes itself a sheet, which is a dialog on X.)
    if (!window || !window->isWindow() || (window->windowType() != Qt::Dialog && window->windowType() != Qt::Sheet))
        return;
    if (window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) return;
    if (!ButtonsIgnoreHints()) return;
    QWindow *handle = window->windowHandle();
    if (!handle || handle->property("_q_xcb_wm_window_type").isValid()) return;
    handle->setProperty("_q_xcb_wm_window_type", kXcbToolbarType);
    // The types are written when the flags change: once with a flag of no
    // effect here, once back.
    Qt::WindowFlags f = handle->flags();
    handle->setFlags(f ^ Qt::WindowContextHelpButtonHint);
    handle->setFlags(f);
}

}  // namespace ui
