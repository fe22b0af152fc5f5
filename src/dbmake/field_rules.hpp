// The limits of a dBASE III field list and the rules the field list editor checks against.
#pragma once

#include <string>
#include <string_view>

namespace kv::dbmake {

inline constexpr int max_rows = 128;
inline constexpr int max_record_chars = 4000;
inline constexpr int max_name_length = 10;
inline constexpr int default_character_length = 20;
inline constexpr int default_numeric_length = 5;

// Type codes are the character codes of the letters, as the field table keeps them.
inline constexpr int type_character = 'C';
inline constexpr int type_numeric = 'N';
inline constexpr int type_date = 'D';
inline constexpr int type_logical = 'L';
inline constexpr int type_memo = 'M';

// "Character", "Numeric", ...; empty for an unknown code.
std::string_view type_name(int type);
// The order the space bar steps through: C, N, D, L, M, then C again.
int next_type(int type);
// A letter typed in the type cell (either case); 0 when it names no type.
int type_from_letter(int letter);
// 8 for D, 1 for L, 10 for M; 0 for the types whose length the user chooses.
int fixed_length(int type);
// Last column of a row of this type: 4 for N, 3 for C, 2 for D, L and M.
int last_column(int type);
// Largest length a type allows at all: 254 for C, 19 for N, the fixed length otherwise.
int max_length(int type);
// Largest number of decimal places for a numeric field of this length (never below 0).
int max_decimals(int length);
// What a type change does to the length: N lowers it to 19, D, L and M fix it, C keeps it.
int length_for_type(int type, int length);

// Outcome of checking a typed field name after trimming and upper-casing.
enum class NameCheck {
  ok,
  blank_only,      // the answer held only blanks
  bad_first,       // first character not A-Z
  bad_character,   // a character other than A-Z, 0-9 and _
};
struct CheckedName {
  NameCheck check = NameCheck::ok;
  std::string name;  // trimmed, upper case, cut before the first blank
};
// The name rules of the editor, except the duplicate test (which needs the table). An empty
// answer is ok with an empty name; the caller keeps the old name then.
CheckedName check_field_name(std::string_view answer);

// The leading number of a text rounded to a whole number (halves away from zero), as the length
// and decimal inputs read it: 0 when the text holds no number, capped at +-999999.
long leading_whole_number(std::string_view text);

}  // namespace kv::dbmake
