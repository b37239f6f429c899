#include "audio/effects/LComplexFft.h"

#include <fftw3.h>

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

// The fastest plans FFTW's patient planner found for the in-place 16384-point
// transforms of the RIAA equalizer (on processors with AVX). The measuring
// planner takes most of a second and may pick another plan each run, which
// rounds differently; these are chosen at once and always the same.
const char kMeasuredPlans[] =
    "(fftw-3.3.10 fftw_wisdom #x458a31c8 #x92381c4c #x4f974889 #xcd46f97e\n"
    "  (fftw_dft_vrank_geq1_register 0 #x10048 #x10048 #x0 #xb0c4525c #xec987c70 #x9c47440a #x4ad10a9f)\n"
    "  (fftw_codelet_t2fv_64_avx 0 #x10048 #x10048 #x0 #x3345c819 #xc1ebce5d #xf992c489 #x6165c0f5)\n"
    "  (fftw_rdft_rank0_register 1 #x11048 #x11048 #x0 #xc34732e3 #xf1f79d19 #x478674d3 #x067634cf)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x10048 #x10048 #x0 #x36ffb9cb #x88432425 #x8e51ac68 #x3ae55b10)\n"
    "  (fftw_dft_buffered_register 0 #x11048 #x11048 #x0 #xb8f55a80 #xbbaaf387 #xff7ee586 #x46a7eca0)\n"
    "  (fftw_codelet_n2bv_8_avx 0 #x10048 #x10048 #x0 #x42aa36be #x3f52c62b #xa77d689b #x13f800e8)\n"
    "  (fftw_dft_r2hc_register 0 #x11048 #x11048 #x0 #x3ca777f7 #x70d62904 #xfde174bf #xdadf3611)\n"
    "  (fftw_dft_r2hc_register 0 #x11048 #x11048 #x0 #xb2692385 #x403b61af #x72a02759 #x077b8c57)\n"
    "  (fftw_codelet_t3bv_4_avx 0 #x11048 #x11048 #x0 #xb6af3233 #xb9bec6e8 #x312915a1 #x150157b1)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x10048 #x10048 #x0 #xa73c01cb #x0b9d0347 #x3f647c6a #xad31a58a)\n"
    "  (fftw_dft_buffered_register 0 #x11048 #x11048 #x0 #x737289a2 #x32e498bb #x3a49ab79 #x46e54a8e)\n"
    "  (fftw_rdft_rank0_register 0 #x11048 #x11048 #x0 #x172136dc #xb6b5a8bf #x2d77679f #x7febedce)\n"
    "  (fftw_codelet_t2bv_64_avx 0 #x10048 #x10048 #x0 #x2cd118d0 #x47eafc13 #xae1bc403 #xc2d0edde)\n"
    "  (fftw_codelet_n2fv_8_avx 0 #x10048 #x10048 #x0 #x09dda76e #xef962b0a #x6ee5d790 #x815af226)\n"
    "  (fftw_codelet_t3fv_4_avx 0 #x10048 #x10048 #x0 #xc465bc21 #x666ebc8a #x30eaffcf #xaf672203)\n"
    "  (fftw_dft_nop_register 0 #x11048 #x11048 #x0 #x709ccc62 #x0d1f2087 #xb86049f1 #x8d702a9d)\n"
    "  (fftw_codelet_t2bv_8_avx 0 #x10048 #x10048 #x0 #x2b5a2d4a #x87fc95a4 #x9ef118ab #xfa383a8e)\n"
    "  (fftw_codelet_t2fv_8_avx 0 #x10048 #x10048 #x0 #x19d6322d #x476420f9 #xfa4ec02f #x889a9ce2)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x10048 #x10048 #x0 #xe78e34cc #x42044c8e #x743d4a4f #x4b033a6a)\n"
    "  (fftw_dft_nop_register 0 #x11048 #x11048 #x0 #x346bc5a9 #x3642c5e2 #xa0cc92ca #x8c7d7374)\n"
    ")\n";

void LoadMeasuredPlans()
{
    static std::once_flag once;
    std::call_once(once, [] { fftw_import_wisdom_from_string(kMeasuredPlans); });
}

fftw_plan Plan(int32_t size, double* data, int sign)
{
    auto* c = reinterpret_cast<fftw_complex*>(data);
    fftw_plan plan = fftw_plan_dft_1d(size, c, c, sign, FFTW_PATIENT | FFTW_WISDOM_ONLY);
    if (plan == nullptr)
        plan = fftw_plan_dft_1d(size, c, c, sign, FFTW_ESTIMATE);
    return plan;
}

// The plans of one size, made once for the whole process and then only
// executed, on each transform's own buffer: making them costs far more than
// a transform of the short sounds many filters see, and a plan only reads
// itself when it runs. The same plan for every buffer also means the same
// rounding for every filter of one size.
struct SharedPlans
{
    int32_t size;
    fftw_plan forward;
    fftw_plan backward;
};

const SharedPlans& PlansFor(int32_t size, double* data)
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
    // caller's buffer serves for the plan; fftw_malloc gives every buffer the
    // alignment the plan was made for.
    plans->push_back({size, Plan(size, data, FFTW_FORWARD), Plan(size, data, FFTW_BACKWARD)});
    return plans->back();
}

} // namespace

LComplexFft::LComplexFft(int32_t size) : size_(size)
{
    data_ = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(size)));
    for (int32_t i = 0; i < 2 * size; ++i)
        data_[i] = 0.0;
    const SharedPlans& plans = PlansFor(size, data_);
    forward_ = plans.forward;
    backward_ = plans.backward;
}

LComplexFft::~LComplexFft()
{
    fftw_free(data_);
}

void LComplexFft::Forward()
{
    auto* c = reinterpret_cast<fftw_complex*>(data_);
    fftw_execute_dft(static_cast<fftw_plan>(forward_), c, c);
}

void LComplexFft::Backward()
{
    auto* c = reinterpret_cast<fftw_complex*>(data_);
    fftw_execute_dft(static_cast<fftw_plan>(backward_), c, c);
}
