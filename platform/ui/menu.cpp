// Menus: menu resources, the menu bar of a top-level window, popups and
// the system menu.
//
// The program's menus are plain data (items with ids, flags and texts); the
// Qt menus are built from it when they open, after WM_INITMENU and
// WM_INITMENUPOPUP have let the program set its states, so a change made
// while no menu is open costs nothing.  Popups open without a modal loop of
// Qt's own (QMenu::popup), so the queue keeps being dispatched meanwhile.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <cstring>

#include "platform/test_ui.h"
#include "platform/ui/core.h"

namespace ui {

namespace {

// Holds menus as plain items in a table by handle and makes Qt menus from them on demand. The menu
// functions find an item through Locate and change the table; RebuildMenuBar then brings a
// window's bar into line. A popup made by NewQMenu stays empty until it is about to show, when the
// program gets its init messages and Fill reads the items. A chosen item travels back as a posted
// WM_COMMAND or WM_SYSCOMMAND. Submenus are linked by handle, so destroying a menu means walking
// its tree.
struct MenuItem {
    UINT id = 0;
    UINT flags = 0;
    std::string text;
    HMENU sub = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

std::map<uintptr_t, Menu> g_menus;
// Counts up and is not reused, so a handle kept after its menu was destroyed finds nothing.
uintptr_t g_nextMenu = 0x100;
// QPointers, because a popup belongs to its bar in Qt and may be deleted with it.
std::map<HWND, std::vector<QPointer<QMenu>>> g_barMenus;  // the Qt popups of each menu bar
std::map<HWND, std::vector<HMENU>> g_barSubs;             // the menus they were built for
bool g_initSent = false;                                  // WM_INITMENU once per opening of the bar

Menu *M(HMENU h) {
    auto it = g_menus.find((uintptr_t)h);
    return it == g_menus.end() ? nullptr : &it->second;
}

HMENU NewMenu(bool popup) {
    uintptr_t h = g_nextMenu++;
    g_menus[h].popup = popup;
    return (HMENU)h;
}

// Copies a resource table into live menus, going into each popup first; a popup item keeps its
// submenu's handle and leaves its id at 0.
HMENU Build(const MENUITEMDEF *items, int count) {
    HMENU h = NewMenu(true);
    for (int i = 0; i < count; ++i) {
        const MENUITEMDEF &d = items[i];
        MenuItem it;
        it.flags = d.flags;
        it.text = d.text ? d.text : "";
        if (d.flags & MF_POPUP) it.sub = Build(d.items, d.count);
        else it.id = d.id;
        M(h)->items.push_back(it);
    }
    return h;
}

// The item addressed by position or command (searching popups) in menu.
bool Locate(HMENU menu, UINT item, UINT flags, HMENU *owner, size_t *index) {
    // By position, just this menu's own items count. By command, its own items are tried before
    // those of its popups, so with a duplicate id the outer item wins. Popup items and separators
    // can't be found by command. The outputs are written only on success, which InsertMenu relies
    // on for its defaults.
    Menu *m = M(menu);
    if (!m) return false;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return false;
        *owner = menu;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (!m->items[i].sub && !(m->items[i].flags & MF_SEPARATOR) && m->items[i].id == item) {
            *owner = menu;
            *index = i;
            return true;
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].sub && Locate(m->items[i].sub, item, flags, owner, index)) return true;
    return false;
}

bool Contains(HMENU root, HMENU m) {
    if (root == m) return true;
    Menu *r = M(root);
    if (!r) return false;
    for (auto &it : r->items)
        if (it.sub && Contains(it.sub, m)) return true;
    return false;
}

// The menu bars that show `menu` follow its changes.
void Changed(HMENU menu) {
    // Only a bar showing this very menu needs work; a popup's items are read afresh when it opens.
    for (Wnd *w : AllWindows())
        if (w->topLevel && w->menu && w->menuBar && w->menu == menu) RebuildMenuBar(w);
}

MenuItem FromArgs(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MenuItem it;
    // These bits say how the call addresses or changes the item, and are not part of its state.
    it.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP) {
        it.sub = (HMENU)idOrPopup;
        if (Menu *s = M(it.sub)) s->popup = true;
    } else {
        it.id = (UINT)idOrPopup;
    }
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
    return it;
}

// Fill and NewQMenu call each other, one menu level at a time: Fill makes an empty QMenu for each
// submenu, and that one is filled when it opens itself.
void Fill(QMenu *qm, HMENU menu, HWND hwnd, bool system);

QMenu *NewQMenu(QWidget *parent, HMENU menu, HWND hwnd, bool system, int position, HMENU root) {
    auto *qm = new QMenu(parent);
    QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, menu, hwnd, system, position, root] {
        if (!Find(hwnd)) return;
        // Submenus are made with a null root, so only a menu opened from the bar or as the system
        // menu sends WM_INITMENU.
        if (!g_initSent && root) {
            g_initSent = true;
            SendMessage(hwnd, WM_INITMENU, (WPARAM)root, 0);
        }
        // Looked up again after each message, since its handler may have destroyed the window.
        if (!Find(hwnd)) return;
        SendMessage(hwnd, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(position, system ? TRUE : FALSE));
        if (!Find(hwnd)) return;
        // Must follow the messages: the handlers may check, gray or add items, and Fill reads the
        // result.
        Fill(qm, menu, hwnd, system);
    });
    QObject::connect(qm, &QMenu::aboutToHide, qm, [] { g_initSent = false; });
    return qm;
}

void Fill(QMenu *qm, HMENU menu, HWND hwnd, bool system) {
    qm->clear();
    Menu *m = M(menu);
    if (!m) return;
    int pos = 0;
    for (const MenuItem &it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            qm->addSeparator();
        } else if (it.sub) {
            QMenu *sub = NewQMenu(qm, it.sub, hwnd, system, pos, nullptr);
            sub->setTitle(MenuText(it.text));
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            qm->addMenu(sub);
        } else {
            // Text after a tab is shown right-aligned; it is a label, not a live shortcut.
            QAction *a = qm->addAction(MenuText(it.text));
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            // Qt flips the mark of a checkable action when it is clicked, but that doesn't reach
            // the item's flags; the next opening shows what the program has set.
            if (it.flags & MF_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            // Copied by value, because the item may be gone from the table by the time the action
            // fires. Posting lets the command run from the queue and not inside Qt's signal.
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered,
                             [hwnd, id, system] { PostMessage(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0); });
        }
        // Separators count too, so the position sent with WM_INITMENUPOPUP agrees with
        // MF_BYPOSITION.
        ++pos;
    }
}

}  // namespace

void RebuildMenuBar(Wnd *w) {
    if (!w->menuBar) return;
    Menu *m = M(w->menu);
    auto &menus = g_barMenus[w->h];
    QList<QAction *> acts = w->menuBar->actions();
    // If the number of items and the submenu behind each are unchanged, the Qt popups are kept and
    // just texts and enabled states are renewed. This way a change made while a popup is opening
    // doesn't replace it.
    bool same = m && (int)m->items.size() == acts.size();
    if (same) {
        const auto &subs = g_barSubs[w->h];
        for (size_t i = 0; i < m->items.size() && same; ++i) same = i < subs.size() && subs[i] == m->items[i].sub;
    }
    if (!same) {
        g_barSubs[w->h].clear();
        w->menuBar->clear();
        // Deletion is deferred because a rebuild can start in a WM_INITMENUPOPUP handler, with the
        // popup's own signal still running.
        for (auto &p : menus)
            if (p) p->deleteLater();
        menus.clear();
        if (!m) return;
        int pos = 0;
        for (const MenuItem &it : m->items) {
            if (it.sub) {
                QMenu *qm = NewQMenu(w->menuBar, it.sub, w->h, false, pos, w->menu);
                qm->setTitle(MenuText(it.text));
                w->menuBar->addMenu(qm);
                menus.push_back(qm);
            } else {
                QAction *a = w->menuBar->addAction(MenuText(it.text));
                UINT id = it.id;
                HWND h = w->h;
                QObject::connect(a, &QAction::triggered, [h, id] { PostMessage(h, WM_COMMAND, id, 0); });
                // A placeholder, which keeps this list in step with the item positions.
                menus.push_back(nullptr);
            }
            g_barSubs[w->h].push_back(it.sub);
            ++pos;
        }
        acts = w->menuBar->actions();
    }
    // The menu exists here: without one, `same` is false and the function has returned above.
    for (int i = 0; i < acts.size() && i < (int)m->items.size(); ++i) {
        acts[i]->setText(MenuText(m->items[i].text));
        acts[i]->setEnabled(!(m->items[i].flags & (MF_GRAYED | MF_DISABLED)));
    }
}

void ShowSystemMenu(Wnd *w, QPoint globalPos) {
    HMENU sys = GetSystemMenu(w->h, FALSE);
    QWidget *anchor = w->frame ? w->frame.data() : w->widget.data();
    if (!anchor) return;
    QMenu *qm = NewQMenu(anchor, sys, w->h, true, 0, sys);
    // This popup is made for one showing. Deferred deletion keeps it and its actions alive until
    // the signal in progress is done.
    QObject::connect(qm, &QMenu::aboutToHide, qm, [qm] { qm->deleteLater(); });
    qm->popup(globalPos);
}

void DestroyMenuTree(HMENU menu) {
    Menu *m = M(menu);
    if (!m) return;
    // The handles are copied out because erasing the menu ends the life of its items. Erasing
    // before going deeper also stops the recursion if a menu is reached twice.
    std::vector<HMENU> subs;
    for (auto &it : m->items)
        if (it.sub) subs.push_back(it.sub);
    g_menus.erase((uintptr_t)menu);
    for (HMENU s : subs) DestroyMenuTree(s);
}

void ForgetBarMenus(HWND h) {
    g_barMenus.erase(h);
    g_barSubs.erase(h);
}

}  // namespace ui

using namespace ui;

HMENU WINAPI LoadMenu(HINSTANCE, LPCSTR name) {
    const MENUDEF *d = FindMenuResource(name);
    if (!d) return nullptr;
    HMENU bar = Build(d->items, d->count);
    M(bar)->popup = false;
    return bar;
}

HMENU WINAPI CreateMenu(void) { return NewMenu(false); }
HMENU WINAPI CreatePopupMenu(void) { return NewMenu(true); }

BOOL WINAPI DestroyMenu(HMENU menu) {
    if (!M(menu)) return FALSE;
    // The windows let go of the handle first; a window that loses its system menu gets a new one
    // at the next GetSystemMenu.
    for (Wnd *w : AllWindows()) {
        if (w->menu == menu) w->menu = nullptr;
        if (w->sysMenu == menu) w->sysMenu = nullptr;
    }
    DestroyMenuTree(menu);
    return TRUE;
}

HMENU WINAPI GetMenu(HWND h) {
    Wnd *w = Find(h);
    return w && w->topLevel ? w->menu : nullptr;
}

BOOL WINAPI SetMenu(HWND h, HMENU menu) {
    Wnd *w = Find(h);
    // A null menu is accepted and empties the bar, while a handle that is not in the table is
    // refused. The menu shown before is not destroyed.
    if (!w || !w->topLevel || (menu && !M(menu))) return FALSE;
    w->menu = menu;
    if (menu && !w->menuBar && w->frame) {
        w->menuBar = new QMenuBar(w->frame);
        // Keeps the bar inside the frame widget, where FrameFor counts its height, on platforms
        // that would move it to a shared bar.
        w->menuBar->setNativeMenuBar(false);
        w->menuBar->setFixedHeight(GetSystemMetrics(SM_CYMENU));
        w->menuBar->show();
    }
    RebuildMenuBar(w);
    return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU menu, int pos) {
    Menu *m = M(menu);
    if (!m || pos < 0 || pos >= (int)m->items.size()) return nullptr;
    return m->items[pos].sub;
}

HMENU WINAPI GetSystemMenu(HWND h, BOOL revert) {
    Wnd *w = Find(h);
    if (!w || !w->topLevel) return nullptr;
    // Reverting just drops the program's copy and returns null; the default items are made again
    // at the next plain call.
    if (revert) {
        if (w->sysMenu) DestroyMenuTree(w->sysMenu);
        w->sysMenu = nullptr;
        return nullptr;
    }
    if (!w->sysMenu) {
        w->sysMenu = NewMenu(true);
        AppendMenu(w->sysMenu, MF_STRING, SC_MOVE, "&Move");
        AppendMenu(w->sysMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(w->sysMenu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    }
    return w->sysMenu;
}

BOOL WINAPI AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    Menu *m = M(menu);
    if (!m) return FALSE;
    m->items.push_back(FromArgs(flags, idOrPopup, text));
    Changed(menu);
    return TRUE;
}

BOOL WINAPI InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    Menu *m = M(menu);
    if (!m) return FALSE;
    HMENU owner = menu;
    size_t index = m->items.size();
    // Position -1 appends without a search. A position past the end appends too: with 3 items, 7
    // becomes index 3. An unknown command fails. A command found in a popup puts the new item in
    // that popup, before the one found.
    if (position != (UINT)-1 && !Locate(menu, position, flags, &owner, &index)) {
        if (!(flags & MF_BYPOSITION)) return FALSE;
        index = M(owner)->items.size();
    }
    Menu *o = M(owner);
    o->items.insert(o->items.begin() + std::min(index, o->items.size()), FromArgs(flags, idOrPopup, text));
    Changed(menu);
    return TRUE;
}

BOOL WINAPI ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
    MenuItem &it = M(owner)->items[index];
    // The item is replaced whole, so an earlier check mark or grayed state lasts only if the new
    // flags repeat it.
    MenuItem repl = FromArgs(flags, idOrPopup, text);
    if (it.sub && it.sub != repl.sub && !(flags & MF_POPUP)) DestroyMenuTree(it.sub);
    it = repl;
    Changed(menu);
    for (Wnd *w : AllWindows())
        if (w->topLevel && w->menuBar && w->menu && Contains(w->menu, owner)) RebuildMenuBar(w);
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
    // Read before the erase, which shifts the later items into this index. The submenu is
    // destroyed with its item, unlike in RemoveMenu.
    HMENU sub = M(owner)->items[index].sub;
    M(owner)->items.erase(M(owner)->items.begin() + index);
    if (sub) DestroyMenuTree(sub);
    Changed(menu);
    return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
    // The submenu stays in the table, so the caller can still use its handle and has to destroy it
    // or attach it again.
    M(owner)->items.erase(M(owner)->items.begin() + index);
    Changed(menu);
    return TRUE;
}

UINT WINAPI EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return (UINT)-1;
    MenuItem &it = M(owner)->items[index];
    UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is zero, so enabling means clearing both bits. On a grayed and checked item it
    // leaves the check mark and returns MF_GRAYED.
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    for (Wnd *w : AllWindows())
        if (w->topLevel && w->menuBar && w->menu == owner) RebuildMenuBar(w);
    return old;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return (DWORD)-1;
    MenuItem &it = M(owner)->items[index];
    DWORD old = it.flags & MF_CHECKED;
    // No rebuild is needed: the bar shows no check marks, and a popup reads the flags when it
    // opens.
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return (UINT)-1;
    const MenuItem &it = M(owner)->items[index];
    // A popup packs its flags in the low byte and its item count in the high byte: MF_POPUP alone
    // with 5 items gives 0x0510.
    if (it.sub) return MAKEWORD(it.flags | MF_POPUP, M(it.sub) ? M(it.sub)->items.size() : 0);
    return it.flags;
}

int WINAPI GetMenuString(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    HMENU owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return 0;
    const std::string &s = M(owner)->items[index].text;
    // Without a buffer the full length is returned, so a caller can size one first.
    if (!text || size <= 0) return (int)s.size();
    // One byte is kept for the terminator: "&Close" into a buffer of 5 gives "&Clo" and returns 4.
    int n = std::min<int>((int)s.size(), size - 1);
    std::memcpy(text, s.data(), n);
    text[n] = 0;
    return n;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    Menu *m = M(menu);
    return m ? (int)m->items.size() : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int pos) {
    Menu *m = M(menu);
    // A popup has no command id, so it gives the same -1 as a bad handle or position.
    if (!m || pos < 0 || pos >= (int)m->items.size() || m->items[pos].sub) return (UINT)-1;
    return m->items[pos].id;
}

BOOL WINAPI DrawMenuBar(HWND h) {
    Wnd *w = Find(h);
    if (!w || !w->topLevel) return FALSE;
    RebuildMenuBar(w);
    return TRUE;
}

std::vector<TestMenuItem> TestMenuItems(HMENU menu) {
    std::vector<TestMenuItem> out;
    Menu *m = M(menu);
    if (!m) return out;
    // Reads the table and not the Qt menus, so states the program sets in its init handlers show
    // up only once those messages have been sent.
    for (const MenuItem &it : m->items) {
        TestMenuItem t;
        t.id = it.sub ? 0 : it.id;
        t.text = it.text;
        t.enabled = !(it.flags & (MF_GRAYED | MF_DISABLED));
        t.checked = (it.flags & MF_CHECKED) != 0;
        t.popup = it.sub != nullptr;
        t.separator = (it.flags & MF_SEPARATOR) != 0;
        out.push_back(t);
    }
    return out;
}
