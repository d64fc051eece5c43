// The database link over the ODBC driver manager. Table and column names
// come from model text: they enter SQL only as identifiers quoted with the
// driver's quote character (inner quotes doubled); every value is a bound
// parameter. Rows are read and written in one stable order: by the row
// identifier the driver reports, else in the driver's order.
#include "data/telvdb3.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Moves numbers and names between the engine's flat buffers and database tables through ODBC.
// ODBCINIT makes a Link, ODBCDSRC connects it, the get and put routines use it and ODBCEND frees
// it; the caller holds it as an opaque handle in between. Reads fetch cells as text, convert them
// all and then copy them out. Writes collect their values first, then update or insert rows inside
// one transaction. Inner functions report trouble by throwing Failure, which guarded turns into a
// status and a blank-padded message, so no exception reaches the caller.
struct Link {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  std::string quote;  // the driver's identifier quote, empty when it has none
};

// A failure carrying the text for the caller's message buffer.
struct Failure {
  std::string text;
};

// A length of 1 or less means the text is NUL-terminated; a larger one is the size of a fixed
// buffer, read up to its first NUL. Trailing blanks go in both cases, so "COST    " with length 8
// gives "COST".
std::string textArg(const char *p, int32_t length) {
  if (p == nullptr) return {};
  std::string s;
  if (length <= 1) {
    s = p;
  } else {
    for (int32_t i = 0; i < length && p[i] != 0; ++i) s.push_back(p[i]);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// The names lie one after another, each ended by a NUL, and an empty one ends the list:
// "COST\0DEMAND\0\0" gives COST and DEMAND. Without that second NUL the loop would read past the
// buffer.
std::vector<std::string> nameList(const char *p) {
  std::vector<std::string> names;
  if (p == nullptr) return names;
  while (*p != 0) {
    std::string s(p);
    p += s.size() + 1;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    names.push_back(s);
  }
  return names;
}

// The buffer is filled to its full length and gets no terminating NUL. A text longer than the
// buffer is cut, so "Not connected" in a buffer of 3 becomes "Not".
void putMessage(char *message, int32_t length, const std::string &text) {
  if (message == nullptr || length < 1) return;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length));
  std::memset(message, ' ', static_cast<std::size_t>(length));
  std::memcpy(message, text.data(), n);
}

// The driver's diagnostics of a handle, joined.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE h) {
  // ODBC numbers diagnostic records from 1. The loop stops at the first one that is absent, or
  // after eight, and a handle without any still yields a text, so a Failure made from it is never
  // blank.
  std::string all;
  for (SQLSMALLINT i = 1; i <= 8; ++i) {
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT n = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, state, &native, text, sizeof text, &n))) break;
    if (!all.empty()) all += ' ';
    all += reinterpret_cast<char *>(text);
  }
  return all.empty() ? std::string("The ODBC driver reported a failure.") : all;
}

// SQL_SUCCESS_WITH_INFO passes as success. SQL_NO_DATA does not, so callers for which it is a
// normal end test for it before they come here. The diagnostics are read at once, because a later
// call on the same handle would replace them.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h) {
  if (!SQL_SUCCEEDED(rc)) throw Failure{diagnostics(type, h)};
}

// Throws for a null handle and for a Link that has not connected, so it must be called inside
// guarded.
Link *linkOf(void **handle) {
  Link *l = handle != nullptr ? static_cast<Link *>(*handle) : nullptr;
  if (l == nullptr || !l->connected) throw Failure{"Not connected to a data source."};
  return l;
}

// A statement handle freed on every path.
class Stmt {
 public:
  explicit Stmt(Link &l) {
    // When allocation fails there is no statement to ask, so the diagnostics come from the
    // connection. The constructor then throws and the destructor does not run.
    check(SQLAllocHandle(SQL_HANDLE_STMT, l.dbc, &h_), SQL_HANDLE_DBC, l.dbc);
  }
  ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h_); }
  // Two copies would free the same statement handle twice.
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;
  SQLHSTMT get() const { return h_; }
  void ok(SQLRETURN rc) const { check(rc, SQL_HANDLE_STMT, h_); }

 private:
  SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// SQL parameters cannot stand for table or column names, so names are written into the statement
// text and must pass through here. With the quote character ", the name a"b becomes "a""b", which
// the database reads as one identifier.
std::string quoted(const Link &l, const std::string &name) {
  // The quote is empty when the driver reports none. Then a name of ASCII letters, digits and
  // underscores is used as it is and anything else, such as "UNIT COST", is refused.
  if (l.quote.empty()) {
    // No quoting: only plain identifiers are safe to write.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) throw Failure{"Invalid name for this data source: " + name};
    return name;
  }
  std::string s = l.quote;
  for (char c : name) {
    s.push_back(c);
    if (std::string(1, c) == l.quote) s.push_back(c);
  }
  return s + l.quote;
}

// The single column that identifies a row of the table, or empty.
std::string rowIdentifier(Link &l, const std::string &table) {
  Stmt st(l);
  std::vector<SQLCHAR> name(table.begin(), table.end());
  name.push_back(0);
  const SQLRETURN rc = SQLSpecialColumns(st.get(), SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name.data(),
                                         SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
  // A driver that cannot answer is treated like a table without an identifier: reading goes on in
  // the driver's order, while writeRows refuses the table.
  if (!SQL_SUCCEEDED(rc)) return {};
  std::vector<std::string> columns;
  while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
    SQLCHAR col[256] = {};
    SQLLEN ind = 0;
    // Column 2 of this result set is the column name.
    if (SQL_SUCCEEDED(SQLGetData(st.get(), 2, SQL_C_CHAR, col, sizeof col, &ind)) && ind > 0)
      columns.emplace_back(reinterpret_cast<char *>(col));
  }
  // A key of two or more columns also gives the empty string, because the ORDER BY and WHERE
  // clauses built from it name a single column.
  return columns.size() == 1 ? columns[0] : std::string();
}

// For statements without parameters. The text is copied into a vector because SQLExecDirect takes
// a pointer to non-const characters.
void execute(Stmt &st, const std::string &sql) {
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  st.ok(SQLExecDirect(st.get(), text.data(), SQL_NTS));
}

// The table's cells of the named columns as texts, rows in stable order;
// a NULL cell is reported as absent.
struct Cell {
  bool null = true;
  std::string text;
};
std::vector<std::vector<Cell>> readCells(Link &l, const std::string &table,
                                         const std::vector<std::string> &columns) {
  if (columns.empty()) throw Failure{"No column names given for table " + table + "."};
  const std::string id = rowIdentifier(l, table);
  std::string sql = "SELECT ";
  for (std::size_t j = 0; j < columns.size(); ++j) sql += (j ? ", " : "") + quoted(l, columns[j]);
  sql += " FROM " + quoted(l, table);
  // The order is the same one rowIds uses, so row 3 of a read is the row that the third row of a
  // later write updates, as long as the table's rows stay the same.
  if (!id.empty()) sql += " ORDER BY " + quoted(l, id);
  Stmt st(l);
  execute(st, sql);
  std::vector<std::vector<Cell>> rows;
  for (;;) {
    const SQLRETURN rc = SQLFetch(st.get());
    // The normal end of the rows; it is tested before ok, which would throw for it.
    if (rc == SQL_NO_DATA) break;
    st.ok(rc);
    std::vector<Cell> row(columns.size());
    for (std::size_t j = 0; j < columns.size(); ++j) {
      std::string value;
      // A long cell arrives in pieces: repeated SQLGetData calls on the same column continue where
      // the last one stopped, and SQL_SUCCESS_WITH_INFO signals that more is left.
      for (;;) {
        char buf[1024];
        SQLLEN ind = 0;
        const SQLRETURN g = SQLGetData(st.get(), static_cast<SQLUSMALLINT>(j + 1), SQL_C_CHAR, buf,
                                       sizeof buf, &ind);
        if (g == SQL_NO_DATA) break;
        st.ok(g);
        if (ind == SQL_NULL_DATA) {
          row[j].null = true;
          break;
        }
        row[j].null = false;
        // ind is the length still left before this call, not the amount copied. A text of 1500
        // bytes first reports 1500 and delivers 1023 plus a NUL, then reports 477 and delivers the
        // rest. SQL_NO_TOTAL means the driver does not know the length, and the buffer was filled.
        const std::size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))
                                    ? sizeof buf - 1
                                    : static_cast<std::size_t>(ind);
        value.append(buf, got);
        if (g != SQL_SUCCESS_WITH_INFO) break;
      }
      row[j].text = value;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string cellPlace(const std::string &table, const std::string &column, std::size_t row) {
  return " (table " + table + ", column " + column + ", row " + std::to_string(row) + ").";
}

// The whole text must be one number, apart from blanks and tabs around it: " 1.5 " gives 1.5,
// while "12a", "1,5" and an empty text fail. A value outside the range of double fails too.
bool parseNumber(std::string s, double &x) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
  const char *first = s.data();
  // std::from_chars accepts a leading minus but not a plus. It also ignores the locale, so the
  // decimal sign is always a point.
  if (*first == '+') ++first;
  const auto r = std::from_chars(first, s.data() + s.size(), x);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// One value to write: NULL, a number or a text.
struct Value {
  enum Kind { kNull, kNumber, kText } kind = kNull;
  double x = 0.0;
  std::string text;
};

// ODBC keeps the addresses of v and ind and reads them when the statement executes, so both must
// stay where they are until then.
void bindValue(Stmt &st, SQLUSMALLINT p, Value &v, SQLLEN &ind) {
  switch (v.kind) {
    case Value::kNumber:
      ind = 0;
      st.ok(SQLBindParameter(st.get(), p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &v.x, 0, &ind));
      break;
    case Value::kText:
      ind = static_cast<SQLLEN>(v.text.size());
      st.ok(SQLBindParameter(st.get(), p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                             std::max<SQLULEN>(v.text.size(), 1), 0, v.text.data(), ind, &ind));
      break;
    case Value::kNull:
      // With this indicator the driver sends NULL and does not read v.x.
      ind = SQL_NULL_DATA;
      st.ok(SQLBindParameter(st.get(), p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &v.x, 0, &ind));
      break;
  }
}

// Runs one statement with bound values.
void executeWith(Link &l, const std::string &sql, std::vector<Value> values) {
  Stmt st(l);
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  st.ok(SQLPrepare(st.get(), text.data(), SQL_NTS));
  // Sized once before the loop: growing it later would move the elements whose addresses are
  // already bound.
  std::vector<SQLLEN> ind(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    bindValue(st, static_cast<SQLUSMALLINT>(i + 1), values[i], ind[i]);
  const SQLRETURN rc = SQLExecute(st.get());
  // An update whose WHERE clause matches no row may return SQL_NO_DATA, which is accepted here.
  if (rc != SQL_NO_DATA) st.ok(rc);
}

// The row identifiers of the table in order, as texts.
std::vector<std::string> rowIds(Link &l, const std::string &table, const std::string &id) {
  Stmt st(l);
  execute(st, "SELECT " + quoted(l, id) + " FROM " + quoted(l, table) + " ORDER BY " + quoted(l, id));
  std::vector<std::string> ids;
  for (;;) {
    const SQLRETURN rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA) break;
    st.ok(rc);
    char buf[256] = {};
    SQLLEN ind = 0;
    st.ok(SQLGetData(st.get(), 1, SQL_C_CHAR, buf, sizeof buf, &ind));
    ids.emplace_back(ind == SQL_NULL_DATA ? "" : buf);
  }
  return ids;
}

// Writes rows × columns values; returns the rows the table holds after.
int32_t writeRows(Link &l, const std::string &table, const std::vector<std::string> &columns,
                  const std::vector<std::vector<Value>> &rows, bool clearRest) {
  // Rows are matched by position: row i of the input updates the table's i-th row in identifier
  // order, and input rows beyond the table's are inserted. With 3 rows in the table and 5 given, 3
  // are updated, 2 inserted and 5 returned.
  if (columns.empty()) throw Failure{"No column names given for table " + table + "."};
  const std::string id = rowIdentifier(l, table);
  if (id.empty()) throw Failure{"Table " + table + " has no row identifier; it cannot be updated."};
  // The identifiers are read before the first write, so rows inserted below do not shift the
  // positions.
  const std::vector<std::string> ids = rowIds(l, table, id);
  std::string set;
  for (std::size_t j = 0; j < columns.size(); ++j) set += (j ? ", " : "") + quoted(l, columns[j]) + " = ?";
  const std::string update = "UPDATE " + quoted(l, table) + " SET " + set + " WHERE " + quoted(l, id) + " = ?";
  std::string names, marks;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    names += (j ? ", " : "") + quoted(l, columns[j]);
    marks += j ? ", ?" : "?";
  }
  const std::string insert = "INSERT INTO " + quoted(l, table) + " (" + names + ") VALUES (" + marks + ")";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<Value> v = rows[i];
    if (i < ids.size()) {
      Value key;
      // The key was read as text and is bound as text, leaving conversion to the column's type to
      // the driver. It goes last because its parameter mark stands in the WHERE clause, after
      // those of the columns.
      key.kind = Value::kText;
      key.text = ids[i];
      v.push_back(key);
      executeWith(l, update, v);
    } else {
      executeWith(l, insert, v);
    }
  }
  // Surplus table rows are kept, but their named columns become NULL: with 5 rows in the table and
  // 3 given, rows 4 and 5 are cleared and the result is still 5. The default Value is kNull, so v
  // needs no filling before its key.
  if (clearRest) {
    for (std::size_t i = rows.size(); i < ids.size(); ++i) {
      std::vector<Value> v(columns.size());
      Value key;
      key.kind = Value::kText;
      key.text = ids[i];
      v.push_back(key);
      executeWith(l, update, v);
    }
  }
  return static_cast<int32_t>(std::max(ids.size(), rows.size()));
}

// One write as a transaction: committed at its end, rolled back on failure.
template <class F>
void inTransaction(Link &l, F &&f) {
  check(SQLSetConnectAttr(l.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, l.dbc);
  try {
    f();
    // The commit is inside the try, so a commit that fails is rolled back like a failed statement.
    check(SQLEndTran(SQL_HANDLE_DBC, l.dbc, SQL_COMMIT), SQL_HANDLE_DBC, l.dbc);
  } catch (...) {
    // The Failure being handled already holds its text, so these calls cannot overwrite the
    // message the caller will see. Autocommit is switched back on because the connection outlives
    // this write.
    SQLEndTran(SQL_HANDLE_DBC, l.dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(l.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    throw;
  }
  SQLSetConnectAttr(l.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

// Runs f, turning every failure into a status and a message.
template <class F>
void guarded(int32_t *status, char *message, int32_t messageLength, F &&f) {
  try {
    // An early return inside f counts as success with status 0. The message buffer is written only
    // on failure: status 1 comes with a text from this link or the driver, 2 means memory ran out
    // and 3 is anything else.
    f();
    if (status != nullptr) *status = 0;
  } catch (const Failure &e) {
    if (status != nullptr) *status = 1;
    putMessage(message, messageLength, e.text);
  } catch (const std::bad_alloc &) {
    if (status != nullptr) *status = 2;
    putMessage(message, messageLength, "Out of memory in the database link.");
  } catch (...) {
    if (status != nullptr) *status = 3;
    putMessage(message, messageLength, "Unexpected failure in the database link.");
  }
}

std::string nameAt(const char *names, int32_t width, int32_t k) {
  // Names lie in fixed fields without separators: with width 8, name 2 fills bytes 16 to 23. The
  // offset is widened before the multiplication so that a large table of names does not overflow
  // 32 bits.
  std::string s(names + static_cast<std::ptrdiff_t>(k) * width, static_cast<std::size_t>(width));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// Reads the named columns; convert(cell, place) checks and converts one
// cell, store(all) copies them out when they fit the capacity.
template <class T, class C, class S>
void getColumns(void **handle, const char *table, int32_t tableLength, const char *columns, int32_t capacity,
                int32_t *rows, int32_t *count, int32_t *available, int32_t *status, char *message,
                int32_t messageLength, C &&convert, S &&store) {
  // Cleared before the handle is looked at, so a failed call reports no values.
  if (count != nullptr) *count = 0;
  if (available != nullptr) *available = 0;
  guarded(status, message, messageLength, [&] {
    Link *l = linkOf(handle);
    const std::string name = textArg(table, tableLength);
    const std::vector<std::string> cols = nameList(columns);
    const auto cells = readCells(*l, name, cols);
    std::vector<T> out;
    // All cells are converted before anything is stored, so one bad cell leaves the caller's
    // buffer untouched. The row in the message counts from 1.
    for (std::size_t r = 0; r < cells.size(); ++r)
      for (std::size_t j = 0; j < cols.size(); ++j) out.push_back(convert(cells[r][j], cellPlace(name, cols[j], r + 1)));
    if (rows != nullptr) *rows = static_cast<int32_t>(cells.size());
    *available = static_cast<int32_t>(out.size());
    // Too small a buffer is not a failure: 4 rows of 3 columns with a capacity of 10 give status
    // 0, rows 4, available 12 and count 0. The caller can tell by comparing count with available.
    if (*available > capacity) return;
    store(out);
    *count = *available;
  });
}

// Writes `count` values (row order, count / rows columns) as one
// transaction; fill(k, value) gives value k.
template <class F>
void putColumns(void **handle, const char *table, int32_t tableLength, const char *columns, int32_t count,
                int32_t rows, int32_t fileOut, int32_t *written, int32_t *status, char *message,
                int32_t messageLength, F &&fill) {
  if (written != nullptr) *written = 0;
  guarded(status, message, messageLength, [&] {
    Link *l = linkOf(handle);
    const std::vector<std::string> cols = nameList(columns);
    const int32_t c = static_cast<int32_t>(cols.size());
    // This also keeps c from being 0 in the divisions below.
    if (rows < 1 || c < 1 || count != rows * c) throw Failure{"The values do not fill the named columns."};
    std::vector<std::vector<Value>> cells(static_cast<std::size_t>(rows), std::vector<Value>(cols.size()));
    // Values come row by row: with 3 columns, value 7 goes to row 2, column 1, both counted from
    // 0.
    for (int32_t k = 0; k < count; ++k) fill(k, cells[static_cast<std::size_t>(k / c)][static_cast<std::size_t>(k % c)]);
    // A fileOut of 1 asks for the table's surplus rows to be cleared. written is set after this
    // line, so it stays 0 when the transaction is rolled back.
    inTransaction(*l, [&] { writeRows(*l, textArg(table, tableLength), cols, cells, fileOut == 1); });
    *written = count;
  });
}

}  // namespace

extern "C" {

// Failure has no status of its own: the handle stays null, and ODBCDSRC then reports that the
// database object could not be initialized.
void ODBCINIT(void **handle) {
  if (handle == nullptr) return;
  *handle = nullptr;
  Link *l = new (std::nothrow) Link;
  if (l == nullptr) return;
  // The order is fixed by ODBC: the version must be set on the environment before a connection can
  // be allocated from it.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &l->env)) ||
      !SQL_SUCCEEDED(SQLSetEnvAttr(l->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
      !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, l->env, &l->dbc))) {
    // The connection is the last thing allocated, so on this path there is at most an environment
    // to free.
    if (l->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, l->env);
    delete l;
    return;
  }
  *handle = l;
}

void ODBCDSRC(void **handle, const char *dataSource, int32_t dataSourceLength, const char *userId,
              int32_t userIdLength, const char *password, int32_t passwordLength, int32_t *status,
              char *message, int32_t messageLength) {
  guarded(status, message, messageLength, [&] {
    Link *l = handle != nullptr ? static_cast<Link *>(*handle) : nullptr;
    if (l == nullptr) throw Failure{"Could not initialize database object."};
    // A handle may be connected again. The flag is cleared before the new attempt, so if that
    // fails linkOf refuses the link instead of using the old connection.
    if (l->connected) {
      SQLDisconnect(l->dbc);
      l->connected = false;
    }
    std::string dsn = textArg(dataSource, dataSourceLength);
    std::string uid = textArg(userId, userIdLength);
    std::string pwd = textArg(password, passwordLength);
    const SQLRETURN rc = SQLConnect(l->dbc, reinterpret_cast<SQLCHAR *>(dsn.data()), SQL_NTS,
                                    reinterpret_cast<SQLCHAR *>(uid.data()), SQL_NTS,
                                    reinterpret_cast<SQLCHAR *>(pwd.data()), SQL_NTS);
    // The local copy of the password is overwritten before check, which may throw and would skip
    // it.
    std::fill(pwd.begin(), pwd.end(), '\0');
    check(rc, SQL_HANDLE_DBC, l->dbc);
    l->connected = true;
    SQLCHAR q[8] = {};
    SQLSMALLINT n = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(l->dbc, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &n)))
      l->quote = reinterpret_cast<char *>(q);
    // A single blank is ODBC's way of saying that the driver has no identifier quoting; quoted
    // expects an empty string for that.
    if (l->quote == " ") l->quote.clear();
  });
}

void ODBCEND(void **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  Link *l = static_cast<Link *>(*handle);
  // ODBC needs this order: disconnect, then free the connection, then the environment it came
  // from. Setting the caller's handle to null makes a second call harmless.
  if (l->connected) SQLDisconnect(l->dbc);
  if (l->dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, l->dbc);
  if (l->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, l->env);
  delete l;
  *handle = nullptr;
}

void ODBCGETD(void **handle, double *values, const int32_t *capacity, const char *table,
              int32_t tableLength, const char *columns, int32_t, int32_t *rows, int32_t *count,
              int32_t *available, int32_t *status, char *message, int32_t messageLength) {
  getColumns<double>(
      handle, table, tableLength, columns, *capacity, rows, count, available, status, message, messageLength,
      [](const Cell &c, const std::string &where) {
        double x = 0.0;
        // A NULL cell has no number to stand for it, so it fails the whole read, with its table,
        // column and row in the message.
        if (c.null) throw Failure{"NULL value where a number is needed" + where};
        if (!parseNumber(c.text, x)) throw Failure{"Not a number: " + c.text + where};
        return x;
      },
      [&](const std::vector<double> &out) { std::copy(out.begin(), out.end(), values); });
}

void ODBCGETS(void **handle, char *names, const int32_t *capacity, const int32_t *width,
              const char *table, int32_t tableLength, const char *columns, int32_t, int32_t *rows,
              int32_t *count, int32_t *available, int32_t *status, char *message, int32_t messageLength) {
  const std::size_t w = static_cast<std::size_t>(*width);
  getColumns<std::string>(
      handle, table, tableLength, columns, *capacity, rows, count, available, status, message, messageLength,
      [w](const Cell &c, const std::string &where) {
        std::string s = c.null ? std::string() : c.text;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        // NULL and all-blank cells are both refused here, since trailing blanks were removed
        // first.
        if (s.empty()) throw Failure{"Missing name" + where};
        if (s.size() > w) throw Failure{"Name too long: " + s + where};
        return s;
      },
      [&](const std::vector<std::string> &out) {
        for (std::size_t k = 0; k < out.size(); ++k) {
          // Each name fills its field of w bytes with blanks behind it and no NUL. The length
          // check above guarantees that the copy stays inside the field.
          std::memset(names + k * w, ' ', w);
          std::memcpy(names + k * w, out[k].data(), out[k].size());
        }
      });
}

void ODBCPUTD(void **handle, const double *values, const int32_t *valueCount, const char *table,
              int32_t tableLength, const char *columns, int32_t, const int32_t *rows, int32_t *written,
              const char *, int32_t, const char *, int32_t, const int32_t *fileOut, int32_t *status,
              char *message, int32_t messageLength) {
  putColumns(handle, table, tableLength, columns, *valueCount, *rows, *fileOut, written, status, message,
             messageLength, [&](int32_t k, Value &v) {
               // Numbers are bound as doubles whatever the column's type, and the unnamed text
               // parameters are not used.
               v.kind = Value::kNumber;
               v.x = values[k];
             });
}

void ODBCPUTS(void **handle, const char *names, const int32_t *nameCount, const int32_t *width,
              const char *table, int32_t tableLength, const char *columns, int32_t, const int32_t *rows,
              int32_t *written, const char *, int32_t, const char *, int32_t, const int32_t *fileOut,
              int32_t *status, char *message, int32_t messageLength) {
  putColumns(handle, table, tableLength, columns, *nameCount, *rows, *fileOut, written, status, message,
             messageLength, [&](int32_t k, Value &v) {
               v.kind = Value::kText;
               v.text = nameAt(names, *width, k);
             });
}

int32_t ODBCPUT(void **handle, const char *table, const int32_t *columnCount, const char *columns,
                const int32_t *itemCount, const int32_t *kinds, const void *const *items,
                const int32_t *fileOut, int32_t *tableRows, int32_t *written, char *message) {
  int32_t status = 0;
  if (written != nullptr) *written = 0;
  if (tableRows != nullptr) *tableRows = 0;
  // The message buffer has no length parameter, so the caller must provide at least 200 bytes.
  guarded(&status, message, 200, [&] {
    Link *l = linkOf(handle);
    std::vector<std::string> cols = nameList(columns);
    if (*columnCount < 1 || static_cast<int32_t>(cols.size()) < *columnCount)
      throw Failure{"Too few column names for the output."};
    // Names beyond columnCount are dropped; too few were refused just above.
    cols.resize(static_cast<std::size_t>(*columnCount));
    const int32_t c = *columnCount;
    // Whole rows are counted: 6 items with 3 columns make 2 rows. With no items at all and a
    // fileOut of 1, writeRows just clears the named columns of the existing rows.
    const int32_t n = *itemCount / c;
    std::vector<std::vector<Value>> table_rows(static_cast<std::size_t>(n), std::vector<Value>(cols.size()));
    for (int32_t k = 0; k < n * c; ++k) {
      Value &v = table_rows[static_cast<std::size_t>(k / c)][static_cast<std::size_t>(k % c)];
      // items holds one pointer for each value, and kinds tells its type: 1 is a NUL-terminated
      // text, anything else a double.
      if (kinds[k] == 1) {
        v.kind = Value::kText;
        v.text = static_cast<const char *>(items[k]);
      } else {
        v.kind = Value::kNumber;
        v.x = *static_cast<const double *>(items[k]);
      }
    }
    int32_t total = 0;
    inTransaction(*l, [&] { total = writeRows(*l, textArg(table, 1), cols, table_rows, *fileOut == 1); });
    *tableRows = total;
    *written = n * c;
  });
  // The return value runs opposite to the status of the other routines: 1 is success and 0 is
  // failure.
  return status == 0 ? 1 : 0;
}

}  // extern "C"
