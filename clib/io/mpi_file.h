// The instruction-list (MPI) file: what its reader (mpiread.cpp) and writer
// (mpiwrite.cpp) agree on: opcode names, section words, line limits and the
// words the reader gives a meaning of their own.
#pragma once

#include <cstdint>
#include <string_view>

struct QuorvModel;

// The file is read in blocks of this many bytes.
constexpr int32_t MPI_BLOCK_BYTES = 262144;
// Words of a line that count; a line of more counts this many plus one.
constexpr int32_t MPI_WORDS_LOOKED_AT = 6;
constexpr int32_t MPI_WORD_COUNT_CAP = 5;
// Longest name the writer writes.
constexpr size_t MPI_NAME_CAP = 256;

// The opcode's name (EP_PLUS .. EP_VPUSH_STR) into `buffer` (room for 32
// bytes); an empty text for any other code, EP_NO_OP included.
void mpiread_opcode_name(int32_t opcode, char* buffer);
// The opcode of one of the names, compared exactly, or -1.
int32_t mpiread_opcode_of_name(std::string_view word);

// Words by which the reader recognises a header line or a section: an
// objective sense ("MIN", "MAX", "QV_MIN", "QV_MAX" at the start of the
// word) and a row type (exactly "L", "E", "G" or "N").
bool mpi_word_is_sense(std::string_view word);
bool mpi_word_is_row_type(std::string_view word);
// A first word that the reader takes for a section line in some state
// (it begins "CONSTRAINTS", "ENDMODEL" or "OBJECTIVES").
bool mpi_word_starts_section(std::string_view word);

// Reads the file into the empty model; see QVreadMPIFile.
int mpiread_file(QuorvModel* model, const char* fileName, bool* opened);
