#include "audio/effects/LSpooledSoundSource.h"

#include "audio/core/LHotLoop.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

bool WriteAll(int fd, const void* data, size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// The code of a sample kept whole, after the codes.
constexpr int16_t kEscape = INT16_MIN;

// Memory is taken in slabs of this size (or of one larger append), each
// filled with pages by the kernel in one go as it is mapped rather than at
// a fault for every page. Small pages: huge ones cost more here than they
// save, the kernel first compacting memory to find them.
constexpr size_t kPage = 4096;
constexpr size_t kSlabBytes = size_t{8} << 20;
// A slab for a short sound comes from the heap: mapping a few pages and
// giving them back costs a flush of the processor's address caches, more
// than the sound itself.
constexpr size_t kMappedSlabBytes = size_t{1} << 20;

// Chunks start on 8-byte boundaries within a slab.
constexpr size_t Aligned(size_t bytes)
{
    return (bytes + 7) & ~size_t{7};
}

// out = in times a gain in 1/512 steps, saturating, as LApplyGain512.
L_HOT_LOOP void CopyWithGain(const int32_t* __restrict in, int32_t* __restrict out, int64_t count,
                             int32_t gain)
{
    for (int64_t i = 0; i < count; ++i)
        out[i] = LSaturateToInt32((static_cast<int64_t>(in[i]) * gain) >> 9);
}

bool ReadAll(int fd, void* data, size_t bytes, off_t at)
{
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = pread(fd, p, bytes, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// The codes of samples[from, count): the differences from the sample
// `distance` before; returns how many do not fit (and are coded kEscape).
L_HOT_LOOP int64_t EncodeDifferences(const int32_t* __restrict samples, int64_t from, int64_t count,
                                     int32_t distance, int16_t* __restrict codes)
{
    // Branch-free, so that the compiler takes many samples at a time.
    int64_t escapes = 0;
    for (int64_t i = from; i < count; ++i) {
        const int64_t difference = static_cast<int64_t>(samples[i]) - samples[i - distance];
        const bool fits = static_cast<uint64_t>(difference + 32767) <= 65534u;
        escapes += fits ? 0 : 1;
        codes[i - from] = static_cast<int16_t>(fits ? difference : kEscape);
    }
    return escapes;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define L_WIDE_DECODE 1

bool HasWideDecode()
{
    // Built for x86-64-v4, whose AVX-512 parts every processor with these has.
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return wide;
}

// Stereo samples from i on back from their codes, sixteen at a time, up to
// the first sixteen that hold a whole sample (or fewer than sixteen are
// left); returns where it stopped. Each channel's samples are running sums
// of its codes, in wrapping 32-bit arithmetic as the plain decoding: the
// sums of sixteen lanes two apart take three shifted additions, and the
// last frame carries into the next sixteen.
__attribute__((target("arch=x86-64-v4"))) int64_t DecodeStereoWide(const int16_t* codes, int64_t from,
                                                                   int64_t i, int64_t count, int32_t* out)
{
    int64_t last;
    std::memcpy(&last, out + i - 2, sizeof last);
    __m512i carry = _mm512_set1_epi64(last);
    const __m512i none = _mm512_setzero_si512();
    const __m512i lastFrame =
        _mm512_setr_epi32(14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i escape = _mm256_set1_epi16(kEscape);
    for (; i + 16 <= count; i += 16) {
        const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + (i - from)));
        if (_mm256_cmpeq_epi16_mask(group, escape) != 0)
            break;
        __m512i sums = _mm512_maskz_cvtepi16_epi32(0xFFFF, group);
        sums = _mm512_add_epi32(sums, _mm512_maskz_alignr_epi32(0xFFFF, sums, none, 14));
        sums = _mm512_add_epi32(sums, _mm512_maskz_alignr_epi32(0xFFFF, sums, none, 12));
        sums = _mm512_add_epi32(sums, _mm512_maskz_alignr_epi32(0xFFFF, sums, none, 8));
        const __m512i samples = _mm512_add_epi32(sums, carry);
        _mm512_storeu_si512(out + i, samples);
        carry = _mm512_maskz_permutexvar_epi32(0xFFFF, lastFrame, samples);
    }
    return i;
}
#endif

// Samples [from, count) of out back from their codes, the samples before
// them already in out; the whole ones come from `whole`. False when the
// codes ask for more whole samples than `escapes`, or for fewer.
bool DecodeDifferences(const int16_t* codes, int64_t from, int64_t count, int32_t distance,
                       const unsigned char* whole, int64_t escapes, int32_t* out)
{
    int64_t used = 0;
    auto decode = [&](int64_t i, uint32_t before) -> uint32_t {
        const int16_t code = codes[i - from];
        if (code != kEscape)
            return before + static_cast<uint32_t>(static_cast<int32_t>(code)); // wraps to the sample
        uint32_t value = 0;
        if (used < escapes)
            std::memcpy(&value, whole + used * sizeof(int32_t), sizeof value);
        ++used;
        return value;
    };
    if (distance == 2 && from == 2) {
        int64_t i = 2;
        while (i + 1 < count) {
#ifdef L_WIDE_DECODE
            if (HasWideDecode())
                i = DecodeStereoWide(codes, from, i, count, out);
#endif
            // Sixteen samples with a whole one among them, or the last
            // ones: each channel's last sample stays in a register.
            const int64_t stop = std::min(i + 16, count);
            uint32_t left = static_cast<uint32_t>(out[i - 2]), right = static_cast<uint32_t>(out[i - 1]);
            for (; i + 1 < stop; i += 2) {
                left = decode(i, left);
                right = decode(i + 1, right);
                out[i] = static_cast<int32_t>(left);
                out[i + 1] = static_cast<int32_t>(right);
            }
        }
        if (i < count)
            out[i] = static_cast<int32_t>(decode(i, static_cast<uint32_t>(out[i - 2])));
    } else {
        for (int64_t i = from; i < count; ++i)
            out[i] = static_cast<int32_t>(decode(i, static_cast<uint32_t>(out[i - distance])));
    }
    return used == escapes;
}

} // namespace

LSoundSpool::Slab::Slab(size_t bytes)
{
    if (bytes < kMappedSlabBytes) {
        data_ = new (std::nothrow) unsigned char[bytes];
        size_ = data_ != nullptr ? bytes : 0;
        return;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        return;
    data_ = static_cast<unsigned char*>(p);
    size_ = bytes;
}

LSoundSpool::Slab::~Slab()
{
    if (data_ == nullptr)
        return;
    if (size_ < kMappedSlabBytes)
        delete[] data_;
    else
        munmap(data_, size_);
}

LSoundSpool::Slab::Slab(Slab&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

LSoundSpool::LSoundSpool(int32_t channels, int64_t memoryBytes)
    : channels_(channels < 1 ? 1 : channels), memoryBudget_(std::max<int64_t>(memoryBytes, 0))
{
}

LSoundSpool::~LSoundSpool()
{
    if (fd_ >= 0)
        close(fd_);
}

void LSoundSpool::Expect(int64_t samples, int64_t appends)
{
    // Each append asks for room for its samples kept whole, and starts
    // on the next 8-byte boundary.
    expected_ = std::max<int64_t>(samples, 0) * static_cast<int64_t>(sizeof(int32_t)) +
                std::max<int64_t>(appends, 0) * 8;
}

unsigned char* LSoundSpool::MemoryFor(size_t bytes)
{
    if (!slabs_.empty() && slabUsed_ + bytes <= slabs_.back().Size())
        return slabs_.back().Data() + slabUsed_;
    size_t slabBytes = kSlabBytes;
    if (slabs_.empty() && expected_ > 0)
        slabBytes = std::min(kSlabBytes, static_cast<size_t>(expected_));
    const size_t wanted = (std::max(slabBytes, bytes) + kPage - 1) / kPage * kPage;
    // The last bit of the budget goes in a smaller slab rather than none.
    const int64_t left = memoryBudget_ - memoryTaken_;
    const size_t size = std::min<size_t>(wanted, static_cast<size_t>(std::max<int64_t>(left, 0)));
    if (size < bytes)
        return nullptr;
    Slab slab(size);
    if (slab.Data() == nullptr) {
        // No memory to be had: the rest goes to the file.
        memoryBudget_ = memoryTaken_;
        return nullptr;
    }
    memoryTaken_ += static_cast<int64_t>(size);
    slabs_.push_back(std::move(slab));
    slabUsed_ = 0;
    return slabs_.back().Data();
}

void LSoundSpool::Append(const int32_t* samples, int64_t count)
{
    if (!IsOk() || count <= 0)
        return;
    // The first samples of an append are kept whole, so that it reads
    // without the ones before it; then the codes of the rest, then those
    // of them that do not fit a code. An append that would take more room
    // so (sound far from smooth) is kept whole, and so never takes more
    // than its samples.
    const size_t most = static_cast<size_t>(count) * sizeof(int32_t);
    unsigned char* dest = MemoryFor(most);
    const bool inMemory = dest != nullptr;
    if (!inMemory) {
        encoded_.resize(most);
        dest = encoded_.data();
    }
    const int64_t head = std::min<int64_t>(channels_, count);
    const size_t headBytes = static_cast<size_t>(head) * sizeof(int32_t);
    const size_t codeBytes = static_cast<size_t>(count - head) * sizeof(int16_t);
    std::memcpy(dest, samples, headBytes);
    auto* codes = reinterpret_cast<int16_t*>(dest + headBytes);
    int64_t escapes = EncodeDifferences(samples, head, count, channels_, codes);
    size_t size = headBytes + codeBytes;
    if (escapes * 2 > count - head) {
        escapes = -1;
        size = most;
        std::memcpy(dest, samples, size);
    } else if (escapes > 0) {
        size += static_cast<size_t>(escapes) * sizeof(int32_t);
        unsigned char* whole = dest + headBytes + codeBytes;
        for (int64_t i = head; i < count; ++i)
            if (codes[i - head] == kEscape) {
                std::memcpy(whole, &samples[i], sizeof(int32_t));
                whole += sizeof(int32_t);
            }
    }
    Chunk chunk{written_, count, nullptr, 0, escapes};
    if (inMemory) {
        chunk.memory = dest;
        slabUsed_ += Aligned(size);
    } else {
        if (fd_ < 0) {
            char folder[kLPathSize] = {};
            char path[kLPathSize] = {};
            if (LGetCachesFolder(folder) && LPathCombine(path, folder, "spoolXXXXXX", ""))
                fd_ = mkostemp(path, O_CLOEXEC);
            if (fd_ < 0) {
                failed_ = true;
                return;
            }
            unlink(path);
        }
        if (!WriteAll(fd_, dest, size)) {
            failed_ = true;
            return;
        }
        chunk.offset = fileBytes_;
        fileBytes_ += static_cast<int64_t>(size);
    }
    chunks_.push_back(chunk);
    written_ += count;
    bytes_ += static_cast<int64_t>(size);
}

LSpooledSoundSource::LSpooledSoundSource(LSoundSpool& spool, int32_t rate, uint8_t channels,
                                         uint32_t peakLimit, int32_t gain)
    : LSoundSource(rate, channels, peakLimit), stepGain_(gain >> 15)
{
    if (!spool.IsOk()) {
        ForceStatus(kSoundStatusCannotOpen);
        return;
    }
    fd_ = std::exchange(spool.fd_, -1);
    distance_ = spool.channels_;
    length_ = spool.written_ / channels_;
    slabs_ = std::move(spool.slabs_);
    spool.slabs_.clear();
    chunks_ = std::move(spool.chunks_);
    spool.chunks_.clear();
    spool.written_ = 0;
    spool.bytes_ = 0;
    spool.fileBytes_ = 0;
    spool.memoryTaken_ = 0;
    spool.slabUsed_ = 0;
}

LSpooledSoundSource::~LSpooledSoundSource()
{
    if (fd_ >= 0)
        close(fd_);
}

bool LSpooledSoundSource::Decode(size_t index)
{
    if (index == decodedChunk_)
        return true;
    decodedChunk_ = SIZE_MAX;
    const LSoundSpool::Chunk& chunk = chunks_[index];
    decoded_.resize(static_cast<size_t>(chunk.count));
    if (chunk.escapes < 0) {
        const size_t bytes = decoded_.size() * sizeof(int32_t);
        if (chunk.memory != nullptr)
            std::memcpy(decoded_.data(), chunk.memory, bytes);
        else if (fd_ < 0 || !ReadAll(fd_, decoded_.data(), bytes, static_cast<off_t>(chunk.offset)))
            return false;
        decodedChunk_ = index;
        return true;
    }
    const int64_t head = std::min<int64_t>(distance_, chunk.count);
    const size_t headBytes = static_cast<size_t>(head) * sizeof(int32_t);
    const size_t codeBytes = static_cast<size_t>(chunk.count - head) * sizeof(int16_t);
    const unsigned char* encoded = chunk.memory;
    if (encoded == nullptr) {
        encoded_.resize(headBytes + codeBytes + static_cast<size_t>(chunk.escapes) * sizeof(int32_t));
        if (fd_ < 0 || !ReadAll(fd_, encoded_.data(), encoded_.size(), static_cast<off_t>(chunk.offset)))
            return false;
        encoded = encoded_.data();
    }
    std::memcpy(decoded_.data(), encoded, headBytes);
    if (!DecodeDifferences(reinterpret_cast<const int16_t*>(encoded + headBytes), head, chunk.count,
                           distance_, encoded + headBytes + codeBytes, chunk.escapes, decoded_.data()))
        return false;
    decodedChunk_ = index;
    return true;
}

int64_t LSpooledSoundSource::Read(int32_t* buffer, int64_t frames)
{
    if (frames <= 0)
        return 0;
    const int64_t ch = channels_;
    const int64_t available = std::clamp<int64_t>(length_ - position_, 0, frames);
    // Whole samples from the chunks that hold them; a chunk that cannot be
    // read ends what is given.
    const int64_t wanted = available * ch;
    int64_t done = 0;
    int64_t sample = position_ * ch;
    if (wanted > 0) {
        // The chunk holding the first sample: the last that starts at or before it.
        auto at = std::upper_bound(chunks_.begin(), chunks_.end(), sample,
                                   [](int64_t s, const LSoundSpool::Chunk& c) { return s < c.first; });
        size_t index = static_cast<size_t>(at - chunks_.begin()) - 1;
        while (done < wanted && index < chunks_.size() && Decode(index)) {
            const LSoundSpool::Chunk& chunk = chunks_[index];
            const int64_t from = sample - chunk.first;
            const int64_t n = std::min(wanted - done, chunk.count - from);
            if (stepGain_ == 512)
                std::memcpy(buffer + done, decoded_.data() + from, static_cast<size_t>(n) * sizeof(int32_t));
            else
                CopyWithGain(decoded_.data() + from, buffer + done, n, stepGain_);
            done += n;
            sample += n;
            ++index;
        }
    }
    const int64_t got = done / ch; // whole frames read
    // Past the end (or a chunk that could not be read) is silence.
    std::memset(buffer + got * ch, 0, static_cast<size_t>((frames - got) * ch) * sizeof(int32_t));
    position_ += frames;
    return got;
}

void LSpooledSoundSource::Seek(int64_t frame)
{
    position_ = std::max<int64_t>(frame, 0);
}
