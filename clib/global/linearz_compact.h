// Services of linearization that the deletion of columns relies on: the
// compaction of a model's instruction lists after their column pushes were
// rewritten, and three tests on opcodes with which a walk over a list steps
// over the operand words that follow an opcode.
#pragma once

#include <cstdint>

struct QuorvModel;
struct CodeBuffer;

// Compacts both buffers of the model's lists, the objective first: EP_NO_OP
// words and EP_USRCOD markers are squeezed out, a variable times its own
// logarithm becomes EP_LNX / EP_LOGX (constraint rows only), rows are packed
// from word 0 and the word array is cut to the words in use. Mode 1 drops
// rows left without words and gives a buffer left without rows one row
// holding the constant 0 ('L' objective, 'E' constraint); mode 0 keeps every
// row. A moved row takes its kind, class, flag bits, value and work integer
// along. Returns 0, 2033 when the model holds no instruction lists, 2015 for
// a row whose list lies outside its buffer, or 2001.
int linearz_compact_lists(QuorvModel* model, int32_t mode);

// Compacts one buffer as linearz_compact_lists does; `fuse` asks for the
// logarithm fusion and `keepMarkers` keeps EP_USRCOD with its operand (the
// linearization's own compaction). 0, 2015 or 2001.
int linearz_compact_code_buffer(CodeBuffer* buffer, int32_t mode, bool fuse, bool keepMarkers,
                                char emptyKind);

// Packs one buffer as linearz_compact_lists does (0, 2015 or 2001).
int linearz_compact_buffer(CodeBuffer* buffer);

// The operand words an opcode puts after itself: none, one, two (the table
// operations), or a count and that many (the vector pushes); none for a word
// that is no opcode.
enum class LinearzOperandWords { kNone, kOne, kTwo, kCounted };
LinearzOperandWords linearz_operand_words(int32_t opcode);

// True for the opcodes followed by exactly one operand word (a number,
// column or string index, a count of stack operands, a range length, or a
// marker).
bool linearz_op_has_operand(int32_t opcode);
// True for the two opcodes followed by two operand words (EP_SUMPROD and
// EP_VLOOKUP).
bool linearz_is_table_op(int32_t opcode);
// True for the vector pushes, whose next word is their operand count.
bool linearz_is_vector_push(int32_t opcode);

// Words that the instruction at words[ip] occupies (opcode and operands),
// given that the list ends at `end`; 0 when the instruction runs past the
// end or is no opcode.
int32_t linearz_instruction_words(const int32_t* words, int32_t ip, int32_t end);
