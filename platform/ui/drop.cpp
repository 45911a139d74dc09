// Dropped files: the HDROP records behind WM_DROPFILES.
#include <cstring>

#include "platform/ui/core.h"

namespace ui {

namespace {
struct Drop {
    std::vector<std::string> paths;
    POINT pt;
    bool inClient;
};
std::map<uintptr_t, Drop> g_drops;
// Counts up even across ResetDrops, so a finished or cleared handle finds no record instead of a
// later drop's.
uintptr_t g_nextDrop = 0x40;
}  // namespace

HDROP NewDrop(const std::vector<std::string> &paths, POINT pt, bool inClient) {
    uintptr_t h = g_nextDrop++;
    g_drops[h] = Drop{paths, pt, inClient};
    return (HDROP)h;
}

void ResetDrops() { g_drops.clear(); }

}  // namespace ui

using namespace ui;

void WINAPI DragAcceptFiles(HWND h, BOOL accept) {
    Wnd *w = Find(h);
    if (!w) return;
    w->acceptFiles = accept != 0;
    if (accept) w->exStyle |= WS_EX_ACCEPTFILES;
    else w->exStyle &= ~WS_EX_ACCEPTFILES;
    if (w->frame) w->frame->setAcceptDrops(accept != 0);
}

UINT WINAPI DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    auto it = g_drops.find((uintptr_t)drop);
    if (it == g_drops.end()) return 0;
    const Drop &d = it->second;
    // Either all-ones index, 16-bit or 32-bit, asks for the number of paths.
    if (index == 0xFFFF || index == 0xFFFFFFFF) return (UINT)d.paths.size();
    if (index >= d.paths.size()) return 0;
    const std::string &p = d.paths[index];
    // The length leaves out the terminator, so the caller's buffer needs one byte more.
    if (!buffer) return (UINT)p.size();
    if (size == 0) return 0;
    // Keeps a byte for the terminator, then backs off so that no UTF-8 character is split: for
    // bytes 61 C3 A9 and size 3, n goes from 2 to 1 and only 61 is copied.
    size_t n = std::min<size_t>(p.size(), size - 1);
    while (n > 0 && n < p.size() && ((unsigned char)p[n] & 0xC0) == 0x80) --n;
    std::memcpy(buffer, p.data(), n);
    buffer[n] = 0;
    return (UINT)n;
}

BOOL WINAPI DragQueryPoint(HDROP drop, POINT *pt) {
    auto it = g_drops.find((uintptr_t)drop);
    if (it == g_drops.end() || !pt) return FALSE;
    *pt = it->second.pt;
    // The point is filled in even when this is FALSE for a drop outside the client area.
    return it->second.inClient;
}

void WINAPI DragFinish(HDROP drop) { g_drops.erase((uintptr_t)drop); }
