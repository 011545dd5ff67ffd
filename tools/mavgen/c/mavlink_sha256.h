/* SHA-256 (FIPS 180-4) for MAVLink 2 message signing. */
#pragma once

#include <stdint.h>
#include <string.h>

/* Computes SHA-256 over data supplied in pieces of varying size. A caller runs init, then update
   as often as needed, then one of the two final functions. The context carries the chaining state,
   the message length in bits and the bytes that do not yet fill a 64-byte block. Update compresses
   each block as it fills, and the final functions push the padding through update too, so a
   context needs a new init before it hashes another message. */
typedef struct {
    uint32_t state[8];
    uint64_t bitcount;
    uint8_t block[64];
    uint32_t block_len;
} mavlink_sha256_ctx;

/* n must stay within 1 to 31: with 0 the left shift would be by 32, which C leaves undefined. */
static inline uint32_t _mav_sha256_ror(uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32u - n));
}

static inline void _mav_sha256_block(mavlink_sha256_ctx *ctx, const uint8_t *p)
{
    static const uint32_t k[64] = {
        0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
        0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
        0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
        0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
        0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
        0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
        0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
        0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u
    };
    uint32_t w[64];
    uint32_t a, b, c, d, e, f, g, h;
    unsigned i;
    for (i = 0; i < 16; i++) {
        /* Assembles big-endian words byte by byte, so neither host byte order nor the alignment of
           p matters. */
        w[i] = ((uint32_t)p[4 * i] << 24) | ((uint32_t)p[4 * i + 1] << 16) | ((uint32_t)p[4 * i + 2] << 8) | (uint32_t)p[4 * i + 3];
    }
    for (i = 16; i < 64; i++) {
        uint32_t s0 = _mav_sha256_ror(w[i - 15], 7) ^ _mav_sha256_ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = _mav_sha256_ror(w[i - 2], 17) ^ _mav_sha256_ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    a = ctx->state[0]; b = ctx->state[1]; c = ctx->state[2]; d = ctx->state[3];
    e = ctx->state[4]; f = ctx->state[5]; g = ctx->state[6]; h = ctx->state[7];
    for (i = 0; i < 64; i++) {
        uint32_t S1 = _mav_sha256_ror(e, 6) ^ _mav_sha256_ror(e, 11) ^ _mav_sha256_ror(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + S1 + ch + k[i] + w[i];
        uint32_t S0 = _mav_sha256_ror(a, 2) ^ _mav_sha256_ror(a, 13) ^ _mav_sha256_ror(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = S0 + maj;
        /* The order matters: each variable is copied on before it is overwritten, and e takes the
           old d before d changes. */
        h = g; g = f; f = e; e = d + t1;
        d = c; c = b; b = a; a = t1 + t2;
    }
    /* Adding to the old state, not replacing it, chains this block to all earlier ones. */
    ctx->state[0] += a; ctx->state[1] += b; ctx->state[2] += c; ctx->state[3] += d;
    ctx->state[4] += e; ctx->state[5] += f; ctx->state[6] += g; ctx->state[7] += h;
}

static inline void mavlink_sha256_init(mavlink_sha256_ctx *ctx)
{
    ctx->state[0] = 0x6a09e667u; ctx->state[1] = 0xbb67ae85u; ctx->state[2] = 0x3c6ef372u; ctx->state[3] = 0xa54ff53au;
    ctx->state[4] = 0x510e527fu; ctx->state[5] = 0x9b05688cu; ctx->state[6] = 0x1f83d9abu; ctx->state[7] = 0x5be0cd19u;
    ctx->bitcount = 0;
    ctx->block_len = 0;
}

static inline void mavlink_sha256_update(mavlink_sha256_ctx *ctx, const void *data, uint32_t len)
{
    const uint8_t *p = (const uint8_t *)data;
    ctx->bitcount += (uint64_t)len * 8u;
    while (len > 0) {
        /* Takes what fits in the block: with 60 bytes held and 10 arriving, 4 complete it and the
           next pass stores 6. */
        uint32_t n = 64u - ctx->block_len;
        if (n > len) {
            n = len;
        }
        memcpy(&ctx->block[ctx->block_len], p, n);
        ctx->block_len += n;
        p += n;
        len -= n;
        if (ctx->block_len == 64u) {
            _mav_sha256_block(ctx, ctx->block);
            ctx->block_len = 0;
        }
    }
}

/* Writes the full 32-byte digest. */
static inline void mavlink_sha256_final_32(mavlink_sha256_ctx *ctx, uint8_t digest[32])
{
    /* Saved before padding, because update also counts the padding bytes in bitcount. */
    uint64_t bits = ctx->bitcount;
    uint8_t pad = 0x80;
    uint8_t zero = 0;
    uint8_t length[8];
    unsigned i;
    mavlink_sha256_update(ctx, &pad, 1);
    /* Leaves 8 bytes for the length. A 3-byte message gets 0x80 and 52 zeros; with 60 bytes held,
       the zeros first complete that block, then fill 56 bytes of another. */
    while (ctx->block_len != 56u) {
        mavlink_sha256_update(ctx, &zero, 1);
    }
    for (i = 0; i < 8; i++) {
        length[i] = (uint8_t)(bits >> (56 - 8 * i));
    }
    /* These 8 bytes bring block_len to 64, so update compresses the last block before state is
       read. */
    mavlink_sha256_update(ctx, length, 8);
    for (i = 0; i < 8; i++) {
        digest[4 * i] = (uint8_t)(ctx->state[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(ctx->state[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(ctx->state[i] >> 8);
        digest[4 * i + 3] = (uint8_t)ctx->state[i];
    }
}

/* Writes the first 48 bits of the digest, the part a MAVLink signature carries. */
static inline void mavlink_sha256_final_48(mavlink_sha256_ctx *ctx, uint8_t result[6])
{
    uint8_t digest[32];
    mavlink_sha256_final_32(ctx, digest);
    memcpy(result, digest, 6);
}
