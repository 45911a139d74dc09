/*
 * Supplies the time in microseconds, from a steady clock or from a stored number that moves only
 * when told to. Advancing the stored time walks the registered sources from one due time to the
 * next, so each Fire sees the moment it was due.
 */
#include "clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace plat {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{0};
std::vector<TimedSource *> g_sources;  // UI thread only

uint64_t RealNowUs() {
    // Set on the first call, so real time counts from about zero.
    static const auto start = std::chrono::steady_clock::now();
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

uint64_t NowUs() { return g_virtual ? g_virtualNow.load() : RealNowUs(); }

bool ClockIsVirtual() { return g_virtual; }

void ClockSetVirtual(bool on, uint64_t startUs) {
    // The start time goes in before the flag, so a thread that sees the virtual clock on never
    // reads a stale time.
    g_virtualNow = startUs;
    g_virtual = on;
}

void ClockAdvanceTo(uint64_t t) {
    if (!g_virtual) return;
    for (;;) {
        // Asked again each round, since Fire may change due times. From 1000 to 5000 with events
        // at 2000 and 4000, it fires at both and ends at 5000. Fire must move its source's due
        // time on, or this loop never ends.
        uint64_t due = NextSourceDueUs();
        if (due == kNever || due > t) break;
        if (due > g_virtualNow) g_virtualNow = due;
        FireDueSources(g_virtualNow);
    }
    if (t > g_virtualNow) g_virtualNow = t;
}

void AddTimedSource(TimedSource *s) {
    if (std::find(g_sources.begin(), g_sources.end(), s) == g_sources.end()) g_sources.push_back(s);
}

void RemoveTimedSource(TimedSource *s) {
    g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), s), g_sources.end());
}

uint64_t NextSourceDueUs() {
    uint64_t due = kNever;
    for (TimedSource *s : g_sources) due = std::min(due, s->NextDueUs());
    return due;
}

bool FireDueSources(uint64_t nowUs) {
    bool fired = false;
    // A source may add or remove sources while it fires: walk a copy, and
    // skip the ones removed meanwhile.
    std::vector<TimedSource *> copy = g_sources;
    for (TimedSource *s : copy) {
        // Compares pointers only, so a source destroyed after its removal is not touched.
        if (std::find(g_sources.begin(), g_sources.end(), s) == g_sources.end()) continue;
        if (s->NextDueUs() <= nowUs) {
            s->Fire(nowUs);
            fired = true;
        }
    }
    return fired;
}

}  // namespace plat
