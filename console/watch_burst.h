// When the watch looks at the devices again: the events of one burst (a hub
// bringing ten devices, a card and its functions) make one rescan, one set of
// lines and one rewrite of the metrics file. Times are milliseconds of a
// monotonic clock.
#pragma once
#include <cstdint>

struct BurstRule {
    int64_t quietMs = 500;    // a burst ends once no event came for this long,
    int64_t longestMs = 1500;  // or this long after its first event at the latest
};

class Burst {
public:
    explicit Burst(BurstRule rule = {}) : rule_(rule) {}

    // An event at now opens a burst or extends the open one.
    void Event(int64_t now)
    {
        if (!open_) first_ = now;
        open_ = true;
        last_ = now;
    }
    bool Open() const { return open_; }
    // When the open burst ends.
    int64_t Deadline() const
    {
        const int64_t quiet = last_ + rule_.quietMs, longest = first_ + rule_.longestMs;
        return quiet < longest ? quiet : longest;
    }
    bool Due(int64_t now) const { return open_ && now >= Deadline(); }
    void Close() { open_ = false; }

private:
    BurstRule rule_;
    bool open_ = false;
    int64_t first_ = 0, last_ = 0;
};
