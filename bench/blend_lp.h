// The planner's blend model text rewritten as a CPLEX LP file, so that the
// peers of the benchmark (glpsol, cbc) solve the very model the engine gets.
// The text is the small subset the planner writes: an objective row, rows
// of products summed with "+" against a number or a product, "@gin" lines,
// and a data section that is skipped.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace blendlp {

struct Term {
  double coef;
  std::string var;
};

inline std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return s.substr(a, b - a);
}

// "2.5*400*X3" -> 1000, "X3"; "300*10" -> 3000, "".
inline Term Product(const std::string& text) {
  Term t{1.0, ""};
  std::stringstream ss(text);
  std::string f;
  while (std::getline(ss, f, '*')) {
    if (!f.empty() && (f[0] == 'X' || f[0] == 'N')) t.var = f;
    else t.coef *= std::stod(f.empty() ? "0" : f);
  }
  return t;
}

inline std::vector<Term> Sum(const std::string& text) {
  std::vector<Term> terms;
  std::stringstream ss(text);
  std::string term;
  while (std::getline(ss, term, '+')) terms.push_back(Product(term));
  return terms;
}

inline void WriteTerms(std::ostream& os, const std::vector<Term>& terms) {
  for (size_t i = 0; i < terms.size(); ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", terms[i].coef);
    os << (i ? " + " : " ") << buf << ' ' << terms[i].var;
  }
}

// The LP file of a model text; "" when a line is not understood.
inline std::string ToLp(const std::string& model) {
  // Rows broken after a "+" continue on the next line.
  std::vector<std::string> statements;
  std::string pending;
  std::stringstream in(model);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty()) continue;
    pending += line;
    if (!pending.empty() && pending.back() == '+') continue;
    statements.push_back(pending);
    pending.clear();
  }
  std::ostringstream obj, rows, gin;
  int rowNo = 0;
  bool inData = false;
  for (std::string s : statements) {
    if (s == "model:" || s == "end") continue;
    if (s == "data:") { inData = true; continue; }
    if (s == "enddata") { inData = false; continue; }
    if (inData) continue;
    if (s.back() == ';') s.pop_back();
    if (s.rfind("@gin(", 0) == 0) {
      gin << ' ' << s.substr(5, s.size() - 6);
      continue;
    }
    if (s.rfind("[rObj] min=", 0) == 0) {
      obj << "Minimize\n obj:";
      WriteTerms(obj, Sum(s.substr(11)));
      obj << '\n';
      continue;
    }
    const size_t op = s.find_first_of("<>=");
    if (op == std::string::npos) return "";
    const char sense = s[op];
    const Term rhs = Product(s.substr(op + 1));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", rhs.coef);
    rows << " r" << ++rowNo << ':';
    WriteTerms(rows, Sum(s.substr(0, op)));
    rows << (sense == '<' ? " <= " : sense == '>' ? " >= " : " = ") << buf << '\n';
  }
  std::ostringstream lp;
  lp << obj.str() << "Subject To\n" << rows.str() << "General\n" << gin.str() << "\nEnd\n";
  return lp.str();
}

}  // namespace blendlp
