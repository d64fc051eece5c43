// Debugging allocator: a drop-in for the heap calls while memory faults are
// hunted. Every block carries a header with its negated size and the
// complement of its block number, and two end guard words; a process-wide
// table records address, size, line and source file per block number. No
// routine of the library calls it.
#pragma once

#include <cstddef>

void* dbgmem_malloc(size_t bytes, const char* file, int line);
void* dbgmem_calloc(size_t count, size_t entry, const char* file, int line);
void* dbgmem_realloc(void* p, size_t bytes, const char* file, int line);
void dbgmem_free(void* p, const char* file, int line);
void dbgmem_leak_check();
int dbgmem_scan(const char* where);
int dbgmem_block_number(void* p);
void dbgmem_print_block(int position);
