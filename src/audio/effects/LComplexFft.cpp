#include "audio/effects/LComplexFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// The planner is shared by the whole process and is not safe to use from
// two threads at once; running plans is.
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

// The fastest plans FFTW's patient planner found for the out-of-place
// 16384-point transforms of the RIAA equalizer (on processors with AVX):
// a quarter faster than the in-place ones, which copied every transform
// through a buffer of their own. The patient planner takes seconds and may
// pick another plan each run, which rounds differently; these are chosen
// at once and always the same.
const char kMeasuredPlans[] =
    "(fftw-3.3.10 fftw_wisdom #x458a31c8 #x92381c4c #x4f974889 #xcd46f97e\n"
    "  (fftw_codelet_t2fv_8_avx 0 #x11048 #x11048 #x0 #xc465bc21 #x666ebc8a #x30eaffcf #xaf672203)\n"
    "  (fftw_codelet_n2fv_64_avx 0 #x11048 #x11048 #x0 #x8b65342b #xf65c1421 #xc10224ec #xb0c5d733)\n"
    "  (fftw_codelet_n2bv_64_avx 0 #x11048 #x11048 #x0 #x6bf3d37c #x45e95920 #xecc2f8bc #xef5aae7d)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #xde1051d4 #xff973b76 #x1f3ad6cc #xbf41bd84)\n"
    "  (fftw_codelet_t2bv_32_avx 0 #x11048 #x11048 #x0 #x17b7485a #xbfc7fcb4 #x0697130e #x13bbb807)\n"
    "  (fftw_codelet_t2bv_8_avx 0 #x11048 #x11048 #x0 #x4c861791 #xf6a200d6 #x2b802a33 #xa3cd2366)\n"
    "  (fftw_codelet_t2fv_32_avx 0 #x11048 #x11048 #x0 #xad0cf73a #xe5b03a0a #x5f1ef946 #x3d4d9b9a)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #xf9105ce6 #xf1ba8efc #x3fd439e1 #xb162b0de)\n"
    ")\n";

void LoadMeasuredPlans()
{
    static std::once_flag once;
    std::call_once(once, [] { fftw_import_wisdom_from_string(kMeasuredPlans); });
}

fftw_plan Plan(int32_t size, double* from, double* to, int sign)
{
    auto* in = reinterpret_cast<fftw_complex*>(from);
    auto* out = reinterpret_cast<fftw_complex*>(to);
    fftw_plan plan = fftw_plan_dft_1d(size, in, out, sign, FFTW_PATIENT | FFTW_WISDOM_ONLY);
    if (plan == nullptr)
        plan = fftw_plan_dft_1d(size, in, out, sign, FFTW_ESTIMATE);
    return plan;
}

// The plans of one size, made once for the whole process and then only
// executed, on each transform's own buffers: making them costs far more than
// a transform of the short sounds many filters see, and a plan only reads
// itself when it runs. The same plan for every buffer also means the same
// rounding for every filter of one size.
struct SharedPlans
{
    int32_t size;
    fftw_plan forward;
    fftw_plan backward;
};

const SharedPlans& PlansFor(int32_t size, double* data, double* spectrum)
{
    // A program uses a handful of sizes; a list is enough, and its entries
    // never move or go away. It is never destroyed either: a transform may
    // still run while the process exits, and the plans stay reachable for
    // leak checkers.
    static auto* plans = new std::deque<SharedPlans>();
    std::lock_guard<std::mutex> hold(PlannerLock());
    for (const SharedPlans& known : *plans)
        if (known.size == size)
            return known;
    LoadMeasuredPlans();
    // The planners leave the data alone (wisdom or estimate only), so the
    // caller's buffers serve for the plans; fftw_malloc gives every buffer
    // the alignment the plans were made for.
    plans->push_back(
        {size, Plan(size, data, spectrum, FFTW_FORWARD), Plan(size, spectrum, data, FFTW_BACKWARD)});
    return plans->back();
}

// The buffers of transforms that have ended, a few kept for the next
// transform of their size. A transform's buffers run to hundreds of
// kilobytes, which the allocator maps afresh and the kernel fills with
// pages every time; an equalizer made for every short sound (a preview, a
// track) would pay for that before its first frame.
class SpareBuffers
{
public:
    double* Take(int32_t size)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (size_t i = 0; i < count_; ++i)
                if (kept_[i].size == size) {
                    double* buffer = kept_[i].buffer;
                    std::move(kept_ + i + 1, kept_ + count_, kept_ + i);
                    --count_;
                    return buffer;
                }
        }
        return static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(size)));
    }

    // Keeps the buffer, in place of the one kept longest when there is no room.
    void Give(int32_t size, double* buffer)
    {
        double* dropped = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (count_ == kKept) {
                dropped = kept_[0].buffer;
                std::move(kept_ + 1, kept_ + kKept, kept_);
                --count_;
            }
            kept_[count_++] = {size, buffer};
        }
        if (dropped != nullptr)
            fftw_free(dropped);
    }

private:
    // Both buffers of a few transforms: an equalizer's, the one that works
    // out a spectrum of its taps, and those of the sizes short sounds of
    // other lengths take.
    static constexpr size_t kKept = 8;
    struct Kept
    {
        int32_t size;
        double* buffer;
    };
    std::mutex lock_;
    Kept kept_[kKept] = {};
    size_t count_ = 0;
};

SpareBuffers& Spares()
{
    // Never destroyed, like the plans: a transform may still end while the process exits.
    static auto* spares = new SpareBuffers();
    return *spares;
}

} // namespace

LComplexFft::LComplexFft(int32_t size) : size_(size)
{
    data_ = Spares().Take(size);
    spectrum_ = Spares().Take(size);
    std::memset(data_, 0, sizeof(fftw_complex) * static_cast<size_t>(size));
    std::memset(spectrum_, 0, sizeof(fftw_complex) * static_cast<size_t>(size));
    const SharedPlans& plans = PlansFor(size, data_, spectrum_);
    forward_ = plans.forward;
    backward_ = plans.backward;
}

LComplexFft::~LComplexFft()
{
    Spares().Give(size_, spectrum_);
    Spares().Give(size_, data_);
}

void LComplexFft::ForwardToSpectrum()
{
    fftw_execute_dft(static_cast<fftw_plan>(forward_), reinterpret_cast<fftw_complex*>(data_),
                     reinterpret_cast<fftw_complex*>(spectrum_));
}

void LComplexFft::BackwardToData()
{
    fftw_execute_dft(static_cast<fftw_plan>(backward_), reinterpret_cast<fftw_complex*>(spectrum_),
                     reinterpret_cast<fftw_complex*>(data_));
}
