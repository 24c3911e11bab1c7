/*
 * Works out the types and nullability of a statement's result columns and the types of its host
 * variables. For a result column that reads a table column directly, SQLite's metadata gives the
 * answer. For a computed one, ExpressionParser turns the select item's pieces into a tree of nodes
 * and records each column reference as a leaf; one probe SELECT over the same FROM clause types
 * the leaves, and Evaluate combines them from the bottom up. An item the parser cannot follow ends
 * as an unknown type, not as an error. Host variables take the type of the column they are
 * compared with, assigned to or inserted into.
 */
#include "dblib/engine/Inference.h"

#include "dblib/engine/Sqlite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dblib {

namespace {

// One step of a parsed expression, reduced to what decides its type; operators that give the same
// kind of result share a kind. A CAST is a Literal with one child, kept only for its nullability.
// The default node, Unknown and nullable, also stands for an item that failed to parse.
struct Node {
  enum Kind { Literal, Column, Unknown, Arithmetic, Concat, Condition, Case, Function, Bitwise };
  Kind kind = Unknown;
  SqlType type; // Literal, Cast results, subqueries
  bool nullable = true;
  size_t leaf = 0; // Column
  std::string function;
  bool star = false;
  bool hasElse = false;
  std::vector<Node> children;
};

// The result of evaluating a node. The default, no type and nullable, is the answer wherever
// nothing better is known.
struct Typed {
  SqlType type;
  bool nullable = true;
};

// Thrown by the parser and caught for each select item in DescribeStatement, so an expression it
// cannot follow costs only that item its type.
struct ParseFailure {};

const char* const kAggregates[] = {"count",        "sum",   "avg",        "total",
                                   "group_concat", "list",  "string_agg", "stddev",
                                   "variance",     "every", "any"};

bool IsAggregate(const std::string& name, size_t arguments) {
  // With two or more arguments these are ordinary functions in SQLite that compare their arguments
  // within one row.
  if ((name == "min" || name == "max") && arguments == 1)
    return true;
  return std::any_of(std::begin(kAggregates), std::end(kAggregates),
                     [&](const char* a) { return name == a; });
}

// A parser of one expression over pieces [begin, end), collecting column references.
class ExpressionParser {
public:
  ExpressionParser(sqlite3* db, const std::vector<Piece>& pieces, size_t begin, size_t end,
                   std::vector<std::pair<size_t, size_t>>& leaves)
      : FDb(db), FP(pieces), FPos(begin), FEnd(end), FLeaves(leaves) {}

  // The pieces must be used up: a remainder means that the grammar here did not cover the
  // expression, and a type taken from its first half would mislead.
  Node Parse() {
    Node node = Or();
    if (FPos != FEnd)
      throw ParseFailure{};
    return node;
  }

private:
  bool AtEnd() const { return FPos >= FEnd; }
  const Piece& Peek(size_t ahead = 0) const {
    // Throws past the end, while PeekIs and PeekSymbol just answer false there; so Peek belongs
    // where a piece is required.
    if (FPos + ahead >= FEnd)
      throw ParseFailure{};
    return FP[FPos + ahead];
  }
  bool PeekIs(const char* word, size_t ahead = 0) const {
    return FPos + ahead < FEnd && FP[FPos + ahead].Is(word);
  }
  bool PeekSymbol(const char* s, size_t ahead = 0) const {
    return FPos + ahead < FEnd && FP[FPos + ahead].IsSymbol(s);
  }
  bool Accept(const char* word) {
    if (!PeekIs(word))
      return false;
    ++FPos;
    return true;
  }
  void ExpectSymbol(const char* s) {
    if (!PeekSymbol(s))
      throw ParseFailure{};
    ++FPos;
  }
  // The operator at the position (one symbol or two joined ones) without taking it.
  std::string Operator() const {
    if (AtEnd() || FP[FPos].kind != Token::Symbol)
      return {};
    // Symbols come one character to a piece, so "<=" is two pieces, the second marked as joined.
    // Written apart, "< =" yields only "<". Three-character operators are left to the caller.
    std::string op = FP[FPos].text;
    if (FPos + 1 < FEnd && FP[FPos + 1].kind == Token::Symbol && FP[FPos + 1].joined) {
      std::string two = op + FP[FPos + 1].text;
      static const char* const kTwo[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>", "->"};
      if (std::any_of(std::begin(kTwo), std::end(kTwo), [&](const char* t) { return two == t; }))
        return two;
    }
    return op;
  }
  // An operator's length equals the number of pieces it fills: "||" moves on by two.
  void TakeOperator(const std::string& op) { FPos += op.size(); }

  static Node Make(Node::Kind kind, std::vector<Node> children = {}) {
    Node n;
    n.kind = kind;
    n.children = std::move(children);
    return n;
  }

  // The grammar is a ladder from the loosest operator to the tightest: Or, And, Not, Comparison,
  // Bitwise, Additive, Multiplicative, Concatenation, Unary, Primary. Each level reads its
  // operands one level down, so in a + b * c Additive gets b * c as one operand. The loops make
  // equal operators group from the left.
  Node Or() {
    Node left = And();
    while (Accept("OR"))
      left = Make(Node::Condition, {left, And()});
    return left;
  }
  Node And() {
    Node left = Not();
    while (Accept("AND"))
      left = Make(Node::Condition, {left, Not()});
    return left;
  }
  Node Not() {
    if (Accept("NOT"))
      return Make(Node::Condition, {Not()});
    return Comparison();
  }
  Node Comparison() {
    Node left = Bitwise();
    for (;;) {
      std::string op = Operator();
      if (op == "=" || op == "==" || op == "<" || op == ">" || op == "<=" || op == ">=" ||
          op == "<>" || op == "!=") {
        TakeOperator(op);
        left = Make(Node::Condition, {left, Bitwise()});
        continue;
      }
      // Covers IS, IS NOT and IS [NOT] DISTINCT FROM; they differ in meaning but not in type, so
      // the extra words are just stepped over.
      if (PeekIs("IS")) {
        ++FPos;
        Accept("NOT");
        if (Accept("DISTINCT"))
          Accept("FROM");
        left = Make(Node::Condition, {left, Bitwise()});
        continue;
      }
      if (PeekIs("ISNULL") || PeekIs("NOTNULL")) {
        ++FPos;
        left = Make(Node::Condition, {left});
        continue;
      }
      // Looks one piece past NOT before taking it, so that a NOT which does not belong to one of
      // these operators stays where it is.
      bool negated =
          PeekIs("NOT") &&
          (PeekIs("LIKE", 1) || PeekIs("GLOB", 1) || PeekIs("REGEXP", 1) || PeekIs("MATCH", 1) ||
           PeekIs("BETWEEN", 1) || PeekIs("IN", 1) || PeekIs("NULL", 1));
      if (negated)
        ++FPos;
      if (Accept("NULL")) {
        left = Make(Node::Condition, {left});
      } else if (Accept("LIKE") || Accept("GLOB") || Accept("REGEXP") || Accept("MATCH")) {
        Node right = Bitwise();
        // The escape character is read only to get past it; it has no bearing on the type.
        if (Accept("ESCAPE"))
          Bitwise();
        left = Make(Node::Condition, {left, right});
      } else if (Accept("BETWEEN")) {
        // The bounds are read below the level of And, so the AND between them is left for the test
        // that follows. Read with Or, "x BETWEEN 1 AND 5" would swallow its own separator.
        Node low = Bitwise();
        if (!Accept("AND"))
          throw ParseFailure{};
        left = Make(Node::Condition, {left, low, Bitwise()});
      } else if (Accept("IN")) {
        // The list or subquery is skipped whole, so its columns do not become leaves; without a
        // parenthesis a table name follows, perhaps qualified.
        if (PeekSymbol("("))
          FPos = SkipGroup(FP, FPos, FEnd);
        else
          Chain();
        left = Make(Node::Condition, {left});
      } else if (negated) {
        throw ParseFailure{};
      } else {
        return left;
      }
    }
  }
  Node Bitwise() {
    Node left = Additive();
    for (std::string op = Operator(); op == "&" || op == "|" || op == "<<" || op == ">>";
         op = Operator()) {
      TakeOperator(op);
      left = Make(Node::Bitwise, {left, Additive()});
    }
    return left;
  }
  Node Additive() {
    Node left = Multiplicative();
    for (std::string op = Operator(); op == "+" || op == "-"; op = Operator()) {
      TakeOperator(op);
      left = Make(Node::Arithmetic, {left, Multiplicative()});
    }
    return left;
  }
  Node Multiplicative() {
    Node left = Concatenation();
    for (std::string op = Operator(); op == "*" || op == "/" || op == "%"; op = Operator()) {
      TakeOperator(op);
      left = Make(Node::Arithmetic, {left, Concatenation()});
    }
    return left;
  }
  Node Concatenation() {
    Node left = Unary();
    for (std::string op = Operator(); op == "||" || op == "->"; op = Operator()) {
      TakeOperator(op);
      // Operator joins two symbols at most, so the last character of "->>" is taken here.
      if (op == "->" && PeekSymbol(">"))
        ++FPos;
      left =
          op == "||" ? Make(Node::Concat, {left, Unary()}) : Make(Node::Unknown, {left, Unary()});
    }
    return left;
  }
  Node Unary() {
    std::string op = Operator();
    if (op == "-" || op == "+" || op == "~") {
      ++FPos;
      // A sign keeps its operand's type, so -5 is typed like 5, while ~ gives an integer of its
      // own. Recursion handles stacked signs such as - -5.
      Node operand = Unary();
      return op == "~" ? Make(Node::Bitwise, {operand}) : operand;
    }
    Node node = Primary();
    // Steps over the collation's name as well; a collation changes how values compare, not their
    // type.
    while (Accept("COLLATE"))
      ++FPos;
    return node;
  }
  Node Literal(SqlType type, bool nullable = false) {
    Node n = Make(Node::Literal);
    n.type = type;
    n.nullable = nullable;
    return n;
  }
  // Moves past a name and each ".name" behind it, so that a.b.c is taken as one reference.
  void Chain() {
    ++FPos;
    while (PeekSymbol(".") && FPos + 1 < FEnd) {
      FPos += 2;
    }
  }
  Node Primary();
  Node NumberLiteral(const std::string& text);
  Node Subquery(size_t open);
  Node FunctionCall();

  sqlite3* FDb;
  const std::vector<Piece>& FP;
  size_t FPos, FEnd;
  // Piece ranges of the column references found so far. The parsers of nested arguments and of the
  // other select items append to the same list, so a node's leaf number is valid for the whole
  // statement.
  std::vector<std::pair<size_t, size_t>>& FLeaves;
};

std::vector<ResultColumn> DescribePieces(sqlite3* db, const std::string& sql, const Rewritten& text,
                                         int depth);

Node ExpressionParser::NumberLiteral(const std::string& text) {
  if (text.size() > 1 && text[0] == 'x' && text[1] == '\'')
    return Literal(MakeType(kTypeUnsignedBigint)); // in the stored form the rewrite gave it
  // Must come before the exponent test: the E in 0x1E is a digit, and the number is an integer.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return Literal(MakeType(kTypeBigint));
  if (text.find_first_of("eE") != std::string::npos)
    return Literal(MakeType(kTypeDouble));
  size_t dot = text.find('.');
  if (dot != std::string::npos) {
    // 12.50 has four digits, two of them behind the point, and becomes a decimal of precision 4
    // and scale 2.
    int scale = static_cast<int>(text.size() - dot - 1);
    int digits = static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
    return Literal(DecimalType(std::max(digits, 1), scale));
  }
  // Leading zeros would spoil the count of digits: 007 becomes 7, and 000 keeps its last 0.
  std::string digits =
      text.substr(text.find_first_not_of('0') == std::string::npos ? text.size() - 1
                                                                   : text.find_first_not_of('0'));
  // Numbers with equally many digits compare correctly as text: 2147483648 has ten digits and
  // sorts after the limit, so it is a bigint.
  bool small = digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647");
  // SQLite reads an integer beyond the signed 64-bit range as a floating value.
  bool beyond = digits.size() > 19 || (digits.size() == 19 && digits > "9223372036854775807");
  return Literal(MakeType(small ? kTypeInt : (beyond ? kTypeDouble : kTypeBigint)));
}

// Types a scalar subquery by its first column. The pieces between the parentheses are prepared by
// themselves; where that fails, as for a subquery that needs a column of the outer query, the node
// stays Unknown.
Node ExpressionParser::Subquery(size_t open) {
  size_t close = SkipGroup(FP, open, FEnd);
  FPos = close;
  Node n = Make(Node::Unknown);
  Rewritten inner;
  inner.pieces.assign(FP.begin() + static_cast<long>(open + 1),
                      FP.begin() + static_cast<long>(close - 1));
  auto columns = DescribePieces(FDb, {}, inner, 1);
  if (!columns.empty()) {
    n.kind = Node::Literal;
    n.type = columns[0].type;
  }
  // Nullable whatever its column says, because a scalar subquery without rows yields NULL.
  n.nullable = true;
  return n;
}

Node ExpressionParser::FunctionCall() {
  Node n = Make(Node::Function);
  n.function = LowerCase(Peek().value);
  // Steps over the name and its opening parenthesis; Primary has checked that both are there.
  FPos += 2;
  if (PeekSymbol(")")) {
    ++FPos;
  } else if (PeekSymbol("*") && PeekSymbol(")", 1)) {
    n.star = true;
    FPos += 2;
  } else {
    Accept("DISTINCT");
    Accept("ALL");
    for (;;) {
      // An argument ends at a top-level comma, ORDER BY of an aggregate, or the parenthesis.
      size_t start = FPos, i = FPos;
      while (i < FEnd && !FP[i].IsSymbol(",") && !FP[i].IsSymbol(")") && !FP[i].Is("ORDER"))
        i = FP[i].IsSymbol("(") ? SkipGroup(FP, i, FEnd) : i + 1;
      if (i >= FEnd)
        throw ParseFailure{};
      // Each argument gets a parser bounded to its own pieces, so Parse can insist that nothing is
      // left over. Nested groups were skipped while looking for its end, so the comma in f(g(a,
      // b), c) between a and b does not split it.
      ExpressionParser argument(FDb, FP, start, i, FLeaves);
      n.children.push_back(argument.Parse());
      FPos = i;
      if (FP[i].Is("ORDER")) {
        while (FPos < FEnd && !FP[FPos].IsSymbol(")"))
          FPos = FP[FPos].IsSymbol("(") ? SkipGroup(FP, FPos, FEnd) : FPos + 1;
      }
      if (PeekSymbol(",")) {
        ++FPos;
        continue;
      }
      ExpectSymbol(")");
      break;
    }
  }
  // FILTER and OVER choose the rows a function sees, not the type it returns, so both are skipped;
  // OVER is followed by a group or by a window's name.
  if (PeekIs("FILTER") && PeekSymbol("(", 1))
    FPos = SkipGroup(FP, FPos + 1, FEnd);
  if (PeekIs("OVER")) {
    ++FPos;
    if (PeekSymbol("("))
      FPos = SkipGroup(FP, FPos, FEnd);
    else
      ++FPos;
  }
  return n;
}

Node ExpressionParser::Primary() {
  const Piece& p = Peek();
  switch (p.kind) {
  case Token::Number:
    ++FPos;
    return NumberLiteral(p.text);
  case Token::String:
    ++FPos;
    // The type is as long as the text itself, but at least 1, so that an empty literal has a valid
    // length too.
    return Literal(
        MakeType(kTypeVarchar, std::max<int32_t>(1, static_cast<int32_t>(p.value.size()))));
  case Token::HostVariable:
    ++FPos;
    return Make(Node::Unknown);
  case Token::QuotedName:
    // The end of the reference is known only after Chain, so the pair is entered with 0 and
    // completed afterwards.
    FLeaves.emplace_back(FPos, 0);
    Chain();
    FLeaves.back().second = FPos;
    {
      Node n = Make(Node::Column);
      n.leaf = FLeaves.size() - 1;
      return n;
    }
  case Token::Symbol:
    if (p.text == "(") {
      if (PeekIs("SELECT", 1) || PeekIs("WITH", 1) || PeekIs("VALUES", 1))
        return Subquery(FPos);
      ++FPos;
      // In a row value such as (a, b) the later elements are only parsed to get past them; the
      // first stands for the whole.
      Node inner = Or();
      while (PeekSymbol(",")) {
        ++FPos;
        Or();
      }
      ExpectSymbol(")");
      return inner;
    }
    if (p.text.size() > 1 && p.text[0] == '(') {
      // Text the rewrite put in place of the local clock.
      ++FPos;
      if (p.text.find("strftime") != std::string::npos)
        return Literal(MakeType(kTypeTimestamp));
      return Literal(MakeType(p.text.find("(date(") == 0 ? kTypeDate : kTypeTime));
    }
    throw ParseFailure{};
  case Token::Word:
    break;
  }
  if (p.Is("NULL")) {
    ++FPos;
    return Literal({}, true);
  }
  if (p.Is("TRUE") || p.Is("FALSE")) {
    ++FPos;
    return Literal(MakeType(kTypeInt));
  }
  if ((p.Is("X") || p.Is("x")) && FPos + 1 < FEnd && FP[FPos + 1].kind == Token::String &&
      FP[FPos + 1].joined) {
    // Two digits make a byte: X'0AFF' is a binary value of length 2.
    int32_t bytes = static_cast<int32_t>(FP[FPos + 1].value.size() / 2);
    FPos += 2;
    return Literal(MakeType(kTypeBinary, std::max(bytes, 1)));
  }
  if (p.Is("CASE")) {
    ++FPos;
    Node n = Make(Node::Case);
    // The operand and the WHEN conditions are read only to move on. The THEN and ELSE results
    // become children, as they alone can be the value of the CASE.
    if (!PeekIs("WHEN"))
      Or();
    while (Accept("WHEN")) {
      Or();
      if (!Accept("THEN"))
        throw ParseFailure{};
      n.children.push_back(Or());
    }
    if (Accept("ELSE")) {
      n.children.push_back(Or());
      n.hasElse = true;
    }
    if (!Accept("END"))
      throw ParseFailure{};
    return n;
  }
  if (p.Is("CAST") && PeekSymbol("(", 1)) {
    size_t close = SkipGroup(FP, FPos + 1, FEnd);
    size_t as = FPos + 2;
    // Finds the AS of this CAST by stepping over nested groups; in CAST(CAST(a AS INT) AS CHAR(5))
    // the inner AS is passed over.
    while (as < close && !FP[as].Is("AS"))
      as = FP[as].IsSymbol("(") ? SkipGroup(FP, as, close) : as + 1;
    if (as >= close)
      throw ParseFailure{};
    ExpressionParser operand(FDb, FP, FPos + 2, as, FLeaves);
    Node inner = operand.Parse();
    Node n = Literal(ParseDeclaredType(Join(FP, as + 1, close - 1)));
    // The declared type replaces the operand's, but a NULL operand still gives NULL, so Evaluate
    // needs the child.
    n.children.push_back(inner);
    FPos = close;
    return n;
  }
  if (p.Is("EXISTS") && PeekSymbol("(", 1)) {
    FPos = SkipGroup(FP, FPos + 1, FEnd);
    return Literal(MakeType(kTypeInt));
  }
  if (p.Is("RAISE") && PeekSymbol("(", 1)) {
    FPos = SkipGroup(FP, FPos + 1, FEnd);
    return Make(Node::Unknown);
  }
  // Tested before keywords are refused, because words such as LEFT or IF can also be function
  // names.
  if (PeekSymbol("(", 1) && !p.Is("IN"))
    return FunctionCall();
  // A keyword is read as a column only when a "." follows it or when it is ROWID; elsewhere it
  // means syntax this parser does not know.
  if (IsKeyword(p) && !PeekSymbol(".", 1) && !p.Is("ROWID"))
    throw ParseFailure{};
  FLeaves.emplace_back(FPos, 0);
  Chain();
  FLeaves.back().second = FPos;
  Node n = Make(Node::Column);
  n.leaf = FLeaves.size() - 1;
  return n;
}

Typed Evaluate(const Node& n, const std::vector<Typed>& leaves);

// The variable-length text type for a length in bytes: at least 1, and the long type beyond
// kLongLength. National types count characters, taken as four bytes each and rounded up, so 10
// bytes become length (10 + 3) / 4 = 3.
SqlType TextOfLength(int64_t length, bool national) {
  int32_t n = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(length, 1), kLongLength));
  if (length > kLongLength)
    return MakeType(national ? kTypeLongNvarchar : kTypeLongVarchar, kLongLength);
  return national ? MakeType(kTypeNvarchar, (n + 3) / 4) : MakeType(kTypeVarchar, n);
}

// Result types by function name, in lower case as FunctionCall stored it. Aggregates over no rows
// give NULL, which is why sum, min or max are nullable even over a column that is not, while count
// and total are never NULL.
Typed FunctionType(const Node& n, const std::vector<Typed>& args) {
  const std::string& f = n.function;
  // A missing argument reads as unknown and nullable, so a call with too few arguments needs no
  // check in the cases below.
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : Typed{}; };
  bool anyNullable =
      std::any_of(args.begin(), args.end(), [](const Typed& t) { return t.nullable; });
  // The common type of the arguments from one position on, nullable when one of them is.
  auto common = [&](size_t from, size_t step) {
    Typed t{{}, false};
    for (size_t i = from; i < args.size(); i += step) {
      t.type = CommonType(t.type, args[i].type);
      t.nullable = t.nullable || args[i].nullable;
    }
    return t;
  };
  auto is = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return f == name; });
  };
  if (f == kDivisorFunction || f == kScaledFunction)
    return arg(0);
  if (f == "count")
    return {MakeType(kTypeInt), false};
  if (f == "total")
    return {MakeType(kTypeDouble), false};
  if (f == "sum") {
    SqlType a = arg(0).type;
    if (a.IsInteger())
      return {MakeType(kTypeBigint), true};
    // Leaves room for the total to outgrow its operands: precision 10 with scale 2 becomes 20 with
    // scale 2, and 127 is the ceiling.
    if (a.code == kTypeDecimal)
      return {DecimalType(std::min(127, a.precision + 10), a.scale), true};
    return {MakeType(kTypeDouble), true};
  }
  if (is({"avg",     "stddev",  "variance", "julianday", "sqrt",  "power",   "pow",
          "exp",     "ln",      "log",      "log10",     "log2",  "sin",     "cos",
          "tan",     "asin",    "acos",     "atan",      "atan2", "pi",      "degrees",
          "radians", "ceiling", "ceil",     "floor",     "trunc", "truncnum"}))
    return {MakeType(kTypeDouble), true};
  if (f == "min" || f == "max") {
    Typed t = common(0, 1);
    t.nullable = true;
    return t;
  }
  if (is({"abs", "round"}))
    return {arg(0).type.IsNumeric() ? arg(0).type : MakeType(kTypeDouble), arg(0).nullable};
  if (f == "mod")
    return {ArithmeticType(arg(0).type, arg(1).type), anyNullable};
  if (is({"length", "char_length", "character_length", "octet_length", "byte_length", "instr",
          "locate", "charindex", "unicode", "ascii", "sign", "like", "glob", "changes"}))
    return {MakeType(kTypeInt), anyNullable};
  if (is({"random", "last_insert_rowid", "total_changes"}))
    return {MakeType(kTypeBigint), false};
  if (is({"upper", "lower", "ucase", "lcase", "trim", "ltrim", "rtrim", "substr", "substring",
          "left", "right", "reverse"})) {
    SqlType a = arg(0).type;
    // A value that is not text is turned into text first, so it counts with the length of its text
    // form. The result can be shorter than the argument, so fixed-length types become varying ones
    // below.
    SqlType t = a.IsText() ? a : TextOfLength(TextLength(a), false);
    if (t.code == kTypeChar)
      t.code = kTypeVarchar;
    if (t.code == kTypeNchar)
      t.code = kTypeNvarchar;
    return {t, anyNullable};
  }
  if (is({"string", "concat"})) {
    int64_t length = 0;
    bool national = false;
    for (const auto& a : args) {
      length += TextLength(a.type);
      national = national || a.type.IsNational();
    }
    // The arguments' lengths add up, 10 and 5 to 15, and one national argument makes the result
    // national. NULL arguments do not make the result NULL here, unlike the || operator in
    // Evaluate.
    return {TextOfLength(length, national), false};
  }
  if (is({"coalesce", "ifnull", "isnull"})) {
    Typed t = common(0, 1);
    // One argument that cannot be NULL is enough to rule out a NULL result, so this overrides what
    // common found.
    t.nullable = std::all_of(args.begin(), args.end(), [](const Typed& a) { return a.nullable; });
    return t;
  }
  if (f == "nullif")
    return {arg(0).type, true};
  if (f == "iif" || f == "if")
    return common(1, 1);
  if (f == "date" || f == "today")
    return {MakeType(kTypeDate), f != "today"};
  if (f == "time")
    return {MakeType(kTypeTime), true};
  if (is({"datetime", "now", "getdate"}))
    return {MakeType(kTypeTimestamp), f == "datetime"};
  // "integer" is the longest name SQLite returns here, at 7 characters.
  if (f == "typeof")
    return {MakeType(kTypeVarchar, 7), false};
  // Two hexadecimal digits for each byte, plus three for the X and the two quotes that quote puts
  // around a binary value: length 10 gives 23.
  if (f == "hex" || f == "quote")
    return {TextOfLength(2 * static_cast<int64_t>(TextLength(arg(0).type)) + 3, false),
            anyNullable};
  if (is({"randomblob", "zeroblob"}))
    return {MakeType(kTypeLongBinary, kLongLength), false};
  if (is({"group_concat", "list", "string_agg"}))
    return {MakeType(kTypeLongVarchar, kLongLength), true};
  if (f == "connection_attribute")
    return {MakeType(kTypeVarchar, 128), true};
  // A function not known here, such as a user's own, is described as nullable text of a default
  // length.
  return {MakeType(kTypeVarchar, kUnknownTextLength), true};
}

// Types the children first and then combines them by kind. The leaves come in the order in which
// the parser numbered them.
Typed Evaluate(const Node& n, const std::vector<Typed>& leaves) {
  std::vector<Typed> c;
  for (const auto& child : n.children)
    c.push_back(Evaluate(child, leaves));
  bool anyNullable = std::any_of(c.begin(), c.end(), [](const Typed& t) { return t.nullable; });
  switch (n.kind) {
  case Node::Literal:
    // A NULL literal is nullable by itself; a CAST, the literal with one child, is nullable when
    // its operand is.
    return {n.type, n.nullable || (n.children.size() == 1 && anyNullable)};
  case Node::Column:
    return n.leaf < leaves.size() ? leaves[n.leaf] : Typed{};
  case Node::Arithmetic: {
    SqlType t = c.size() == 2 ? ArithmeticType(c[0].type, c[1].type) : c[0].type;
    return {t, anyNullable};
  }
  case Node::Concat: {
    int64_t length = int64_t{TextLength(c[0].type)} + TextLength(c[1].type);
    return {TextOfLength(length, c[0].type.IsNational() || c[1].type.IsNational()), anyNullable};
  }
  case Node::Condition:
    return {MakeType(kTypeInt), anyNullable};
  case Node::Bitwise:
    return {MakeType(kTypeBigint), anyNullable};
  case Node::Case: {
    // Without ELSE, a row that meets no condition yields NULL. The type starts out unknown and is
    // widened branch by branch.
    Typed t{{}, !n.hasElse};
    for (const auto& branch : c) {
      t.type = CommonType(t.type, branch.type);
      t.nullable = t.nullable || branch.nullable;
    }
    return t;
  }
  case Node::Function:
    return FunctionType(n, c);
  case Node::Unknown:
    break;
  }
  return {};
}

// The type and nullability of a result column that reads a column of a table.
Typed ColumnType(sqlite3* db, sqlite3_stmt* statement, int column, std::string* table) {
  Typed t;
  const char* declared = sqlite3_column_decltype(statement, column);
  t.type = ParseDeclaredType(declared ? declared : "");
  // SQLite names an origin only for a column that reads a table column, also through a subquery or
  // view. For an expression these are null and the table name stays empty, which DescribeStatement
  // takes as the sign of a computed column.
  const char* origin = sqlite3_column_origin_name(statement, column);
  const char* tableName = sqlite3_column_table_name(statement, column);
  const char* database = sqlite3_column_database_name(statement, column);
  if (origin && tableName) {
    int notNull = 0, primaryKey = 0;
    // If the lookup fails, the column stays nullable.
    if (sqlite3_table_column_metadata(db, database, tableName, origin, nullptr, nullptr, &notNull,
                                      &primaryKey, nullptr) == SQLITE_OK)
      t.nullable = !notNull && !primaryKey;
    if (table)
      *table = tableName;
  }
  return t;
}

// Whether the expression parser reads a select item of this one piece as a column reference.
bool LoneColumn(const Piece& p) {
  if (p.kind == Token::QuotedName)
    return true;
  return p.kind == Token::Word && !p.Is("NULL") && !p.Is("TRUE") && !p.Is("FALSE") &&
         (!IsKeyword(p) || p.Is("ROWID"));
}

// How many result columns "*" or "t.*" stands for.
int StarWidth(sqlite3* db, const std::vector<Piece>& p, const SelectShape& shape,
              const SelectItem& item) {
  // Prepares a SELECT of this item alone over the same FROM clause, preceded by whatever stood
  // before the SELECT, such as a WITH clause. A failure gives -1, so the caller's total falls
  // short of the real column count and it stops there.
  std::string probe = Join(p, 0, shape.selectAt) + " SELECT " + Join(p, item.begin, item.end) +
                      " " + Join(p, shape.fromBegin, shape.fromEnd);
  sqlite3_stmt* s = nullptr;
  int width = -1;
  if (sqlite3_prepare_v2(db, probe.c_str(), -1, &s, nullptr) == SQLITE_OK && s)
    width = sqlite3_column_count(s);
  sqlite3_finalize(s);
  return width;
}

// Works in two passes. The first takes names, types and tables from SQLite for each result column;
// the second matches the columns to the select items to type the computed ones and to set names.
// Where the items cannot be matched, the first pass's answer stands.
std::vector<ResultColumn> DescribeStatement(sqlite3* db, sqlite3_stmt* statement,
                                            const std::string& sql, const Rewritten& text,
                                            int depth, const std::optional<SelectShape>& shape) {
  int n = sqlite3_column_count(statement);
  std::vector<ResultColumn> result(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& column = result[static_cast<size_t>(i)];
    const char* name = sqlite3_column_name(statement, i);
    column.name = name ? name : "";
    Typed t = ColumnType(db, statement, i, &column.table);
    column.type = t.type;
    column.nullable = t.nullable;
  }
  const auto& p = text.pieces;
  if (!shape || depth > 8)
    return result;
  // Which result columns each select item gives.
  std::vector<int> widths;
  int fixed = 0;
  for (const auto& item : shape->items) {
    widths.push_back(item.star ? -1 : 1);
    fixed += item.star ? 0 : 1;
  }
  int stars = static_cast<int>(std::count(widths.begin(), widths.end(), -1));
  for (size_t k = 0; k < widths.size(); ++k)
    if (widths[k] < 0)
      widths[k] = stars == 1 ? n - fixed : StarWidth(db, p, *shape, shape->items[k]);
  int total = 0;
  for (int w : widths)
    total += w;
  // If the widths do not add up, a type or name could land on the wrong column, so the matching is
  // given up.
  if (total != n)
    return result;

  // The types of the columns the expressions read, from a probe over the same FROM clause,
  // needed only where a result column reads no table column directly.
  // A result column reads a table column directly exactly when SQLite names its table, which
  // the first pass kept.
  bool computed = false;
  for (size_t k = 0, column = 0; k < shape->items.size(); ++k) {
    if (!shape->items[k].star && result[column].table.empty())
      computed = true;
    column += static_cast<size_t>(widths[k]);
  }
  std::vector<std::pair<size_t, size_t>> leaves;
  std::vector<Node> nodes(shape->items.size());
  for (size_t k = 0; k < shape->items.size(); ++k) {
    const auto& item = shape->items[k];
    // The columns behind a star read the FROM clause directly, so SQLite's answer from the first
    // pass is kept.
    if (item.star)
      continue;
    // Without a probe the nodes only tell plain columns; a lone name needs no parse for that.
    if (!computed && item.end == item.begin + 1 && LoneColumn(p[item.begin])) {
      nodes[k].kind = Node::Column;
      continue;
    }
    try {
      nodes[k] = ExpressionParser(db, p, item.begin, item.end, leaves).Parse();
    } catch (const ParseFailure&) {
      // Evaluates to an unknown, nullable type; the other items are unaffected.
      nodes[k] = Node();
    }
  }
  // Stays unknown and nullable for each leaf when no probe runs or the probe cannot be prepared.
  std::vector<Typed> leafTypes(leaves.size());
  if (computed && !leaves.empty() && shape->fromEnd > shape->fromBegin) {
    // One statement types all leaves, with leaf k as its column k. For SELECT a + b, upper(t.c)
    // FROM t the probe is SELECT a, b, t.c FROM t. It is only prepared, never stepped, so it reads
    // no rows.
    std::string probe = Join(p, 0, shape->selectAt) + " SELECT ";
    for (size_t k = 0; k < leaves.size(); ++k)
      probe += (k ? ", " : "") + Join(p, leaves[k].first, leaves[k].second);
    probe += " " + Join(p, shape->fromBegin, shape->fromEnd);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, probe.c_str(), -1, &s, nullptr) == SQLITE_OK && s)
      for (size_t k = 0; k < leaves.size(); ++k)
        leafTypes[k] = ColumnType(db, s, static_cast<int>(k), nullptr);
    sqlite3_finalize(s);
  }
  int column = 0;
  for (size_t k = 0; k < shape->items.size(); ++k) {
    const auto& item = shape->items[k];
    if (item.star) {
      column += widths[k];
      continue;
    }
    auto& out = result[static_cast<size_t>(column++)];
    bool direct = !out.table.empty();
    const Node& node = nodes[k];
    bool plainColumn = node.kind == Node::Column;
    if (!direct) {
      Typed t = Evaluate(node, leafTypes);
      out.type = t.type;
      out.nullable = t.nullable;
      out.table.clear();
    }
    // The name is the alias if there is one, else the last part of a plain reference (t.price
    // becomes price), else the expression as the user wrote it. Without the original text, as for
    // a subquery, SQLite's own name remains.
    if (!item.alias.empty())
      out.name = item.alias;
    else if (plainColumn)
      out.name = p[item.end - 1].value;
    else if (!sql.empty())
      out.name = OriginalText(sql, p, item.begin, item.end);
  }
  return result;
}

// Describes pieces for which no prepared statement exists yet. When they cannot be prepared the
// result is empty, which Subquery treats as an unknown type.
std::vector<ResultColumn> DescribePieces(sqlite3* db, const std::string& sql, const Rewritten& text,
                                         int depth) {
  sqlite3_stmt* s = nullptr;
  std::string inner = text.Sql();
  std::vector<ResultColumn> result;
  if (sqlite3_prepare_v2(db, inner.c_str(), -1, &s, nullptr) == SQLITE_OK && s)
    result = DescribeStatement(db, s, sql, text, depth + 1, ShapeOfSelect(text.pieces));
  sqlite3_finalize(s);
  return result;
}

// Tells single symbol pieces, so "<=" and "!=" match as two pieces in a row and callers have to
// loop.
bool Comparison(const Piece& p) {
  return p.kind == Token::Symbol &&
         (p.text == "=" || p.text == "<" || p.text == ">" || p.text == "!");
}

// The column a host variable is compared with or assigned to: the chain of names before or
// after the comparison beside it.
std::pair<size_t, size_t> ComparedChain(const std::vector<Piece>& p, size_t at) {
  // Returns the range [begin, end) of the reference, or {0, 0} for none. In t.price >= ?1 the
  // first loop steps back over "=" and ">" to the end of price, and the next one goes back through
  // the dots to t. The left side is tried before the right.
  size_t i = at;
  while (i > 0 && (Comparison(p[i - 1]) || p[i - 1].Is("LIKE")))
    --i;
  if (i < at && i > 0 && p[i - 1].IsName()) {
    size_t end = i, begin = i - 1;
    while (begin >= 2 && p[begin - 1].IsSymbol(".") && p[begin - 2].IsName())
      begin -= 2;
    return {begin, end};
  }
  size_t j = at + 1;
  while (j < p.size() && (Comparison(p[j]) || p[j].Is("LIKE")))
    ++j;
  // Keywords are refused here so that, in ?1 = CASE ..., the word CASE is not looked up as a
  // column.
  if (j > at + 1 && j < p.size() && p[j].IsName() && !IsKeyword(p[j])) {
    size_t end = j + 1;
    while (end + 1 < p.size() && p[end].IsSymbol(".") && p[end + 1].IsName())
      end += 2;
    return {j, end};
  }
  return {0, 0};
}

// The declared type of a column, from the first of the statement's tables that has it. A qualifier
// may be a table's alias or its name; an empty one admits each table. An unknown type means that
// no table matched.
SqlType ColumnOf(sqlite3* db, const Rewritten& text, const std::string& qualifier,
                 const std::string& column) {
  for (const auto& table : text.tables) {
    if (!qualifier.empty() && !EqualNoCase(qualifier, table.alias) &&
        !EqualNoCase(qualifier, table.name))
      continue;
    const char* declared = nullptr;
    if (sqlite3_table_column_metadata(db, nullptr, table.name.c_str(), column.c_str(), &declared,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
      return ParseDeclaredType(declared ? declared : "");
  }
  return {};
}

// The columns of an INSERT's target: the listed ones, else all in table order.
std::vector<std::string> InsertColumns(sqlite3* db, const Rewritten& text, size_t& valuesAt) {
  const auto& p = text.pieces;
  std::vector<std::string> columns;
  size_t i = 0;
  while (i < p.size() && !p[i].Is("INTO"))
    ++i;
  if (i + 1 >= p.size() || text.tables.empty())
    return columns;
  // Steps over INTO and the first name, then over each ".name": for INTO main.t (a, b) this ends
  // at the parenthesis.
  i += 2;
  while (i + 1 < p.size() && p[i].IsSymbol("."))
    i += 2;
  if (i < p.size() && p[i].IsSymbol("(")) {
    size_t close = SkipGroup(p, i, p.size());
    for (size_t k = i + 1; k + 1 < close; ++k)
      if (p[k].IsName())
        columns.push_back(p[k].value);
    i = close;
  } else {
    sqlite3_stmt* s = nullptr;
    // Preparing this is enough to learn the column names in table order; the statement is not run.
    std::string all = "SELECT * FROM " + text.tables.front().name;
    if (sqlite3_prepare_v2(db, all.c_str(), -1, &s, nullptr) == SQLITE_OK && s)
      for (int k = 0; k < sqlite3_column_count(s); ++k)
        columns.push_back(sqlite3_column_name(s, k));
    sqlite3_finalize(s);
  }
  valuesAt = i;
  return columns;
}

} // namespace

std::vector<ResultColumn> DescribeResult(sqlite3* db, sqlite3_stmt* statement,
                                         const std::string& sql, const Rewritten& statementText) {
  return DescribeStatement(db, statement, sql, statementText, 0,
                           ShapeOfSelect(statementText.pieces));
}

std::vector<ResultColumn> DescribeResult(sqlite3* db, sqlite3_stmt* statement,
                                         const std::string& sql, const Rewritten& statementText,
                                         const std::optional<SelectShape>& shape) {
  return DescribeStatement(db, statement, sql, statementText, 0, shape);
}

// Gives one type for each host variable, in the order of their numbers; one whose place tells
// nothing stays unknown. INSERT values are matched by position first, then comparisons and
// assignments anywhere in the statement are searched.
std::vector<SqlType> HostVariableTypes(sqlite3* db, const Rewritten& statementText) {
  if (statementText.hostVariables.empty())
    return {};
  // A host variable takes its type from where it stands, not from the function around it.
  Rewritten text = statementText;
  text.pieces = Unwrapped(statementText.pieces);
  text.unchanged.clear();
  const auto& p = text.pieces;
  std::vector<SqlType> types(text.hostVariables.size());
  auto set = [&](const Piece& piece, const SqlType& type) {
    // The number follows a one-character prefix and counts from 1, so ?3 fills types[2]. The first
    // known type wins: a variable used several times keeps the type of its first telling place.
    size_t number = static_cast<size_t>(std::atoi(piece.text.c_str() + 1));
    if (number >= 1 && number <= types.size() && !types[number - 1].Known())
      types[number - 1] = type;
  };
  if (!p.empty() && (p[0].Is("INSERT") || p[0].Is("REPLACE"))) {
    size_t valuesAt = p.size();
    auto columns = InsertColumns(db, text, valuesAt);
    if (valuesAt < p.size() && p[valuesAt].Is("VALUES")) {
      // One round for each tuple, so every row of a multi-row INSERT can supply types.
      for (size_t i = valuesAt + 1; i < p.size() && p[i].IsSymbol("(");) {
        // Each value of the tuple that is a host variable alone takes its column's type.
        size_t close = SkipGroup(p, i, p.size()), position = 0, start = i + 1;
        for (size_t k = i + 1; k < close;) {
          // Nested groups are passed over whole, so that their commas do not advance the column
          // position.
          if (p[k].IsSymbol("(")) {
            k = SkipGroup(p, k, close);
            continue;
          }
          // A comma or the tuple's closing parenthesis ends a value. The value is a lone variable
          // only if it is one piece long: in (?1, ?2 + 1) the variable ?1 takes the first column's
          // type, while ?2 gets none from here.
          if (p[k].IsSymbol(",") || k + 1 == close) {
            if (k == start + 1 && p[start].kind == Token::HostVariable && position < columns.size())
              set(p[start], ColumnOf(db, text, {}, columns[position]));
            ++position;
            start = k + 1;
          }
          ++k;
        }
        i = close;
        if (i < p.size() && p[i].IsSymbol(","))
          ++i;
      }
    }
  }
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].kind != Token::HostVariable)
      continue;
    auto [begin, end] = ComparedChain(p, i);
    if (end == 0)
      continue;
    // A chain of three or more pieces has a qualifier just before the last dot: for t.price it is
    // t, and for main.t.price it is t as well.
    std::string qualifier = end - begin >= 3 ? p[end - 3].value : std::string();
    set(p[i], ColumnOf(db, text, qualifier, p[end - 1].value));
  }
  return types;
}

// Tells whether the select list calls an aggregate or has an OVER group. It looks at each piece of
// an item, not only the outermost call, so the sum in 1 + sum(x) is found; a column that merely
// bears the name sum is not, as no parenthesis follows it.
bool AggregatesRows(const std::vector<Piece>& pieces, const SelectShape& shape) {
  for (const auto& item : shape.items)
    for (size_t i = item.begin; i + 1 < item.end; ++i)
      if (pieces[i].kind == Token::Word && pieces[i + 1].IsSymbol("(")) {
        std::string name = LowerCase(pieces[i].value);
        if (IsAggregate(name, 1) || name == "over")
          return true;
      }
  return false;
}

} // namespace dblib
