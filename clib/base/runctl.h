// Small shared helpers of the run control: integer-to-text conversion, the
// float-key comparator, the counters of empty columns, the split of a
// model-file path, and the process-wide interrupt flag with its handler.
#pragma once

#include <cstddef>
#include <cstdint>

struct QuorvModel;

// Writes value in the radix (2 to 32) into dest, which must hold 34 bytes;
// returns dest.
char* runctl_int_to_text(int32_t value, char* dest, int radix);

// Ascending order of records by the f32 key in their second 32-bit word.
int runctl_compare_float_keys(const void* a, const void* b);
// Ascending order of records by the f64 key in their third and fourth words.
int runctl_compare_double_keys(const void* a, const void* b);

int32_t runctl_count_empty_columns(const QuorvModel* model);
int32_t runctl_count_empty_int_columns(const QuorvModel* model);

// Splits a path at its last backslash (else its last slash) into the folder
// and the file name, both in lower case, the folder with forward slashes and
// "./" when the path has none. Each part is cut to fit its buffer.
void runctl_split_path(const char* path, char* folder, size_t folderCap, char* file,
                       size_t fileCap);

// The interrupt flag: set by the handler of SIGINT and SIGQUIT.
int runctl_interrupt_flag();
// Clears the flag and installs the handler for SIGINT and SIGQUIT.
void runctl_install_interrupt();
void runctl_on_interrupt(int signo);
