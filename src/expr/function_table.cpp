// The standalone function table (a file format: numbers are never changed) and the classes.
#include "expr/function_table.hpp"

#include <array>
#include <string>

namespace kv {
namespace {

// Number order. The checker ties each number to what it computes; where several functions
// share a group of numbers, each group is filled in alphabetical order of the names, which
// also puts EXP and LOG at 25 and 27 (the two with 4 decimals) and FIELD at 31 (width 10, the
// longest field name). 11, 45 and 46 are the 3-argument SUBSTR and the 2- and 3-argument STR
// calls; they carry the same names, so a name always finds its first number.
//   1 ASC   2 AT   3 LEN   4 F_UPPER   5 SPACE   6 LOWER   7 LTRIM   8 VAL   9 CHR
//  10 SUBSTR  11 SUBSTR(c,n,n)  12 BOF  13 DELETED  14 EOF  15 RAND  16 CMONTH  17 CDOW
//  18 DATE  19 DAY  20 DOW  21 DTOC  22 MONTH  23 YEAR  24 CTOD  25 EXP  26 INT  27 LOG
//  28 ROUND  29 SQRT  30 DBF  31 FIELD  32 IF  33 TIME  34 ABS  35 MOD  36 RECCOUNT
//  37 WORD  38 ZBLANK  39 RTRIM  40 TRIM  41 REPLICATE  42 ISALPHA  43 UPPER  44 STR
//  45 STR(n,n)  46 STR(n,n,n)  47 IIF  48 ISBLANK  49 ISLOWER  50 ISUPPER  51 LEFT
//  52 INVERT  53 MAX  54 MIN  55 RECNO  56 RECSIZE  57 RIGHT  58 W_UPPER  59 STUFF  60 CDATE
struct Entry {
  const char* name;
  int cls;
};
constexpr std::array<Entry, function_count> table{{
    {"ASC", 5},      {"AT", 20},       {"LEN", 5},     {"F_UPPER", 4},  {"SPACE", 8},
    {"LOWER", 4},    {"LTRIM", 4},     {"VAL", 5},     {"CHR", 8},      {"SUBSTR", 21},
    {"SUBSTR", 16},  {"BOF", 3},       {"DELETED", 3}, {"EOF", 3},      {"RAND", 1},
    {"CMONTH", 12},  {"CDOW", 12},     {"DATE", 2},    {"DAY", 13},     {"DOW", 13},
    {"DTOC", 12},    {"MONTH", 13},    {"YEAR", 13},   {"CTOD", 6},     {"EXP", 9},
    {"INT", 9},      {"LOG", 9},       {"ROUND", 22},  {"SQRT", 9},     {"DBF", 0},
    {"FIELD", 8},    {"IF", 23},       {"TIME", 0},    {"ABS", 9},      {"MOD", 22},
    {"RECCOUNT", 1}, {"WORD", 21},     {"ZBLANK", 8},  {"RTRIM", 4},    {"TRIM", 4},
    {"REPLICATE", 21}, {"ISALPHA", 7}, {"UPPER", 4},   {"STR", 8},      {"STR", 18},
    {"STR", 17},     {"IIF", 23},      {"ISBLANK", 7}, {"ISLOWER", 7},  {"ISUPPER", 7},
    {"LEFT", 21},    {"INVERT", 24},   {"MAX", 22},    {"MIN", 22},     {"RECNO", 1},
    {"RECSIZE", 1},  {"RIGHT", 21},    {"W_UPPER", 4}, {"STUFF", 25},   {"CDATE", 12},
}};

const std::string& names_text() {
  static const std::string text = [] {
    std::string s;
    for (const Entry& e : table) {
      if (!s.empty()) s += ',';
      s += e.name;
      s += '(';
    }
    return s;
  }();
  return text;
}

const std::string& classes_text() {
  static const std::string text = [] {
    std::string s;
    for (const Entry& e : table) s += static_cast<char>(e.cls + 64);
    return s;
  }();
  return text;
}

constexpr std::array<FunctionClass, 26> classes{{
    {0, 0, 1, {}, 'C'},
    {0, 0, 1, {}, 'N'},
    {0, 0, 1, {}, 'D'},
    {0, 0, 1, {}, 'L'},
    {1, 1, 0, {'C'}, 'C'},
    {1, 1, 0, {'C'}, 'N'},
    {1, 1, 0, {'C'}, 'D'},
    {1, 1, 0, {'C'}, 'L'},
    {1, 1, 0, {'N'}, 'C'},
    {1, 1, 0, {'N'}, 'N'},
    {1, 1, 0, {'N'}, 'D'},
    {1, 1, 0, {'N'}, 'L'},
    {1, 1, 0, {'D'}, 'C'},
    {1, 1, 0, {'D'}, 'N'},
    {1, 1, 0, {'D'}, 'D'},
    {1, 1, 0, {'D'}, 'L'},
    {3, 3, -2, {'C', 'N', 'N'}, 'C'},
    {3, 3, -2, {'N', 'N', 'N'}, 'C'},
    {2, 2, -1, {'N', 'N'}, 'C'},
    {1, 0, 0, {'X'}, 'C'},
    {2, 2, -1, {'C', 'C'}, 'N'},
    {2, 2, -1, {'C', 'N'}, 'C'},
    {2, 2, -1, {'N', 'N'}, 'N'},
    {3, 3, -2, {'L', 'X', 'X'}, 'S'},
    {1, 0, 0, {'X'}, 'S'},
    {4, 4, -3, {'C', 'N', 'N', 'C'}, 'C'},
}};

}  // namespace

const FunctionClass* function_class(int cls) {
  if (cls < 0 || cls >= static_cast<int>(classes.size())) return nullptr;
  return &classes[static_cast<std::size_t>(cls)];
}

std::string_view default_function_names() { return names_text(); }
std::string_view default_function_classes() { return classes_text(); }

void apply_expression_defaults(SharedBlock& shared) {
  if (shared.function_names.empty()) shared.function_names = names_text();
  if (shared.function_classes.empty()) shared.function_classes = classes_text();
  if (shared.operator_stack_limit == 0) shared.operator_stack_limit = default_operator_stack_limit;
  if (shared.value_stack_limit == 0) shared.value_stack_limit = default_value_stack_limit;
  bool no_months = true;
  for (int i = 1; i <= 12; ++i) no_months = no_months && shared.month_name[i].empty();
  if (no_months) {
    static constexpr const char* months[] = {"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
    for (int i = 1; i <= 12; ++i) shared.month_name[i] = months[i - 1];
  }
  bool no_days = true;
  for (int i = 1; i <= 7; ++i) no_days = no_days && shared.day_name[i].empty();
  if (no_days) {
    static constexpr const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    for (int i = 1; i <= 7; ++i) shared.day_name[i] = days[i - 1];
  }
}

int class_of_function(std::string_view classes_string, int number) {
  if (number < 1 || number > static_cast<int>(classes_string.size())) return -1;
  return static_cast<unsigned char>(classes_string[static_cast<std::size_t>(number - 1)]) - 64;
}

int find_function(std::string_view names, std::string_view entry) {
  // An entry never holds the separator.
  if (entry.empty() || entry.find(',') != std::string_view::npos) return 0;
  for (std::size_t at = names.find(entry); at != std::string_view::npos;
       at = names.find(entry, at + 1)) {
    bool starts = at == 0 || names[at - 1] == ',';
    bool ends = at + entry.size() == names.size() || names[at + entry.size()] == ',';
    if (!starts || !ends) continue;
    int number = 1;
    for (std::size_t i = 0; i < at; ++i) number += names[i] == ',';
    return number;
  }
  return 0;
}

}  // namespace kv
