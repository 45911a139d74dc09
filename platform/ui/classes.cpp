// Window classes: the program's own (RegisterClass) and the predefined
// controls' and dialogs', looked up by name without regard to case.
#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

#include "platform/ui/controls/common.h"
#include "platform/ui/core.h"

namespace ui {

namespace {

// Held through pointers so that a record keeps its address while the vector grows: windows refer
// to it by that address, and its wc points into its own strings.
std::vector<std::unique_ptr<ClassRec>> g_classes;

// The dialog box class; its procedure is the dialog manager's (dialog.cpp).
const char kDialogClass[] = "#32770";

}  // namespace

ClassRec *FindClass(const char *name) {
    if (!name) return nullptr;
    for (auto &c : g_classes)
        if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
    return nullptr;
}

Kind KindOfClass(const char *name) {
    // A name for which IS_INTRESOURCE holds is a small number in a pointer and must not reach
    // strcasecmp.
    if (!name || IS_INTRESOURCE(name)) return Kind::Custom;
    if (strcasecmp(name, kDialogClass) == 0) return Kind::Dialog;
    const ControlClass *c = ControlClassNamed(name);
    return c ? c->kind : Kind::Custom;
}

const ClassRec *PredefinedClass(Kind kind, const char *name) {
    static std::map<int, std::unique_ptr<ClassRec>> recs;
    // One record per kind, built at the first request and kept from then on. Later calls get that
    // record whatever name they pass, so "button" and "Button" both read back "BUTTON". The kind
    // must be Dialog or one that ControlClassOf knows.
    auto &r = recs[(int)kind];
    if (!r) {
        r = std::make_unique<ClassRec>();
        r->name = name;
        std::transform(r->name.begin(), r->name.end(), r->name.begin(), ::toupper);
        r->kind = kind;
        std::memset(&r->wc, 0, sizeof r->wc);
        r->wc.lpfnWndProc = kind == Kind::Dialog ? DefDlgProcInternal : ControlClassOf(kind)->proc;
        r->wc.lpszClassName = r->name.c_str();
        // A system colour stands in for a brush as its index plus one, so that index 0 is not
        // taken for no brush.
        r->wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
    }
    return r.get();
}

void ForgetClasses() { g_classes.clear(); }

}  // namespace ui

using namespace ui;

ATOM WINAPI RegisterClass(const WNDCLASS *wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return 0;
    if (FindClass(wc->lpszClassName) || KindOfClass(wc->lpszClassName) != Kind::Custom) return 0;
    auto rec = std::make_unique<ClassRec>();
    rec->name = wc->lpszClassName;
    rec->wc = *wc;
    if (wc->lpszMenuName) {
        if (IS_INTRESOURCE(wc->lpszMenuName)) {
            rec->menuIsId = true;
            rec->wc.lpszMenuName = wc->lpszMenuName;
        } else {
            rec->menuName = wc->lpszMenuName;
        }
    }
    // Points into the record's own copy, so the caller's buffer may go. The string is assigned
    // first and not changed afterwards, and moving the unique_ptr leaves it where it is.
    rec->wc.lpszClassName = rec->name.c_str();
    if (!rec->menuIsId) rec->wc.lpszMenuName = wc->lpszMenuName ? rec->menuName.c_str() : nullptr;
    g_classes.push_back(std::move(rec));
    return (ATOM)(0xC000 + g_classes.size());
}

BOOL WINAPI UnregisterClass(LPCSTR name, HINSTANCE) {
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        if (!IS_INTRESOURCE(name) && strcasecmp((*it)->name.c_str(), name) == 0) {
            // A window of this class still refers to the record, so the class stays until the last
            // such window is gone.
            for (Wnd *w : AllWindows())
                if (w->cls == it->get()) return FALSE;
            g_classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS *wc) {
    const ClassRec *c = FindClass(name);
    Kind k = KindOfClass(name);
    if (!c && k != Kind::Custom) c = PredefinedClass(k, name);
    if (!c || !wc) return FALSE;
    *wc = c->wc;
    return TRUE;
}

int WINAPI GetClassName(HWND h, LPSTR name, int size) {
    Wnd *w = Find(h);
    if (!w || !name || size <= 0) return 0;
    std::string n = w->cls ? w->cls->name : "";
    // The size counts the terminator: "BUTTON" into 4 bytes gives "BUT" and returns 3.
    int len = std::min<int>((int)n.size(), size - 1);
    std::memcpy(name, n.data(), len);
    name[len] = 0;
    return len;
}
