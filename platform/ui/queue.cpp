// The posted-message queue, the timers and the loop's steps, and their public
// face: PostMessage, SendMessage, GetMessage, PeekMessage, DispatchMessage,
// SetTimer and their kin.
#include "platform/ui/queue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/system/clock.h"
#include "platform/ui/start.h"

namespace ui {

namespace {

std::mutex g_postLock;
std::deque<MSG> g_posted;  // guarded by g_postLock

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    uint64_t periodUs;
    uint64_t dueUs;
    TIMERPROC proc;
};
std::vector<Timer> g_timers;

std::function<void()> g_stepHook;
std::function<bool()> g_stallHook;

bool Matches(const MSG &m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

}  // namespace

void QueuePost(const MSG &msg) {
    {
        std::lock_guard<std::mutex> lock(g_postLock);
        g_posted.push_back(msg);
    }
    GlueWake();
}

bool QueueTake(MSG *msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    std::lock_guard<std::mutex> lock(g_postLock);
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        *msg = *it;
        if (remove) g_posted.erase(it);
        return true;
    }
    return false;
}

bool QueueEmpty() {
    std::lock_guard<std::mutex> lock(g_postLock);
    return g_posted.empty();
}

void QueueForget(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_postLock);
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), [hwnd](const MSG &m) { return m.hwnd == hwnd; }),
                   g_posted.end());
}

void QueueClear() {
    std::lock_guard<std::mutex> lock(g_postLock);
    g_posted.clear();
}

void TimerSet(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    uint64_t period = (uint64_t)std::max<UINT>(elapseMs, 1) * 1000;
    uint64_t due = plat::NowUs() + period;
    for (Timer &t : g_timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.periodUs = period;
            t.dueUs = due;
            t.proc = proc;
            return;
        }
    }
    g_timers.push_back(Timer{hwnd, id, period, due, proc});
}

bool TimerKill(HWND hwnd, UINT_PTR id) {
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            g_timers.erase(it);
            return true;
        }
    }
    return false;
}

void TimerKillWindow(HWND hwnd) {
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [hwnd](const Timer &t) { return t.hwnd == hwnd; }),
                   g_timers.end());
}

void TimerClear() { g_timers.clear(); }

uint64_t TimerNextDueUs() {
    uint64_t next = plat::kNever;
    for (const Timer &t : g_timers) next = std::min(next, t.dueUs);
    return next;
}

bool TimerTakeDue(uint64_t nowUs, MSG *msg, HWND hwnd) {
    Timer *best = nullptr;
    for (Timer &t : g_timers) {
        if (t.dueUs > nowUs || (hwnd && t.hwnd != hwnd)) continue;
        if (!best || t.dueUs < best->dueUs) best = &t;
    }
    if (!best) return false;
    best->dueUs = nowUs + best->periodUs;
    *msg = MSG{};
    msg->hwnd = best->hwnd;
    msg->message = WM_TIMER;
    msg->wParam = best->id;
    msg->lParam = (LPARAM)best->proc;
    msg->time = (DWORD)(nowUs / 1000);
    return true;
}

void LoopSetStepHook(std::function<void()> hook) { g_stepHook = std::move(hook); }

void LoopSetStallHook(std::function<bool()> hook) { g_stallHook = std::move(hook); }

void LoopPumpOnce() {
    GluePump();
    if (g_stepHook) g_stepHook();
}

static bool TakeReady(MSG *msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    if (QueueTake(msg, hwnd, lo, hi, remove)) return true;
    bool paintWanted = (lo == 0 && hi == 0) || (WM_PAINT >= lo && WM_PAINT <= hi);
    if (paintWanted && PaintTake(msg, hwnd)) return true;
    bool timerWanted = (lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi);
    if (timerWanted) {
        // Peeking without removal must not move the timer on.
        if (!remove) {
            for (const Timer &t : g_timers) {
                if (t.dueUs <= plat::NowUs() && (!hwnd || t.hwnd == hwnd)) {
                    *msg = MSG{};
                    msg->hwnd = t.hwnd;
                    msg->message = WM_TIMER;
                    msg->wParam = t.id;
                    msg->lParam = (LPARAM)t.proc;
                    return true;
                }
            }
            return false;
        }
        if (TimerTakeDue(plat::NowUs(), msg, hwnd)) return true;
    }
    return false;
}

// Whether the last LoopIdleWait handled the toolkit's events as it woke
// (its wait does), so the loop's next step need not pump them again.
static bool g_wokeInToolkit = false;

bool LoopIdleWait(uint64_t untilUs) {
    g_wokeInToolkit = false;
    if (plat::ClockIsVirtual()) {
        uint64_t next = std::min(TimerNextDueUs(), plat::NextSourceDueUs());
        if (next == plat::kNever || next > untilUs) {
            if (untilUs != plat::kNever) plat::ClockAdvanceTo(untilUs);
            return false;
        }
        plat::ClockAdvanceTo(std::max(next, plat::NowUs()));
        return true;
    }
    uint64_t now = plat::NowUs();
    if (plat::FireDueSources(now)) return true;
    uint64_t next = std::min({TimerNextDueUs(), plat::NextSourceDueUs(), untilUs});
    if (next > now) {
        GlueWaitUntil(next);
        g_wokeInToolkit = true;
    }
    plat::FireDueSources(plat::NowUs());
    return true;
}

// Messages posted already are taken before the toolkit's events are pumped
// again, as posted messages go ahead of input and painting: the buffers a
// device hands back while the window is first shown are refilled before the
// toolkit's first expose and flush (several milliseconds) instead of after
// them.  Only a few in a row, so a steady stream of posts cannot hold up
// input and painting.
constexpr int kPostedBeforePump = 8;
static int g_postedWithoutPump = 0;

bool LoopNext(MSG *msg, HWND hwnd, UINT lo, UINT hi, bool remove, bool wait) {
    bool woke = false;
    for (;;) {
        MSG waiting;
        const bool skipPump =
            !woke && g_postedWithoutPump < kPostedBeforePump && QueueTake(&waiting, hwnd, lo, hi, false);
        // Right after a wait the toolkit's events are handled already: one
        // pass of its loop per wake-up, not two.
        if (woke || skipPump) {
            if (g_stepHook) g_stepHook();
        } else {
            LoopPumpOnce();
        }
        g_postedWithoutPump = skipPump ? g_postedWithoutPump + 1 : 0;
        woke = false;
        if (TakeReady(msg, hwnd, lo, hi, remove)) {
            if (remove && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP) NoteKeyTaken(*msg);
            return true;
        }
        if (!wait) {
            // A peek still lets due sources fire, so polling loops progress.
            if (!plat::ClockIsVirtual()) plat::FireDueSources(plat::NowUs());
            return false;
        }
        if (!LoopIdleWait(plat::kNever)) {
            // Virtual clock with nothing ever due: only the outside world
            // (the toolkit, another thread) can bring a message now.
            if (g_stallHook && g_stallHook()) continue;
            GlueWaitUntil(plat::kNever);
        }
        woke = g_wokeInToolkit;
    }
}

}  // namespace ui

using namespace ui;

BOOL WINAPI PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (h && !IsLiveHandle(h)) return FALSE;
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = (DWORD)(GetTickCount());
    QueuePost(m);
    return TRUE;
}

void WINAPI PostQuitMessage(int code) {
    MSG m{};
    m.message = WM_QUIT;
    m.wParam = (WPARAM)code;
    QueuePost(m);
}

LRESULT WINAPI SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROCTYPE proc = WindowProcOf(h);
    if (!proc) return 0;
    return proc(h, msg, wParam, lParam);
}

static DWORD g_msgTime = 0;

BOOL WINAPI GetMessage(MSG *msg, HWND h, UINT lo, UINT hi) {
    if (!msg) return FALSE;
    EnsureApp(false);
    LoopNext(msg, h, lo, hi, true, true);
    g_msgTime = msg->time;
    return msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessage(MSG *msg, HWND h, UINT lo, UINT hi, UINT remove) {
    if (!msg) return FALSE;
    if (!LoopNext(msg, h, lo, hi, (remove & PM_REMOVE) != 0, false)) return FALSE;
    g_msgTime = msg->time;
    return TRUE;
}

DWORD WINAPI GetMessageTime(void) { return g_msgTime; }

BOOL WINAPI WaitMessage(void) {
    MSG m;
    LoopNext(&m, nullptr, 0, 0, false, true);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG *msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    UINT vk = (UINT)msg->wParam;
    char c = 0;
    if (vk >= 'A' && vk <= 'Z') c = (GetKeyState(VK_SHIFT) < 0) ? (char)vk : (char)(vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9') c = (char)vk;
    else if (vk == VK_SPACE) c = ' ';
    else if (vk == VK_RETURN) c = '\r';
    else if (vk == VK_TAB) c = '\t';
    else if (vk == VK_BACK) c = '\b';
    else if (vk == VK_ESCAPE) c = 0x1B;
    if (!c) return FALSE;
    if (GetKeyState(VK_CONTROL) < 0 && vk >= 'A' && vk <= 'Z') c = (char)(vk - 'A' + 1);
    PostMessage(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, (WPARAM)(unsigned char)c, msg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessage(const MSG *msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = (TIMERPROC)msg->lParam;
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (h && !IsWindow(h)) return 0;
    if (!h) {
        // A timer without a window gets an id of its own.
        static UINT_PTR next = 0x7F00;
        id = next++;
    }
    TimerSet(h, id, elapseMs, proc);
    return h ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND h, UINT_PTR id) { return TimerKill(h, id) ? TRUE : FALSE; }
