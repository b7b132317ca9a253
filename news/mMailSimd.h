#pragma once
// What mMail's vector loops share: squeezing dropped bytes out of sixteen with one shuffle.
#if defined(__x86_64__)
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace mMailSimd {

// For each 8-bit mask of bytes to drop, the positions of the bytes kept, in order.
struct KeepTable {
    unsigned char index[256][8];
    constexpr KeepTable() : index() {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                if (!(m & (1 << i)))
                    index[m][k++] = static_cast<unsigned char>(i);
            }
            for (; k < 8; ++k)
                index[m][k] = 0x80;
        }
    }
};
inline constexpr KeepTable kKeep;

// SSSE3 and POPCNT, which the loops below are built for; checked once.
inline bool HasCompact() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}

// Stores the bytes of d whose bit in drop (16 bits) is clear, in order, at o; returns the end
// of them. Writes up to 16 bytes at o whatever it keeps.
__attribute__((target("ssse3,popcnt"))) inline unsigned char* StoreKept(__m128i d, unsigned drop,
                                                                        unsigned char* o) {
    const __m128i eight = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const unsigned lo = drop & 0xFF, hi = (drop >> 8) & 0xFF;
    std::uint64_t lanes[2];
    std::memcpy(&lanes[0], kKeep.index[lo], 8);
    std::memcpy(&lanes[1], kKeep.index[hi], 8);
    __m128i control;
    std::memcpy(&control, lanes, 16);
    control = _mm_or_si128(control, eight); // 0x80 stays 0x80 (with 8 set: still zeroing)
    const __m128i kept = _mm_shuffle_epi8(d, control);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), kept);
    o += 8 - _mm_popcnt_u32(lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_srli_si128(kept, 8));
    return o + 8 - _mm_popcnt_u32(hi);
}

} // namespace mMailSimd
#endif
