// The limits of a dBASE III field list and the rules the field list editor checks against.
#include "dbmake/field_rules.hpp"

#include "dbmake/value_conversion.hpp"

namespace kv::dbmake {

// Answers questions about field types and checks typed input for the field list. The type
// functions switch on character codes, and the length functions fall back on fixed_length for D, L
// and M. Nothing here keeps state, so the calls can come in any order.
std::string_view type_name(int type) {
  switch (type) {
    case type_character: return "Character";
    case type_numeric: return "Numeric";
    case type_date: return "Date";
    case type_logical: return "Logical";
    case type_memo: return "Memo";
    default: return "";
  }
}

int next_type(int type) {
  switch (type) {
    case type_character: return type_numeric;
    case type_numeric: return type_date;
    case type_date: return type_logical;
    case type_logical: return type_memo;
    default: return type_character;
  }
}

int type_from_letter(int letter) {
  // ASCII lower case lies 32 above upper case: 'n' (110) becomes 'N' (78).
  if (letter >= 'a' && letter <= 'z') letter -= 32;
  switch (letter) {
    case 'C': case 'N': case 'D': case 'L': case 'M': return letter;
    default: return 0;
  }
}

int fixed_length(int type) {
  switch (type) {
    case type_date: return 8;
    case type_logical: return 1;
    case type_memo: return 10;
    default: return 0;
  }
}

int last_column(int type) {
  if (type == type_numeric) return 4;
  if (type == type_character) return 3;
  return 2;
}

int max_length(int type) {
  if (type == type_character) return 254;
  if (type == type_numeric) return 19;
  return fixed_length(type);
}

int max_decimals(int length) {
  // Length 5 allows 3 places and 15 allows 13; from 16 on it stays at 14. Length 1 gives -1, which
  // the next line raises to 0.
  int d = length < 16 ? length - 2 : 14;
  return d < 0 ? 0 : d;
}

int length_for_type(int type, int length) {
  if (type == type_numeric) return length > 19 ? 19 : length;
  // A character length comes back unchecked, even above 254; that limit is in max_length.
  if (type == type_character) return length;
  return fixed_length(type);
}

CheckedName check_field_name(std::string_view answer) {
  CheckedName r;
  if (answer.empty()) return r;
  // The name is the half-open range b to e. Comparing as unsigned char keeps bytes above 127 from
  // counting as blanks.
  std::size_t b = 0, e = answer.size();
  while (b < e && static_cast<unsigned char>(answer[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(answer[e - 1]) <= ' ') --e;
  if (b == e) {
    r.check = NameCheck::blank_only;
    return r;
  }
  std::string name(answer.substr(b, e - b));
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (name[0] < 'A' || name[0] > 'Z') {
    r.check = NameCheck::bad_first;
    return r;
  }
  // Cutting before the character check means "AB C-D" passes as "AB", while "A-B" is a
  // bad_character. Length is not tested here.
  if (auto blank = name.find(' '); blank != std::string::npos) name.resize(blank);
  for (char c : name) {
    bool good = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!good) {
      r.check = NameCheck::bad_character;
      return r;
    }
  }
  r.name = name;
  return r;
}

long leading_whole_number(std::string_view text) {
  return parse_leading_number(text).rounded_whole();
}

}  // namespace kv::dbmake
