// The stand-in's clock, real or virtual, and the timed event sources that live on it.
//
// Every time the stand-in hands out (timeGetTime, GetTickCount, timer due
// times, the sim devices' positions) comes from NowUs().  On the real clock it
// is a steady clock; on the virtual clock (tests) time stands still until the
// message loop, finding nothing to do, advances it to the next due event:
// a timer of platform/ui or a timed source (a sim device's next buffer end).
// So a simulated minute passes in the time its messages take to handle.
//
// Timed sources are called on the UI thread only, from the loop's idle step:
//   NextDueUs()  the absolute time of the source's next event, or kNever;
//   Fire(now)    handle every event due at or before now (may post messages).
// On the real clock the loop sleeps until the earliest due time instead.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint64_t kNever = UINT64_MAX;

struct TimedSource {
    virtual uint64_t NextDueUs() = 0;
    virtual void Fire(uint64_t nowUs) = 0;
    virtual ~TimedSource() = default;
};

uint64_t NowUs();
bool ClockIsVirtual();
// Switches to the virtual clock starting at startUs (or back to the real one).
void ClockSetVirtual(bool on, uint64_t startUs = 0);
// Moves virtual time forward to t (never back), firing sources due on the way
// in time order.  Does nothing on the real clock.
void ClockAdvanceTo(uint64_t t);

void AddTimedSource(TimedSource *s);
void RemoveTimedSource(TimedSource *s);
uint64_t NextSourceDueUs();
// Fires every source due at or before nowUs; returns true when one fired.
bool FireDueSources(uint64_t nowUs);

}  // namespace plat
