// The message queue and the loop: the small interface between the
// program-facing services (GetMessage, PostMessage, SetTimer) and the
// toolkit underneath.
//
// One queue per process (the program has one thread).  Posted messages,
// timers and the loop's idle step live here; the toolkit is reached only
// through the glue below (qtglue.cpp), so this file knows nothing of Qt.
//
// Nested loops: DialogBox, MessageBox and the test harness run LoopNext in
// loops of their own on the same queue.  Each loop ends on its own
// condition (the dialog ended, the box answered); a WM_QUIT taken by a
// nested loop is put back for the outer loop, as the desktop does.
//
// Threads: QueuePost may be called from any thread (device threads post
// their done messages); everything else runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/user.h"

namespace ui {

// ---- posted messages (any thread for QueuePost)
void QueuePost(const MSG &msg);
// The first posted message matching the filter (hwnd NULL: any; min = max
// = 0: any number); removed when `remove`.
bool QueueTake(MSG *msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);
bool QueueEmpty();
// Drops the messages of a destroyed window.
void QueueForget(HWND hwnd);
void QueueClear();

// ---- timers (UI thread); due times in NowUs microseconds
void TimerSet(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
bool TimerKill(HWND hwnd, UINT_PTR id);
void TimerKillWindow(HWND hwnd);
void TimerClear();
uint64_t TimerNextDueUs();
// The WM_TIMER of the earliest timer due at nowUs (its next due time set
// one period from now: missed periods are not queued up).
bool TimerTakeDue(uint64_t nowUs, MSG *msg, HWND hwnd);

// ---- the loop
// A key message taken off the queue: the modifier keys' state becomes the one
// that key had when it was pressed (keys.cpp), as a desktop's key state
// follows the messages taken, not the keyboard now.
void NoteKeyTaken(const MSG &msg);
// The next message for GetMessage/PeekMessage: posted ones first, then
// WM_PAINT for an invalid window, then WM_TIMER.  With `wait` it sleeps (or
// advances the virtual clock) until one exists; without, false when none.
bool LoopNext(MSG *msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove, bool wait);
// Lets time pass up to untilUs when nothing is to be done: on the virtual
// clock it advances to the earliest due event (not beyond untilUs); on the
// real clock it sleeps until then or a wake-up.  Returns false when nothing
// will ever happen on the virtual clock before untilUs (time then stands at
// untilUs when it is finite).
bool LoopIdleWait(uint64_t untilUs);
// Called at the start of every loop step (the automation channel runs its
// commands there); may be empty.
void LoopSetStepHook(std::function<void()> hook);
// Called when a waiting loop finds that nothing will ever happen on the
// virtual clock; returns true when it changed something (the test harness
// uses it so that a test never hangs on an unanswered dialog).
void LoopSetStallHook(std::function<bool()> hook);
// Runs every queued step hook and the toolkit's events once, without waiting.
void LoopPumpOnce();

// ---- glue to the toolkit (qtglue.cpp)
void GluePump();                       // handle pending toolkit events, never blocks
void GlueWaitUntil(uint64_t untilUs);  // block until then (kNever: no limit) or a wake
void GlueWake();                       // any thread: ends a GlueWaitUntil

// Invalid windows (the paint step): provided by the window table.
bool PaintTake(MSG *msg, HWND hwnd);
// Puts on the screen what released device contexts drew since the last call.
void PutDrawnOnScreen();
// How many times PutDrawnOnScreen has sent boxes to the screen itself.
int ScreenFlushes();

// ---- the window table, as the public face of the queue uses it (window.cpp)
// Whether the handle names a window; any thread (PostMessage checks its target).
bool IsLiveHandle(HWND h);
// The window's procedure; nullptr for a handle that names no window.
WNDPROCTYPE WindowProcOf(HWND h);

}  // namespace ui
