#include "burn/image/LSectorArea.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void LSectorArea::Reset(uint32_t sectors)
{
    runs_.clear();
    runs_.reserve(16); // an image has about a dozen runs of structures
    sectors_ = sectors;
}

uint8_t* LSectorArea::Take(uint32_t first, uint32_t count)
{
    // The layout places every structure inside its area: a range past it is
    // a fault of the layout, which a flat buffer would have written past.
    if (count == 0 || first > sectors_ || count > sectors_ - first)
        std::abort();
    const uint32_t end = first + count;
    // The runs that overlap the range. They lie in order and apart, so their
    // ends ascend too: an image whose builders take a run for each entry and
    // directory holds hundreds of them.
    auto from =
        std::partition_point(runs_.begin(), runs_.end(), [&](const Run& run) { return run.End() <= first; });
    auto to = from;
    while (to != runs_.end() && to->first < end)
        ++to;
    if (to - from == 1 && from->first <= first && from->End() >= end)
        return from->bytes.data() + static_cast<std::size_t>(first - from->first) * 2048;
    Run joined;
    joined.first = from == to ? first : std::min(first, from->first);
    joined.count = (from == to ? end : std::max(end, (to - 1)->End())) - joined.first;
    joined.bytes.assign(static_cast<std::size_t>(joined.count) * 2048, 0);
    for (auto run = from; run != to; ++run)
        std::memcpy(joined.bytes.data() + static_cast<std::size_t>(run->first - joined.first) * 2048,
                    run->bytes.data(), run->bytes.size());
    const auto at = runs_.erase(from, to);
    const auto placed = runs_.insert(at, std::move(joined));
    return placed->bytes.data() + static_cast<std::size_t>(first - placed->first) * 2048;
}

void LSectorArea::Read(uint32_t sector, uint8_t* out) const
{
    const auto run = std::partition_point(runs_.begin(), runs_.end(),
                                          [&](const Run& each) { return each.End() <= sector; });
    if (run != runs_.end() && sector >= run->first) {
        std::memcpy(out, run->bytes.data() + static_cast<std::size_t>(sector - run->first) * 2048, 2048);
        return;
    }
    std::memset(out, 0, 2048);
}

bool LSectorArea::WriteTo(LSectorWriter& writer, uint32_t first, uint32_t count, LBurnResult& result) const
{
    const uint32_t end = first + count;
    uint32_t next = first;
    for (const Run& run : runs_) {
        if (run.End() <= next || run.first >= end)
            continue;
        if (run.first > next && !writer.WriteZeros(run.first - next, result))
            return false;
        const uint32_t from = std::max(next, run.first);
        const uint32_t to = std::min(end, run.End());
        if (!writer.Write(run.bytes.data() + static_cast<std::size_t>(from - run.first) * 2048, to - from,
                          result))
            return false;
        next = to;
    }
    return next >= end || writer.WriteZeros(end - next, result);
}
