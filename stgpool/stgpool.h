#ifndef STGPOOL_STGPOOL_H
#define STGPOOL_STGPOOL_H
/*
 * STGPOOL, the storage-pool manager: variable-sized, zero-filled blocks from
 * a storage space built of shareable segments, usable from several
 * processes at once.
 *
 * Addresses and space handles are 32-bit far addresses (segment handle in
 * the high half, offset in the low half); StgPointer turns one into a
 * pointer in the calling process.  Results marked 16-bit are 0 or 1.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(STGPOOL_BUILDING)
#define STGPOOL_EXPORT __attribute__((visibility("default")))
#else
#define STGPOOL_EXPORT
#endif

/* Called with the handle of each segment a space gains after its first. */
typedef void (*STGNEWSEGMENTFN)(uint16_t hseg);

/* A new space; ulSegSize 0 means 4096.  0 on failure. */
STGPOOL_EXPORT uint32_t STMINITSTORAGESPACE(uint32_t ulSegSize, STGNEWSEGMENTFN pfnNewSegment);
/* Frees every segment of the space (in the calling process).  0 for a null
 * or unknown handle, else 1. */
STGPOOL_EXPORT uint16_t STMTERMSTORAGESPACE(uint32_t hSpace);
/* Address of a zero-filled area of at least ulSize bytes (1 to 65500), or 0. */
STGPOOL_EXPORT uint32_t STMALLOCATESTORAGE(uint32_t hSpace, uint32_t ulSize);
/* Gives a block back.  0 when an argument is null or the address is not a
 * live block of the space (freed already, foreign, damaged length word). */
STGPOOL_EXPORT uint16_t STMFREESTORAGE(uint32_t hSpace, uint32_t pBlock);
/* Adds n - 1 uses to the segment holding the block.  0 for a null or
 * foreign block, or a count that would overflow. */
STGPOOL_EXPORT uint16_t STMINCREMENTUSECOUNT(uint32_t hSpace, uint32_t pBlock, uint32_t n);
/* Takes n - 1 uses away.  0 for a null or foreign block, or when the count
 * would drop below the segment's live blocks (the first segment also keeps
 * one use for the space itself). */
STGPOOL_EXPORT uint16_t STMDECREMENTUSECOUNT(uint32_t hSpace, uint32_t pBlock, uint32_t n);
/* Gains access for the calling process to every segment of the space.
 * 0 for a null handle, else 1. */
STGPOOL_EXPORT uint16_t STMSHARESTORAGE(uint32_t hSpace);

/* The pointer for a far address in the calling process, NULL when the
 * process has no access to its segment. */
STGPOOL_EXPORT void* StgPointer(uint32_t address);

#ifdef __cplusplus
}
#endif

#endif
