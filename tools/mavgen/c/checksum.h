/* CRC-16/MCRF4XX ("X.25") as used by the MAVLink frame checksum. */
#pragma once

#include <stdint.h>
#include <stddef.h>

#define X25_INIT_CRC 0xffff
#define X25_VALIDATE_CRC 0xf0b8

/* Adds one byte to a running checksum. */
static inline void crc_accumulate(uint8_t data, uint16_t *crcAccum)
{
    uint8_t tmp = (uint8_t)(data ^ (uint8_t)(*crcAccum & 0xff));
    tmp = (uint8_t)(tmp ^ (uint8_t)(tmp << 4));
    *crcAccum = (uint16_t)((*crcAccum >> 8) ^ ((uint16_t)tmp << 8) ^ ((uint16_t)tmp << 3) ^ ((uint16_t)tmp >> 4));
}

/* Starts a checksum. */
static inline void crc_init(uint16_t *crcAccum)
{
    *crcAccum = X25_INIT_CRC;
}

/* Checksum of a whole buffer. */
static inline uint16_t crc_calculate(const uint8_t *pBuffer, uint16_t length)
{
    uint16_t crcTmp;
    crc_init(&crcTmp);
    while (length--) {
        crc_accumulate(*pBuffer++, &crcTmp);
    }
    return crcTmp;
}

/* Adds a buffer to a running checksum. */
static inline void crc_accumulate_buffer(uint16_t *crcAccum, const char *pBuffer, uint16_t length)
{
    const uint8_t *p = (const uint8_t *)pBuffer;
    while (length--) {
        crc_accumulate(*p++, crcAccum);
    }
}
